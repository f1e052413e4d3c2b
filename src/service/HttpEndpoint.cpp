#include "service/HttpEndpoint.h"

#include "service/MetricsFormat.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonObject>

#include <exception>

namespace vora {

namespace {

QHttpServerResponse jsonError(const QString& reason, QHttpServerResponse::StatusCode code) {
    return QHttpServerResponse(QJsonObject{{QStringLiteral("error"), reason}}, code);
}

} // namespace

HttpEndpoint::HttpEndpoint(SnapshotFn snapshot, HistorySource* source, int channelCount, QObject* parent)
    : QObject(parent)
    , snapshot_(std::move(snapshot))
    , history_(source)
    , channelCount_(channelCount)
    , server_(std::make_unique<QHttpServer>()) {
    server_->route(QStringLiteral("/metrics"), QHttpServerRequest::Method::Get, [this] { return metrics(); });
    server_->route(QStringLiteral("/api/status"), QHttpServerRequest::Method::Get,
                   [this] { return status(); });
    server_->route(QStringLiteral("/api/history"), QHttpServerRequest::Method::Get,
                   [this](const QHttpServerRequest& r) { return history(r.query()); });
    server_->setMissingHandler([](const QHttpServerRequest&, QHttpServerResponder&& responder) {
        jsonError(
            QStringLiteral("not found: this service answers GET /metrics, /api/status and /api/history"),
            QHttpServerResponse::StatusCode::NotFound)
            .write(std::move(responder));
    });
}

HttpEndpoint::~HttpEndpoint() = default;

quint16 HttpEndpoint::listen(const QHostAddress& address, quint16 port, QString& error) {
    const quint16 taken = server_->listen(address, port);
    if (taken == 0)
        error = QStringLiteral("Cannot serve HTTP on %1 port %2").arg(address.toString()).arg(port);
    return taken;
}

QHttpServerResponse HttpEndpoint::metrics() const {
    return QHttpServerResponse(kMetricsContentType, metricsText(snapshot_()));
}

QHttpServerResponse HttpEndpoint::status() const {
    return QHttpServerResponse("application/json", statusJson(snapshot_()));
}

QHttpServerResponse HttpEndpoint::history(const QUrlQuery& query) const {
    const auto parsed = parseHistoryQuery(query, channelCount_);
    if (const QString* reason = std::get_if<QString>(&parsed))
        return jsonError(*reason, QHttpServerResponse::StatusCode::BadRequest);
    const HistoryQuery& q = std::get<HistoryQuery>(parsed);
    if (!history_)
        return jsonError(QStringLiteral("no history is recorded here"),
                         QHttpServerResponse::StatusCode::NotFound);
    try {
        const auto stepped = stepPoints(q, history_->points(q.channel, q.from, q.to, q.source()));
        return QHttpServerResponse("application/json",
                                   historyJson(q, history_->label(q.channel, q.from, q.to), stepped));
    } catch (const std::exception& e) {
        return jsonError(QStringLiteral("the history cannot be read: %1").arg(QString::fromUtf8(e.what())),
                         QHttpServerResponse::StatusCode::ServiceUnavailable);
    }
}

} // namespace vora
