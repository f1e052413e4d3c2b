/*
 * Turns the query strings of the energy and event answers into requests, and those answers'
 * results into JSON. Each parser first checks parameter names and repeats through badParameter,
 * then reads each value in turn and returns the first problem as text. The energy answer is built
 * with QJsonObject. The events answer is written byte by byte, with its own text escaping, UTC
 * time and number writers, since it can hold thousands of events.
 */
#include "service/EnergyQuery.h"

#include "channels/ChannelCount.h"
#include "history/HistoryTypes.h"
#include "service/HistoryQuery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vora {

namespace {

// Local time in the given zone, with its offset, to the second.
QString localIso(qint64 ms, const QTimeZone& zone) {
    return QDateTime::fromMSecsSinceEpoch(ms, zone).toString(Qt::ISODate);
}

QString utcIso(qint64 ms) {
    // Qt::UTC writes "Z", as /api/history does.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Gives {"in": ..., "out": ...}; energyBarsJson adds the previous period's "from" and "to" to its
// copy.
QJsonObject totals(const EnergyCounter::Totals& t) {
    return {{QStringLiteral("in"), t.in}, {QStringLiteral("out"), t.out}};
}

// The unit follows the kind: Wh for energy counters, Ah for charge counters; "counter" is the key
// that energyCounterFromKey reads back.
QJsonObject counterObject(EnergyCounterId id) {
    const bool energy = id.kind == EnergyCounterId::Kind::Energy;
    return {{QStringLiteral("counter"), energyCounterKey(id)},
            {QStringLiteral("kind"), energy ? QStringLiteral("energy") : QStringLiteral("charge")},
            {QStringLiteral("number"), id.number},
            {QStringLiteral("unit"), energy ? QStringLiteral("Wh") : QStringLiteral("Ah")}};
}

} // namespace

// Items are checked in query order, so the first unknown or repeated name is the one reported;
// with an empty known list, any parameter at all is refused. Example: "span=day&span=month" is
// refused when span is checked, as given more than once.
std::optional<QString> badParameter(const QUrlQuery& query, const QStringList& known) {
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!known.contains(key)) {
            if (known.isEmpty())
                return QStringLiteral("unknown parameter '%1'; this answer takes none").arg(key);
            return QStringLiteral("unknown parameter '%1'; use %2")
                .arg(key, known.join(QStringLiteral(", ")));
        }
        if (query.allQueryItemValues(key).size() > 1)
            return QStringLiteral("parameter '%1' is given more than once").arg(key);
    }
    return std::nullopt;
}

std::variant<EnergyBarsRequest, QString> parseEnergyQuery(const QUrlQuery& query) {
    if (auto bad =
            badParameter(query, {QStringLiteral("counter"), QStringLiteral("span"), QStringLiteral("date")}))
        return *bad;
    // Presence is checked only after badParameter, so an unknown name is reported before a missing
    // one.
    for (const char* name : {"counter", "span", "date"})
        if (!query.hasQueryItem(QLatin1String(name)))
            return QStringLiteral("parameter '%1' is missing").arg(QLatin1String(name));
    auto value = [&query](const char* name) {
        return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    };

    EnergyBarsRequest r;
    const QString counter = value("counter");
    // A key the counter table does not know gives no id; the message's bounds come from
    // kPowerChannelCount and kChannelCount.
    const auto id = energyCounterFromKey(counter);
    if (!id)
        return QStringLiteral("counter '%1' is not energy1 to energy%2 or charge1 to charge%3")
            .arg(counter)
            .arg(kPowerChannelCount)
            .arg(kChannelCount);
    r.counter = *id;

    const QString span = value("span");
    const auto s = energySpanFrom(span);
    if (!s)
        return QStringLiteral("span '%1' is not day, month or year").arg(span);
    r.span = *s;

    const QString date = value("date");
    // Both the pattern and QDate must accept the text: the pattern fixes the four-two-two digit
    // form, and QDate refuses days that don't exist, such as 2026-02-30.
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    r.date = QDate::fromString(date, Qt::ISODate);
    // From 1970 on, and a year before the last one QDate writes in four digits.
    if (!shape.match(date).hasMatch() || !r.date.isValid() || r.date.year() < 1970 || r.date.year() > 9998)
        return QStringLiteral("date '%1' is not a day such as 2026-05-01 (YYYY-MM-DD, 1970 to 9998)")
            .arg(date);
    return r;
}

// The top-level "from" and "to" are the first and last bar starts. Labels and "out" amounts are
// read only where their vectors have an entry; any other bar gets an empty label and an "out" of
// 0.
QByteArray energyBarsJson(const EnergyBars& bars) {
    const EnergyBarsRequest& r = bars.request;
    QJsonObject o = counterObject(r.counter);
    o.insert(QStringLiteral("span"), energySpanName(r.span));
    o.insert(QStringLiteral("date"), r.date.toString(Qt::ISODate));
    o.insert(QStringLiteral("zone"), QString::fromUtf8(bars.zone.id()));
    if (!bars.starts.empty()) {
        o.insert(QStringLiteral("from"), localIso(bars.starts.front(), bars.zone));
        o.insert(QStringLiteral("to"), localIso(bars.starts.back(), bars.zone));
    }
    QJsonArray list;
    for (std::size_t i = 0; i < bars.size(); ++i)
        list.append(
            QJsonObject{{QStringLiteral("start"), localIso(bars.starts[i], bars.zone)},
                        {QStringLiteral("t"), bars.starts[i]},
                        {QStringLiteral("label"), i < bars.labels.size() ? bars.labels[i] : QString()},
                        {QStringLiteral("in"), bars.in[i]},
                        {QStringLiteral("out"), i < bars.out.size() ? bars.out[i] : 0.0}});
    o.insert(QStringLiteral("bars"), list);
    // The period ends where the last bar ends.
    if (!bars.starts.empty())
        o.insert(QStringLiteral("end"), bars.starts.back());
    o.insert(QStringLiteral("total"), totals(bars.total));
    QJsonObject previous = totals(bars.previous);
    // The previous period's bar edges are worked out again from the span and date, only so that
    // the previous totals can carry their own "from" and "to"; with no edges, those two fields are
    // left out.
    const std::vector<qint64> before =
        energyBarEdges(r.span, previousEnergyPeriod(r.span, r.date), bars.zone);
    if (!before.empty()) {
        previous.insert(QStringLiteral("from"), localIso(before.front(), bars.zone));
        previous.insert(QStringLiteral("to"), localIso(before.back(), bars.zone));
    }
    o.insert(QStringLiteral("previous"), previous);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Each counter is described as in /api/energy, and all of them sit under "counters".
QByteArray energyCountersJson(const std::vector<EnergyCounterId>& counters) {
    QJsonArray list;
    for (const EnergyCounterId& id : counters)
        list.append(counterObject(id));
    return QJsonDocument(QJsonObject{{QStringLiteral("counters"), list}}).toJson(QJsonDocument::Compact);
}

// Both times pass through isoMilliseconds, and "to" must be strictly later than "from", so an
// empty range is refused; without "limit", the default kMaxEvents stays.
std::variant<EventsQuery, QString> parseEventsQuery(const QUrlQuery& query) {
    if (auto bad =
            badParameter(query, {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("limit")}))
        return *bad;
    EventsQuery q;
    // Each pair points at the field it fills, so one loop body reads both times.
    for (auto [name, target] : {std::pair{"from", &q.fromMs}, std::pair{"to", &q.toMs}}) {
        if (!query.hasQueryItem(QLatin1String(name)))
            return QStringLiteral("parameter '%1' is missing").arg(QLatin1String(name));
        const QString text = query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
        const auto t = isoMilliseconds(text);
        if (!t)
            return QStringLiteral("%1 '%2' is not an ISO 8601 time such as 2024-05-01T12:00:00Z")
                .arg(QLatin1String(name), text);
        *target = *t;
    }
    if (q.toMs <= q.fromMs)
        return QStringLiteral("'to' must be later than 'from'");
    if (query.hasQueryItem(QStringLiteral("limit"))) {
        const QString text = query.queryItemValue(QStringLiteral("limit"), QUrl::FullyDecoded);
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
        // The pattern allows one to six digits only, so toLongLong cannot overflow and signs or
        // spaces are refused; text that fails it becomes 0 and is refused below. Example: "0500"
        // passes as 500, while "0" and "20000" fall outside 1 to kMaxEvents.
        const qint64 limit = digits.match(text).hasMatch() ? text.toLongLong() : 0;
        if (limit < 1 || limit > kMaxEvents)
            return QStringLiteral("limit '%1' is not a whole number from 1 to %2").arg(text).arg(kMaxEvents);
        q.limit = limit;
    }
    return q;
}

namespace {

// Written by hand: QJsonDocument takes ten times as long for 10,000 events, and the answer is
// made on the service's event loop.
void appendText(QByteArray& out, const QString& text) {
    out += '"';
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
}

// UTC time with milliseconds, as Qt::ISODateWithMs writes it, without a QDateTime per event.
void appendUtcTime(QByteArray& out, qint64 ms) {
    // The day number and the milliseconds within the day give the date, counted from the Julian
    // day of 1970-01-01 (2,440,588), and the clock fields. Example: 90,061,001 ms is day 1 with
    // 3,661,001 ms left, written as "1970-01-02T01:01:01.001Z", quotes included.
    const qint64 day = floorDiv(ms, 86'400'000);
    const qint64 inDay = ms - day * 86'400'000;
    const QDate date = QDate::fromJulianDay(2'440'588 + day);
    char buf[40];
    const int n =
        std::snprintf(buf, sizeof buf, "\"%04d-%02d-%02dT%02d:%02d:%02d.%03dZ\"", date.year(), date.month(),
                      date.day(), static_cast<int>(inDay / 3'600'000), static_cast<int>(inDay / 60'000 % 60),
                      static_cast<int>(inDay / 1000 % 60), static_cast<int>(inDay % 1000));
    // n is the length snprintf reports, so only the written text is appended.
    out.append(buf, n);
}

// JSON has no NaN or infinity, so those become null; std::to_chars writes the shortest text that
// reads back as the same double.
void appendNumber(QByteArray& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}

} // namespace

// The header repeats the range as UTC text, the limit and whether the result was cut; the events
// follow, separated by commas, with each time given both as text and as UTC milliseconds ("t").
QByteArray eventsJson(const EventsQuery& q, const std::vector<HistoryEvent>& events, bool cut) {
    QByteArray out;
    // About 170 bytes per event are reserved up front, so long answers seldom grow the buffer.
    out.reserve(160 + static_cast<qsizetype>(events.size()) * 170);
    out += "{\"from\":\"" + utcIso(q.fromMs).toUtf8() + "\",\"to\":\"" + utcIso(q.toMs).toUtf8() +
           "\",\"limit\":" + QByteArray::number(q.limit) + ",\"cut\":" + (cut ? "true" : "false") +
           ",\"events\":[";
    bool first = true;
    for (const HistoryEvent& e : events) {
        if (!first)
            out += ',';
        first = false;
        const qint64 ms = e.time.toMSecsSinceEpoch();
        out += "{\"time\":";
        appendUtcTime(out, ms);
        out += ",\"t\":" + QByteArray::number(ms) + ",\"type\":";
        appendText(out, historyEventTypeName(e.type));
        out += ",\"kind\":";
        appendText(out, historyEventKindText(e));
        out += ",\"channel\":" + QByteArray::number(e.channel) + ",\"value\":";
        appendNumber(out, e.value);
        out += ",\"threshold\":";
        appendNumber(out, e.threshold);
        out += ",\"text\":";
        appendText(out, e.text);
        out += '}';
    }
    out += "]}";
    return out;
}

} // namespace vora
