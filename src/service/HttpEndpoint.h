#pragma once

#include "service/HistoryQuery.h"
#include "service/ServiceSnapshot.h"

#include <QHostAddress>
#include <QObject>
#include <QTimeZone>

#include <functional>
#include <memory>

class QHttpServer;
class QHttpServerResponse;

namespace vora {

// The service's HTTP answers: GET /metrics, /api/status, /api/history, /api/energy,
// /api/energy/counters and /api/events. Everything else is 404, bad parameters 400 with the
// reason. Runs on the service's event loop and reads the snapshot and history source it is given;
// energy bars are cut into the local periods of the service's time zone.
class HttpEndpoint : public QObject {
    Q_OBJECT
public:
    using SnapshotFn = std::function<ServiceSnapshot()>;

    HttpEndpoint(SnapshotFn snapshot, HistorySource* history, int channelCount, QObject* parent = nullptr);
    ~HttpEndpoint() override;

    // Listens on the address and port (0: any free one); the port taken, or 0 with `error` set.
    quint16 listen(const QHostAddress& address, quint16 port, QString& error);

    // The answers, reachable without a socket.
    QHttpServerResponse metrics() const;
    QHttpServerResponse status() const;
    QHttpServerResponse history(const QUrlQuery& query) const;
    QHttpServerResponse energy(const QUrlQuery& query) const;
    QHttpServerResponse energyCounters(const QUrlQuery& query) const;
    QHttpServerResponse events(const QUrlQuery& query) const;

    // The zone whose local days, months and years the energy bars follow (the system's unless set).
    void setTimeZone(const QTimeZone& zone) { zone_ = zone; }

private:
    SnapshotFn snapshot_;
    HistorySource* history_;
    int channelCount_;
    QTimeZone zone_ = QTimeZone::systemTimeZone();
    std::unique_ptr<QHttpServer> server_;
};

} // namespace vora
