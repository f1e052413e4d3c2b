/*
 * Provides the two sources the view loader reads from: FileViewSource passes calls on to a
 * HistoryReader, and ServiceViewSource asks a service over HTTP and reads JSON answers. Every
 * service call goes through get(), which builds the URL, waits for the reply in a local event
 * loop, and turns transport failures, statuses other than 200 and bodies that are not JSON objects
 * into ServiceHistoryError. When the caller allows it, a 404 saying "not found" counts as an empty
 * answer. fetch() reads one channel's label and points; labels() and points() both use it, with
 * different steps.
 */
#include "history/HistoryViewSource.h"

#include "history/HistoryReader.h"
#include "history/HistorySeries.h"

#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <limits>

namespace vora {

std::vector<ChannelLabel> FileViewSource::labels(int channel, qint64 from, qint64 to) {
    return reader_.labels(channel, from, to);
}

std::pair<std::vector<SummaryPoint>, qint64> FileViewSource::points(int channel, HistoryLevel level,
                                                                    qint64 from, qint64 to) {
    // The level's step goes back with the points, for the caller to use as the gap threshold.
    const qint64 step = levelStep(level);
    switch (level) {
    case HistoryLevel::Samples:
        return {asSummaries(reader_.samples(channel, from, to)), step};
    case HistoryLevel::Minutes:
        return {reader_.minutes(channel, from, to), step};
    case HistoryLevel::Hours:
        break;
    }
    // A single read of every channel's hours serves the calls for each channel over the same
    // range; each call moves its channel's vector out of hours_.
    if (!hoursRead_ || hoursRange_ != std::pair{from, to}) {
        hours_ = reader_.hoursOfAll(from, to);
        hoursRange_ = {from, to};
        hoursRead_ = true;
    }
    return {std::move(hours_[channel - 1]), step};
}

std::vector<HistoryEvent> FileViewSource::events(qint64 fromMs, qint64 toMs, qint64 limit) {
    return reader_.events(fromMs, toMs, limit);
}

std::vector<EnergyCounterId> FileViewSource::energyCounters() {
    return reader_.energyCounters();
}

EnergyBars FileViewSource::energyBars(const EnergyBarsRequest& request, const QTimeZone& zone) {
    return reader_.energyBars(request, zone);
}

ServiceViewSource::ServiceViewSource(QString host, quint16 port, int timeoutMs)
    : host_(std::move(host))
    , port_(port)
    , timeoutMs_(timeoutMs) {}

ServiceViewSource::~ServiceViewSource() = default;

namespace {
// Whole seconds, converted to UTC, in ISO form.
QString iso(qint64 second) {
    return QDateTime::fromSecsSinceEpoch(second).toUTC().toString(Qt::ISODate);
}

// Milliseconds are kept, since events are asked for by millisecond.
QString isoMs(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}
} // namespace

QString ServiceViewSource::where() const {
    return QStringLiteral("%1:%2").arg(host_).arg(port_);
}

QJsonObject ServiceViewSource::get(const QString& path, const QUrlQuery& query, bool missingIsEmpty) {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host_);
    url.setPort(port_);
    url.setPath(path);
    url.setQuery(query);

    // On the loader's thread, waiting in a loop of its own for each answer.
    if (!manager_)
        manager_ = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    // A transfer that stalls longer than timeoutMs_ is aborted, which ends the reply and so the
    // loop below.
    request.setTransferTimeout(timeoutMs_);
    QNetworkReply* reply = manager_->get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Blocks the worker thread until the reply finishes, while events for this thread are still
    // handled.
    loop.exec();
    const QByteArray body = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString error = reply->errorString();
    // A reply that carries an HTTP status is not a transport failure; it goes on to the status
    // checks, so its body can be shown.
    const bool failed = reply->error() != QNetworkReply::NoError && status == 0;
    delete reply;
    if (failed)
        throw ServiceHistoryError(QStringLiteral("The service's history at %1 cannot be read: %2")
                                      .arg(where(), error)
                                      .toStdString());
    // Parsed before the status checks, so a 404 body can be inspected.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    // A service that does not know the path (an older one) says "not found"; a known path may
    // be 404 for another reason (no history there), which is an error.
    if (status == 404 && missingIsEmpty &&
        doc.object().value(QStringLiteral("error")).toString().startsWith(QLatin1String("not found")))
        return {};
    // Only the first 200 bytes of the body go into the message.
    if (status != 200)
        throw ServiceHistoryError(QStringLiteral("The service at %1 answered %2: %3")
                                      .arg(where())
                                      .arg(status)
                                      .arg(QString::fromUtf8(body.left(200)))
                                      .toStdString());
    if (!doc.isObject())
        throw ServiceHistoryError(QStringLiteral("The service at %1 sent a history answer that is not JSON")
                                      .arg(where())
                                      .toStdString());
    return doc.object();
}

ServiceViewSource::Answer ServiceViewSource::fetch(int channel, qint64 from, qint64 to, qint64 step) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("channel"), QString::number(channel));
    query.addQueryItem(QStringLiteral("from"), iso(from));
    query.addQueryItem(QStringLiteral("to"), iso(to));
    query.addQueryItem(QStringLiteral("step"), QString::number(step));
    const QJsonObject o = get(QStringLiteral("/api/history"), query);
    Answer answer;
    answer.label.channel = channel;
    // The service sends one name and unit for the whole range, so the label is dated from its
    // start.
    answer.label.since = from;
    answer.label.name = o.value(QStringLiteral("name")).toString();
    answer.label.unitName = o.value(QStringLiteral("unit")).toString();
    for (const QJsonValue& v : o.value(QStringLiteral("points")).toArray()) {
        const QJsonObject p = v.toObject();
        // A step without samples has no mean: a gap.
        if (!p.value(QStringLiteral("mean")).isDouble())
            continue;
        SummaryPoint point;
        point.second = static_cast<qint64>(p.value(QStringLiteral("t")).toDouble());
        point.count = p.value(QStringLiteral("count")).toInt();
        point.mean = p.value(QStringLiteral("mean")).toDouble();
        // Without min or max a point's band collapses to its mean.
        point.min = p.value(QStringLiteral("min")).toDouble(point.mean);
        point.max = p.value(QStringLiteral("max")).toDouble(point.mean);
        answer.points.push_back(point);
    }
    return answer;
}

namespace {

// A missing value becomes NaN instead of 0, so it can be told apart from a real zero.
double numberOrNone(const QJsonValue& v) {
    return v.isDouble() ? v.toDouble() : std::numeric_limits<double>::quiet_NaN();
}

EnergyCounter::Totals totalsOf(const QJsonValue& v) {
    const QJsonObject o = v.toObject();
    // Missing in or out totals read as 0.
    return {o.value(QStringLiteral("in")).toDouble(), o.value(QStringLiteral("out")).toDouble()};
}

} // namespace

std::vector<HistoryEvent> ServiceViewSource::events(qint64 fromMs, qint64 toMs, qint64 limit) {
    std::vector<HistoryEvent> out;
    // A zero limit or an empty range returns no events without asking the service.
    if (limit == 0 || toMs <= fromMs)
        return out;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("from"), isoMs(fromMs));
    query.addQueryItem(QStringLiteral("to"), isoMs(toMs));
    // A negative limit asks for kMaxEvents; any other limit is capped at kMaxEvents.
    query.addQueryItem(QStringLiteral("limit"),
                       QString::number(limit < 0 ? kMaxEvents : std::min(limit, kMaxEvents)));
    // A service without this path gives an empty object and so no events.
    const QJsonObject o = get(QStringLiteral("/api/events"), query, true);
    for (const QJsonValue& v : o.value(QStringLiteral("events")).toArray()) {
        const QJsonObject e = v.toObject();
        // A type this version does not know (from a later service) is left out.
        const std::optional<HistoryEvent::Type> type =
            historyEventTypeFrom(e.value(QStringLiteral("type")).toString());
        if (!type)
            continue;
        out.push_back(HistoryEvent{
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(e.value(QStringLiteral("t")).toDouble()),
                                           Qt::UTC),
            *type, e.value(QStringLiteral("channel")).toInt(), numberOrNone(e.value(QStringLiteral("value"))),
            numberOrNone(e.value(QStringLiteral("threshold"))), e.value(QStringLiteral("text")).toString()});
    }
    return out;
}

std::vector<EnergyCounterId> ServiceViewSource::energyCounters() {
    std::vector<EnergyCounterId> out;
    // As with events, a service without this path yields no counters.
    const QJsonObject o = get(QStringLiteral("/api/energy/counters"), {}, true);
    for (const QJsonValue& v : o.value(QStringLiteral("counters")).toArray())
        if (const auto id = energyCounterFromKey(v.toObject().value(QStringLiteral("counter")).toString()))
            out.push_back(*id);
    return out;
}

EnergyBars ServiceViewSource::energyBars(const EnergyBarsRequest& request, const QTimeZone& zone) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("counter"), energyCounterKey(request.counter));
    query.addQueryItem(QStringLiteral("span"), energySpanName(request.span));
    query.addQueryItem(QStringLiteral("date"), request.date.toString(Qt::ISODate));
    const QJsonObject o = get(QStringLiteral("/api/energy"), query, true);
    // An empty object, from a 404 "not found" or from an empty answer, means the service has no
    // energy totals.
    if (o.isEmpty())
        throw ServiceHistoryError(
            QStringLiteral("The VORA service at %1 does not serve energy totals; update it "
                           "or open the history on the machine that runs it.")
                .arg(where())
                .toStdString());
    EnergyBars bars;
    bars.request = request;
    // The service's own zone is used when it names a valid one; otherwise the caller's zone.
    const QTimeZone served(o.value(QStringLiteral("zone")).toString().toUtf8());
    bars.zone = served.isValid() ? served : zone;
    const QJsonArray list = o.value(QStringLiteral("bars")).toArray();
    for (const QJsonValue& v : list) {
        const QJsonObject b = v.toObject();
        bars.starts.push_back(static_cast<qint64>(b.value(QStringLiteral("t")).toDouble()));
        bars.labels.push_back(b.value(QStringLiteral("label")).toString());
        bars.in.push_back(b.value(QStringLiteral("in")).toDouble());
        bars.out.push_back(b.value(QStringLiteral("out")).toDouble());
    }
    // Checked after the loop; passing needs at least one bar and a numeric end.
    if (list.isEmpty() || !o.value(QStringLiteral("end")).isDouble())
        throw ServiceHistoryError(QStringLiteral("The service at %1 sent energy bars without their period")
                                      .arg(where())
                                      .toStdString());
    // The end is appended, so starts holds one more entry than there are bars, the last one
    // closing the period.
    bars.starts.push_back(static_cast<qint64>(o.value(QStringLiteral("end")).toDouble()));
    bars.total = totalsOf(o.value(QStringLiteral("total")));
    bars.previous = totalsOf(o.value(QStringLiteral("previous")));
    return bars;
}

std::vector<ChannelLabel> ServiceViewSource::labels(int channel, qint64 from, qint64 to) {
    // One point over the whole range: only the label is used.
    Answer a = fetch(channel, from, to, std::max<qint64>(1, to - from));
    if (a.label.name.isEmpty() && a.label.unitName.isEmpty())
        return {};
    return {a.label};
}

std::pair<std::vector<SummaryPoint>, qint64> ServiceViewSource::points(int channel, HistoryLevel level,
                                                                       qint64 from, qint64 to) {
    // The level's step, widened when the range would need more points than an answer holds.
    const qint64 step = std::max(levelStep(level), (to - from + kMaxPoints - 1) / kMaxPoints);
    return {fetch(channel, from, to, step).points, step};
}

} // namespace vora
