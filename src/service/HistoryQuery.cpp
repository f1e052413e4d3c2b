/*
 * Reads /api/history requests, picks the stored resolution that fits the step, gathers the stored
 * points into answer steps and writes the JSON answer by hand. parseHistoryQuery checks names,
 * then the channel, the times and the step, in that order. source() tells which stored points to
 * fetch, stepPoints merges them into one point per step, and historyJson writes those out.
 */
#include "service/HistoryQuery.h"

#include "history/HistoryTypes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vora {

// Divisibility decides: a step of 7200 reads hours, 120 reads minutes and 90 reads samples, since
// 90 % 60 is 30; hours are tested first because every multiple of 3600 is also a multiple of 60.
HistoryQuery::Source HistoryQuery::source() const {
    if (step % 3600 == 0)
        return Source::Hours;
    if (step % 60 == 0)
        return Source::Minutes;
    return Source::Samples;
}

std::optional<qint64> isoMilliseconds(QString text) {
    // A "+hh:mm" offset arrives as a space when the client form-encoded the query.
    text.replace(QLatin1Char(' '), QLatin1Char('+'));
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    // Text without an offset is read as local time; setting UTC keeps the clock fields, so
    // "2024-05-01T12:00:00" gives the same milliseconds as "2024-05-01T12:00:00Z".
    if (t.timeSpec() == Qt::LocalTime) // no offset given: UTC
        t.setTimeZone(QTimeZone::utc());
    return t.toMSecsSinceEpoch();
}

namespace {

// History times are whole seconds; the milliseconds are dropped through floorDiv.
std::optional<qint64> isoSeconds(const QString& text) {
    const auto ms = isoMilliseconds(text);
    if (!ms)
        return std::nullopt;
    return floorDiv(*ms, 1000);
}

// Text with surrounding spaces or a leading '+' is refused even when toLongLong reads it; leading
// zeros pass, so "007" is 7.
std::optional<qint64> wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || text.trimmed() != text || text.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return v;
}

} // namespace

// Checks names and repeats the same way badParameter does, but with its own message that lists the
// four names.
std::variant<HistoryQuery, QString> parseHistoryQuery(const QUrlQuery& query, int channelCount) {
    static const QStringList known{QStringLiteral("channel"), QStringLiteral("from"), QStringLiteral("to"),
                                   QStringLiteral("step")};
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!known.contains(key))
            return QStringLiteral("unknown parameter '%1'; use channel, from, to and step").arg(key);
        if (query.allQueryItemValues(key).size() > 1)
            return QStringLiteral("parameter '%1' is given more than once").arg(key);
    }
    HistoryQuery q;
    for (const char* name : {"channel", "from", "to"})
        if (!query.hasQueryItem(QLatin1String(name)))
            return QStringLiteral("parameter '%1' is missing").arg(QLatin1String(name));

    const QString channel = query.queryItemValue(QStringLiteral("channel"), QUrl::FullyDecoded);
    const auto number = wholeNumber(channel);
    if (!number || *number < 1 || *number > channelCount)
        return QStringLiteral("channel '%1' is not a channel number from 1 to %2")
            .arg(channel)
            .arg(channelCount);
    q.channel = static_cast<int>(*number);

    // Times are cut to whole seconds, so a "from" of 12:00:00.900Z starts at 12:00:00.
    for (auto [name, target] : {std::pair{"from", &q.from}, std::pair{"to", &q.to}}) {
        const QString text = query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
        const auto t = isoSeconds(text);
        if (!t)
            return QStringLiteral("%1 '%2' is not an ISO 8601 time such as 2024-05-01T12:00:00Z")
                .arg(QLatin1String(name), text);
        *target = *t;
    }
    if (q.to <= q.from)
        return QStringLiteral("'to' must be later than 'from'");

    const qint64 span = q.to - q.from;
    // The smallest step is the span divided by kMaxHistoryPoints, rounded up and at least 1.
    // Example: a day of 86,400 s gives (86,400 + 9,999) / 10,000 = 9 s, which makes 9,600 points.
    const qint64 smallest = std::max<qint64>(1, (span + kMaxHistoryPoints - 1) / kMaxHistoryPoints);
    if (query.hasQueryItem(QStringLiteral("step"))) {
        const QString text = query.queryItemValue(QStringLiteral("step"), QUrl::FullyDecoded);
        const auto step = wholeNumber(text);
        if (!step || *step < 1)
            return QStringLiteral("step '%1' is not a whole number of seconds of at least 1").arg(text);
        q.step = *step;
        // A given step must also keep the answer within the limit: over a day, a step of 5 s gives
        // 17,280 points and is refused, with a step of at least 9 s suggested.
        if (q.pointCount() > kMaxHistoryPoints)
            return QStringLiteral("step %1 gives %2 points, more than %3; use a step of at least %4 s")
                .arg(q.step)
                .arg(q.pointCount())
                .arg(kMaxHistoryPoints)
                .arg(smallest);
    } else {
        q.step = smallest;
    }
    return q;
}

// Relies on the points arriving oldest first, so each step's points are adjacent; a new step index
// closes the step before it by setting its mean. Points outside [from, to) or with no count are
// skipped, and the starting index of min() makes the first kept point open a step.
std::vector<HistoryPoint> stepPoints(const HistoryQuery& q, const std::vector<HistoryPoint>& points) {
    std::vector<HistoryPoint> out;
    qint64 current = std::numeric_limits<qint64>::min();
    double sum = 0;
    for (const HistoryPoint& p : points) {
        if (p.second < q.from || p.second >= q.to || p.count <= 0)
            continue;
        const qint64 index = (p.second - q.from) / q.step;
        if (index != current) {
            if (!out.empty())
                out.back().mean = sum / out.back().count;
            current = index;
            // Each answer point is timed at the start of its step, not at its first point; it
            // starts with count 0, and the lines below add the first point in.
            out.push_back(HistoryPoint{q.from + index * q.step, 0, p.min, p.max, 0});
            sum = 0;
        }
        HistoryPoint& o = out.back();
        o.count += p.count;
        o.min = std::min(o.min, p.min);
        o.max = std::max(o.max, p.max);
        // The mean is weighted by count: a minute of 60 samples with mean 2 and a lone sample of 5
        // give (120 + 5) / 61.
        sum += p.mean * p.count;
    }
    if (!out.empty())
        out.back().mean = sum / out.back().count;
    return out;
}

namespace {

// If the value survives a round trip through float, the float's shortest text is written: a sample
// stored as 0.1f reads back as 0.10000000149011612 but is written as 0.1. Values that don't
// survive, such as most means, get their full double text.
void number(QByteArray& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[32];
    // A lone sample was stored in single precision: its shortest float text is the stored value.
    const float f = static_cast<float>(v);
    const auto r = static_cast<double>(f) == v ? std::to_chars(buf, buf + sizeof buf, f)
                                               : std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}

// Whole seconds in UTC, written with a "Z".
QByteArray isoTime(qint64 second) {
    return QDateTime::fromSecsSinceEpoch(second, Qt::UTC).toString(Qt::ISODate).toUtf8();
}

// The text is wrapped in a one-element array so that Qt quotes and escapes it; mid() then drops
// the brackets.
QByteArray jsonText(const QString& s) {
    // QJsonValue quotes and escapes a text; the array wrapper is cut off.
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

const char* sourceName(HistoryQuery::Source s) {
    switch (s) {
    case HistoryQuery::Source::Samples:
        return "samples";
    case HistoryQuery::Source::Minutes:
        return "minutes";
    case HistoryQuery::Source::Hours:
        return "hours";
    }
    // Reached only by a value outside the three enumerators.
    return "samples";
}

} // namespace

// The "source" field is worked out with the same q.source() that chose which stored points to
// read.
QByteArray historyJson(const HistoryQuery& q, const std::pair<QString, QString>& label,
                       const std::vector<HistoryPoint>& stepped) {
    QByteArray out;
    out.reserve(256 + static_cast<qsizetype>(stepped.size()) * 96);
    out += "{\"channel\":" + QByteArray::number(q.channel) + ",\"name\":" + jsonText(label.first) +
           ",\"unit\":" + jsonText(label.second) + ",\"from\":\"" + isoTime(q.from) + "\",\"to\":\"" +
           isoTime(q.to) + "\",\"step\":" + QByteArray::number(q.step) + ",\"source\":\"" +
           sourceName(q.source()) + "\",\"points\":[";
    bool first = true;
    for (const HistoryPoint& p : stepped) {
        if (!first)
            out += ',';
        first = false;
        out += "{\"time\":\"" + isoTime(p.second) + "\",\"t\":" + QByteArray::number(p.second) + ",\"mean\":";
        number(out, p.mean);
        out += ",\"min\":";
        number(out, p.min);
        out += ",\"max\":";
        number(out, p.max);
        out += ",\"count\":" + QByteArray::number(p.count) + '}';
    }
    out += "]}";
    return out;
}

} // namespace vora
