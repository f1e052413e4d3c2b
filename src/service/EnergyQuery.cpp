#include "service/EnergyQuery.h"

#include "channels/ChannelCount.h"
#include "service/HistoryQuery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace vora {

namespace {

QJsonValue amount(double v) {
    // A value that is not a number (an alarm on a channel without a reading) is null.
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

QString localIso(qint64 ms, const QTimeZone& zone) {
    return QDateTime::fromMSecsSinceEpoch(ms, zone).toString(Qt::ISODate);
}

QString utcIso(qint64 ms) {
    // Qt::UTC writes "Z", as /api/history does.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

QJsonObject totals(const EnergyCounter::Totals& t) {
    return {{QStringLiteral("in"), t.in}, {QStringLiteral("out"), t.out}};
}

QJsonObject counterObject(EnergyCounterId id) {
    const bool energy = id.kind == EnergyCounterId::Kind::Energy;
    return {{QStringLiteral("counter"), energyCounterKey(id)},
            {QStringLiteral("kind"), energy ? QStringLiteral("energy") : QStringLiteral("charge")},
            {QStringLiteral("number"), id.number},
            {QStringLiteral("unit"), energy ? QStringLiteral("Wh") : QStringLiteral("Ah")}};
}

} // namespace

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
    for (const char* name : {"counter", "span", "date"})
        if (!query.hasQueryItem(QLatin1String(name)))
            return QStringLiteral("parameter '%1' is missing").arg(QLatin1String(name));
    auto value = [&query](const char* name) {
        return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    };

    EnergyBarsRequest r;
    const QString counter = value("counter");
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
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    r.date = QDate::fromString(date, Qt::ISODate);
    // From 1970 on, and a year before the last one QDate writes in four digits.
    if (!shape.match(date).hasMatch() || !r.date.isValid() || r.date.year() < 1970 || r.date.year() > 9998)
        return QStringLiteral("date '%1' is not a day such as 2026-05-01 (YYYY-MM-DD, 1970 to 9998)")
            .arg(date);
    return r;
}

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
    const std::vector<qint64> before =
        energyBarEdges(r.span, previousEnergyPeriod(r.span, r.date), bars.zone);
    if (!before.empty()) {
        previous.insert(QStringLiteral("from"), localIso(before.front(), bars.zone));
        previous.insert(QStringLiteral("to"), localIso(before.back(), bars.zone));
    }
    o.insert(QStringLiteral("previous"), previous);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray energyCountersJson(const std::vector<EnergyCounterId>& counters) {
    QJsonArray list;
    for (const EnergyCounterId& id : counters)
        list.append(counterObject(id));
    return QJsonDocument(QJsonObject{{QStringLiteral("counters"), list}}).toJson(QJsonDocument::Compact);
}

std::variant<EventsQuery, QString> parseEventsQuery(const QUrlQuery& query) {
    if (auto bad =
            badParameter(query, {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("limit")}))
        return *bad;
    EventsQuery q;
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
        const qint64 limit = digits.match(text).hasMatch() ? text.toLongLong() : 0;
        if (limit < 1 || limit > kMaxEvents)
            return QStringLiteral("limit '%1' is not a whole number from 1 to %2").arg(text).arg(kMaxEvents);
        q.limit = limit;
    }
    return q;
}

QByteArray eventsJson(const EventsQuery& q, const std::vector<HistoryEvent>& events, bool cut) {
    QJsonArray list;
    for (const HistoryEvent& e : events) {
        const qint64 ms = e.time.toMSecsSinceEpoch();
        list.append(QJsonObject{{QStringLiteral("time"), utcIso(ms)},
                                {QStringLiteral("t"), ms},
                                {QStringLiteral("type"), historyEventTypeName(e.type)},
                                {QStringLiteral("kind"), historyEventKindText(e)},
                                {QStringLiteral("channel"), e.channel},
                                {QStringLiteral("value"), amount(e.value)},
                                {QStringLiteral("threshold"), amount(e.threshold)},
                                {QStringLiteral("text"), e.text}});
    }
    const QJsonObject o{{QStringLiteral("from"), utcIso(q.fromMs)},
                        {QStringLiteral("to"), utcIso(q.toMs)},
                        {QStringLiteral("limit"), q.limit},
                        {QStringLiteral("cut"), cut},
                        {QStringLiteral("events"), list}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace vora
