#pragma once

#include "history/HistoryEnergy.h"
#include "history/HistoryEvent.h"

#include <QByteArray>
#include <QString>
#include <QUrlQuery>

#include <optional>
#include <variant>
#include <vector>

namespace vora {

// A request of /api/history: one channel, a range of UTC seconds (`from` included, `to`
// excluded) and the width of one answer point in seconds.
struct HistoryQuery {
    enum class Source { Samples, Minutes, Hours };

    int channel = 1;
    qint64 from = 0;
    qint64 to = 0;
    qint64 step = 1;

    qint64 pointCount() const { return (to - from + step - 1) / step; }
    // Hour summaries for whole hours, minute summaries for whole minutes, samples otherwise.
    Source source() const;
};

inline constexpr qint64 kMaxHistoryPoints = 10000;

// Reads the query string; a text naming the first bad parameter when it is not usable. Times are
// ISO 8601 (UTC unless they carry an offset); without `step`, the smallest step that keeps the
// answer within kMaxHistoryPoints.
std::variant<HistoryQuery, QString> parseHistoryQuery(const QUrlQuery& query, int channelCount);

// A stored point: one sample (count 1) or the summary of a minute or an hour.
struct HistoryPoint {
    qint64 second = 0;
    int count = 1;
    double min = 0;
    double max = 0;
    double mean = 0;
};

// An ISO 8601 time (UTC unless it carries an offset; a '+' that form encoding made a space is
// read as '+') as UTC milliseconds; nothing when it is not one.
std::optional<qint64> isoMilliseconds(QString text);

// Where the answers come from: the history file, or a table in tests.
class HistorySource {
public:
    virtual ~HistorySource() = default;
    // Points of the channel in [from, to), oldest first; raises std::exception when the file
    // cannot be read.
    virtual std::vector<HistoryPoint> points(int channel, qint64 from, qint64 to,
                                             HistoryQuery::Source source) = 0;
    // The channel's name and unit at the end of the range (empty when unknown).
    virtual std::pair<QString, QString> label(int channel, qint64 from, qint64 to) = 0;
    // The counters holding energy, and the bars of one (local periods in `zone`); events in
    // [fromMs, toMs), oldest first, at most `limit`. Raise std::exception when the file cannot be
    // read.
    virtual std::vector<EnergyCounterId> energyCounters() = 0;
    virtual EnergyBars energyBars(const EnergyBarsRequest& request, const QTimeZone& zone) = 0;
    virtual std::vector<HistoryEvent> events(qint64 fromMs, qint64 toMs, qint64 limit) = 0;
};

// Gathers the points into steps from `from` on: one answer point per step that has data, with the
// count-weighted mean and the minimum and maximum.
std::vector<HistoryPoint> stepPoints(const HistoryQuery& q, const std::vector<HistoryPoint>& points);

// The JSON answer.
QByteArray historyJson(const HistoryQuery& q, const std::pair<QString, QString>& label,
                       const std::vector<HistoryPoint>& stepped);

} // namespace vora
