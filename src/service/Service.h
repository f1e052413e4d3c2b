#pragma once

#include "service/LogReports.h"
#include "service/LogSink.h"
#include "service/ReconnectBackoff.h"
#include "service/ServiceSettings.h"
#include "service/ServiceSnapshot.h"

#include <QElapsedTimer>
#include <QObject>

#include <memory>

class QTimer;

namespace vora {

class ChannelFeed;
class ChannelModel;
class ChannelWatch;
class SecondSampleStage;
class HiveStore;
class HistoryFeed;
class HistoryFileSource;
class HistoryRecorder;
class HttpEndpoint;
class LinkController;
class OutputController;
class Publisher;
class PublishingFeed;
class ScopedServices;
class SystemdNotifier;
class ViewerServer;

// The headless program put together from the cores: the settings store, the device link with
// its endless reconnection, the channel model and decoding, the history, the publisher, the
// relay schedule (evaluated twice a second, sent once a second), the viewer fan-out and the HTTP
// endpoint, with systemd told how it goes.
class Service : public QObject {
    Q_OBJECT
public:
    explicit Service(LogSink& log, QObject* parent = nullptr);
    ~Service() override;

    // Opens the store and the history and starts everything; false (logged) when it cannot run.
    bool start();
    // Stops cleanly: history written, "offline" published, sockets closed. Idempotent.
    void stop();
    // Reads the settings again (SIGHUP).
    void reload();

    ServiceSnapshot snapshot() const;

private:
    void startWatch();
    void restoreChannels();
    void restoreSchedules();
    void applyAddress();
    void applyPublishing();
    void listenViewers();
    void listenHttp();
    void linkStateChanged();
    void connectNow();
    void updateStatus();
    QString statusText() const;
    std::chrono::milliseconds monotonicNow() const;

    LogSink& log_;
    LogReports reports_;
    std::unique_ptr<HiveStore> store_;
    std::unique_ptr<ScopedServices> scope_;
    ServiceSettings settings_;

    ChannelModel* model_ = nullptr;
    SecondSampleStage* seconds_ = nullptr;
    LinkController* link_ = nullptr;
    ChannelFeed* channelFeed_ = nullptr;
    OutputController* outputs_ = nullptr;
    ChannelWatch* watch_ = nullptr;
    std::unique_ptr<HistoryRecorder> history_;
    std::unique_ptr<HistoryFileSource> historySource_;
    std::unique_ptr<Publisher> publisher_;
    ViewerServer* viewers_ = nullptr;
    std::unique_ptr<HttpEndpoint> http_;
    SystemdNotifier* notifier_ = nullptr;

    ReconnectBackoff backoff_;
    QTimer* retry_ = nullptr;
    QTimer* idle_ = nullptr;
    QTimer* status_ = nullptr;
    QElapsedTimer clock_;     // since start: uptime and the back-off's times
    QElapsedTimer lastFrame_; // invalid before the first frame
    quint64 frames_ = 0;
    quint64 framesAtStatus_ = 0;
    qint64 statusAt_ = 0;
    double framesPerSecond_ = 0;
    quint64 historyErrors_ = 0;
    bool stopped_ = false;
    int lastLinkState_ = -1;
};

} // namespace vora
