#pragma once

#include "history/HistoryEnergy.h"
#include "history/HistoryEvent.h"

#include <QByteArray>
#include <QString>
#include <QTimeZone>
#include <QUrlQuery>

#include <optional>
#include <variant>
#include <vector>

namespace vora {

// The service's energy and event answers: /api/energy (the bars of one counter over a local day,
// month or year with the period's and the previous period's totals), /api/energy/counters and
// /api/events. Parsing gives the request or a text naming the first bad parameter; the JSON is
// what a client reads back (ServiceViewSource on the desktop).

// A text naming a parameter that is not in `known` or is given twice; nothing when all is well.
std::optional<QString> badParameter(const QUrlQuery& query, const QStringList& known);

// counter=energy1..energy4|charge1..charge9, span=day|month|year, date=YYYY-MM-DD (any day of
// the period, local to the service).
std::variant<EnergyBarsRequest, QString> parseEnergyQuery(const QUrlQuery& query);
// Amounts in Wh (energy) or Ah (charge); "in" and "out" per bar and total; times local to
// `bars.zone` with their offset, and as UTC milliseconds ("t").
QByteArray energyBarsJson(const EnergyBars& bars);
QByteArray energyCountersJson(const std::vector<EnergyCounterId>& counters);

// Events an answer holds at most.
inline constexpr qint64 kMaxEvents = 10000;

struct EventsQuery {
    qint64 fromMs = 0; // UTC milliseconds, included
    qint64 toMs = 0;   // excluded
    qint64 limit = kMaxEvents;
};

// from=ISO&to=ISO (UTC unless an offset is given), limit=1..10000 (default 10000).
std::variant<EventsQuery, QString> parseEventsQuery(const QUrlQuery& query);
// The events (oldest first, at most q.limit of them) and whether the range holds more.
QByteArray eventsJson(const EventsQuery& q, const std::vector<HistoryEvent>& events, bool cut);

} // namespace vora
