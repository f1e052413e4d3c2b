/*
 * Serves the HTTP answers on a QHttpServer: metrics and status come from the snapshot function at
 * each request, while history, energy and event answers come from the history source. Each query
 * is parsed first, and a bad one gets 400 with its reason; after that, no source gives 404, a
 * failed read gives 503 with the exception's text, and otherwise the JSON is sent. Paths with no
 * route get a 404 that lists the routes.
 */
#include "service/HttpEndpoint.h"

#include "service/EnergyQuery.h"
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

// The source may be null; the history, energy and event answers then give 404. The route lambdas
// capture this and the server is a member, so the routes go away along with the endpoint.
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
    server_->route(QStringLiteral("/api/energy"), QHttpServerRequest::Method::Get,
                   [this](const QHttpServerRequest& r) { return energy(r.query()); });
    server_->route(QStringLiteral("/api/energy/counters"), QHttpServerRequest::Method::Get,
                   [this](const QHttpServerRequest& r) { return energyCounters(r.query()); });
    server_->route(QStringLiteral("/api/events"), QHttpServerRequest::Method::Get,
                   [this](const QHttpServerRequest& r) { return events(r.query()); });
    // Paths with no route, and methods other than GET, get a JSON 404 that is written straight to
    // the responder.
    server_->setMissingHandler([](const QHttpServerRequest&, QHttpServerResponder&& responder) {
        jsonError(QStringLiteral("not found: this service answers GET /metrics, /api/status, /api/history, "
                                 "/api/energy, /api/energy/counters and /api/events"),
                  QHttpServerResponse::StatusCode::NotFound)
            .write(std::move(responder));
    });
}

// Defaulted in this file, where the QHttpServer header is included, for the unique_ptr member.
HttpEndpoint::~HttpEndpoint() = default;

// QHttpServer::listen returns the port it took, which tells the chosen one when port 0 was asked
// for; 0 means failure, and only then is error filled.
quint16 HttpEndpoint::listen(const QHostAddress& address, quint16 port, QString& error) {
    const quint16 taken = server_->listen(address, port);
    if (taken == 0)
        error = QStringLiteral("Cannot serve HTTP on %1 port %2").arg(address.toString()).arg(port);
    return taken;
}

// Each request takes a fresh snapshot, so two answers can show different states.
QHttpServerResponse HttpEndpoint::metrics() const {
    return QHttpServerResponse(kMetricsContentType, metricsText(snapshot_()));
}

QHttpServerResponse HttpEndpoint::status() const {
    return QHttpServerResponse("application/json", statusJson(snapshot_()));
}

namespace {

// An answer read from the history: 404 without one, 503 with the reason when it cannot be read.
template <typename Read> QHttpServerResponse fromHistory(HistorySource* history, Read read) {
    // The null check comes before the try, so a missing source is 404 and never 503.
    if (!history)
        return jsonError(QStringLiteral("no history is recorded here"),
                         QHttpServerResponse::StatusCode::NotFound);
    // Any std::exception thrown while reading or writing the JSON becomes a 503.
    try {
        return QHttpServerResponse("application/json", read(*history));
    } catch (const std::exception& e) {
        return jsonError(QStringLiteral("the history cannot be read: %1").arg(QString::fromUtf8(e.what())),
                         QHttpServerResponse::StatusCode::ServiceUnavailable);
    }
}

} // namespace

// The query is parsed before the source is checked, so a bad query gets 400 even where no history
// is recorded.
QHttpServerResponse HttpEndpoint::energy(const QUrlQuery& query) const {
    const auto parsed = parseEnergyQuery(query);
    if (const QString* reason = std::get_if<QString>(&parsed))
        return jsonError(*reason, QHttpServerResponse::StatusCode::BadRequest);
    const EnergyBarsRequest& request = std::get<EnergyBarsRequest>(parsed);
    // The lambda captures the request by reference; fromHistory calls it before returning, while
    // parsed still exists.
    return fromHistory(history_,
                       [&](HistorySource& h) { return energyBarsJson(h.energyBars(request, zone_)); });
}

// This answer takes no parameters: the empty known list refuses every one.
QHttpServerResponse HttpEndpoint::energyCounters(const QUrlQuery& query) const {
    if (const auto bad = badParameter(query, {}))
        return jsonError(*bad, QHttpServerResponse::StatusCode::BadRequest);
    return fromHistory(history_, [](HistorySource& h) { return energyCountersJson(h.energyCounters()); });
}

QHttpServerResponse HttpEndpoint::events(const QUrlQuery& query) const {
    const auto parsed = parseEventsQuery(query);
    if (const QString* reason = std::get_if<QString>(&parsed))
        return jsonError(*reason, QHttpServerResponse::StatusCode::BadRequest);
    const EventsQuery& q = std::get<EventsQuery>(parsed);
    return fromHistory(history_, [&](HistorySource& h) {
        // One more than the answer holds tells that the range holds more.
        std::vector<HistoryEvent> found = h.events(q.fromMs, q.toMs, q.limit + 1);
        // Example: with a limit of 100 the source is asked for 101; if it returns 101, cut is true
        // and the last one is dropped.
        const bool cut = static_cast<qint64>(found.size()) > q.limit;
        if (cut)
            found.resize(static_cast<std::size_t>(q.limit));
        return eventsJson(q, found, cut);
    });
}

// Works like fromHistory but is written out in full, since it reads both the points and the label;
// parsing again comes before the source check.
QHttpServerResponse HttpEndpoint::history(const QUrlQuery& query) const {
    const auto parsed = parseHistoryQuery(query, channelCount_);
    if (const QString* reason = std::get_if<QString>(&parsed))
        return jsonError(*reason, QHttpServerResponse::StatusCode::BadRequest);
    const HistoryQuery& q = std::get<HistoryQuery>(parsed);
    if (!history_)
        return jsonError(QStringLiteral("no history is recorded here"),
                         QHttpServerResponse::StatusCode::NotFound);
    try {
        // The step chooses the stored resolution, and stepPoints folds what is read into the
        // answer's steps.
        const auto stepped = stepPoints(q, history_->points(q.channel, q.from, q.to, q.source()));
        return QHttpServerResponse("application/json",
                                   historyJson(q, history_->label(q.channel, q.from, q.to), stepped));
    } catch (const std::exception& e) {
        return jsonError(QStringLiteral("the history cannot be read: %1").arg(QString::fromUtf8(e.what())),
                         QHttpServerResponse::StatusCode::ServiceUnavailable);
    }
}

} // namespace vora
