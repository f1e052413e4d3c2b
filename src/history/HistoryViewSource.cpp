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

namespace vora {

std::vector<ChannelLabel> FileViewSource::labels(int channel, qint64 from, qint64 to) {
    return reader_.labels(channel, from, to);
}

std::pair<std::vector<SummaryPoint>, qint64> FileViewSource::points(int channel, HistoryLevel level,
                                                                    qint64 from, qint64 to) {
    const qint64 step = levelStep(level);
    switch (level) {
    case HistoryLevel::Samples:
        return {asSummaries(reader_.samples(channel, from, to)), step};
    case HistoryLevel::Minutes:
        return {reader_.minutes(channel, from, to), step};
    case HistoryLevel::Hours:
        break;
    }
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

std::vector<HistoryEvent> ServiceViewSource::events(qint64, qint64, qint64) {
    return {};
}

std::vector<EnergyCounterId> ServiceViewSource::energyCounters() {
    return {};
}

EnergyBars ServiceViewSource::energyBars(const EnergyBarsRequest&, const QTimeZone&) {
    throw ServiceHistoryError("The VORA service does not serve energy totals yet; open the history on the "
                              "machine that runs it.");
}

ServiceViewSource::ServiceViewSource(QString host, quint16 port, int timeoutMs)
    : host_(std::move(host))
    , port_(port)
    , timeoutMs_(timeoutMs) {}

ServiceViewSource::~ServiceViewSource() = default;

namespace {
QString iso(qint64 second) {
    return QDateTime::fromSecsSinceEpoch(second).toUTC().toString(Qt::ISODate);
}
} // namespace

ServiceViewSource::Answer ServiceViewSource::fetch(int channel, qint64 from, qint64 to, qint64 step) {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host_);
    url.setPort(port_);
    url.setPath(QStringLiteral("/api/history"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("channel"), QString::number(channel));
    query.addQueryItem(QStringLiteral("from"), iso(from));
    query.addQueryItem(QStringLiteral("to"), iso(to));
    query.addQueryItem(QStringLiteral("step"), QString::number(step));
    url.setQuery(query);

    // On the loader's thread, waiting in a loop of its own for each answer.
    if (!manager_)
        manager_ = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs_);
    QNetworkReply* reply = manager_->get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString error = reply->errorString();
    const bool failed = reply->error() != QNetworkReply::NoError && status == 0;
    delete reply;
    const QString where = QStringLiteral("%1:%2").arg(host_).arg(port_);
    if (failed)
        throw ServiceHistoryError(
            QStringLiteral("The service's history at %1 cannot be read: %2").arg(where, error).toStdString());
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (status != 200)
        throw ServiceHistoryError(QStringLiteral("The service at %1 answered %2: %3")
                                      .arg(where)
                                      .arg(status)
                                      .arg(QString::fromUtf8(body.left(200)))
                                      .toStdString());
    if (!doc.isObject())
        throw ServiceHistoryError(QStringLiteral("The service at %1 sent a history answer that is not JSON")
                                      .arg(where)
                                      .toStdString());
    const QJsonObject o = doc.object();
    Answer answer;
    answer.label.channel = channel;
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
        point.min = p.value(QStringLiteral("min")).toDouble(point.mean);
        point.max = p.value(QStringLiteral("max")).toDouble(point.mean);
        answer.points.push_back(point);
    }
    return answer;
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
