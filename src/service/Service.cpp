/*
 * Runs the headless service. It opens the settings store and the history file, builds the channel
 * model, link, outputs, alarm watch, publisher, viewer server and HTTP endpoint, and turns their
 * signals into log lines. Once started, three timers drive it: retry_ reconnects after the
 * backoff's delay, idle_ drops a connection that has gone quiet, and status_ refreshes the frame
 * rate and the systemd status. reload re-reads the settings and reopens only the listeners and
 * link whose settings changed. stop shuts everything down once and flushes history before the
 * publisher and recorder go. snapshot gathers the state that the HTTP answers read.
 */
#include "service/Service.h"

#include "channels/ChannelCount.h"
#include "channels/ChannelModel.h"
#include "channels/ChannelUnits.h"
#include "channels/ChannelWatch.h"
#include "channels/SecondSampleStage.h"
#include "history/HistoryDb.h"
#include "history/HistoryFeed.h"
#include "history/HistoryRecorder.h"
#include "link/ChannelFeed.h"
#include "link/ClientSocket.h"
#include "link/LinkController.h"
#include "outputs/AlarmHolds.h"
#include "outputs/OutputController.h"
#include "outputs/OutputCount.h"
#include "outputs/RelayDecision.h"
#include "platform/Clock.h"
#include "platform/HiveStore.h"
#include "platform/Services.h"
#include "platform/StrictInt.h"
#include "publishing/Publisher.h"
#include "publishing/PublishingFeed.h"
#include "publishing/WatchPublishing.h"
#include "service/HistoryFileSource.h"
#include "service/HttpEndpoint.h"
#include "service/SystemdNotifier.h"
#include "service/ViewerServer.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"

#include <QHostAddress>
#include <QTimer>

#include <exception>

namespace vora {

namespace {

// While connected, this long without a received byte makes the service drop the link and
// reconnect.
constexpr auto kIdleTimeout = std::chrono::seconds(10);
constexpr auto kStatusInterval = std::chrono::seconds(5);
// The longest time stop waits for queued history seconds to be written.
constexpr auto kStopFlush = std::chrono::milliseconds(1500);

// Turns a caught exception into log text. Anything not derived from std::exception becomes
// "unknown error".
QString what(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// These names must match the strings metricsText compares against: alarm, override and schedule.
QString relaySourceName(RelaySource source) {
    switch (source) {
    case RelaySource::Alarm:
        return QStringLiteral("alarm");
    case RelaySource::Override:
        return QStringLiteral("override");
    case RelaySource::Schedule:
        break;
    }
    // Schedule, and any value outside the enum, reports as schedule.
    return QStringLiteral("schedule");
}

// Power, lifetime counters and active alarms as the metrics show them.
void watchSnapshot(const ChannelWatch& watch, ServiceSnapshot& s) {
    // A power channel without a stored name is labelled PowerN, for example Power3. Channels for
    // which powerWatts returns nothing are left out.
    const EnergySettings& energy = watch.energySettings();
    for (int n = 1; n <= kPowerChannelCount; ++n)
        if (const auto w = watch.powerWatts(n)) {
            const QString name = energy.power[n - 1].name;
            s.power.push_back({n, name.isEmpty() ? QStringLiteral("Power%1").arg(n) : name, *w});
        }
    for (const EnergyCounterId& id : watch.tracker().counters()) {
        const bool isEnergy = id.kind == EnergyCounterId::Kind::Energy;
        const EnergyCounter::Totals t = watch.lifetimeTotals(id);
        // A signed counter gives two entries, in and out. Any other counter gives one entry
        // holding its in total and no direction.
        if (watch.tracker().isSigned(id)) {
            s.counters.push_back({isEnergy, id.number, QStringLiteral("in"), t.in});
            s.counters.push_back({isEnergy, id.number, QStringLiteral("out"), t.out});
        } else {
            s.counters.push_back({isEnergy, id.number, {}, t.in});
        }
    }
    for (const ActiveAlarm& a : watch.activeAlarms())
        s.alarms.push_back({a.channel, alarmKindText(a.kind)});
}

} // namespace

Service::Service(LogSink& log, QObject* parent)
    : QObject(parent)
    , log_(log)
    , reports_(log) {
    // Started here, so uptime, the frame rate and the backoff's monotonic times all count from
    // construction.
    clock_.start();
}

Service::~Service() {
    stop();
}

std::chrono::milliseconds Service::monotonicNow() const {
    return std::chrono::milliseconds(clock_.elapsed());
}

// Returns false when the settings store or the history file cannot be opened; the reason is given
// only in the log.
bool Service::start() {
    QString notice;
    store_ = HiveStore::open(HiveStore::defaultPath(), &notice);
    if (!store_) {
        log_.error(QStringLiteral("The settings store %1 cannot be opened").arg(HiveStore::defaultPath()));
        return false;
    }
    // The shared services stay in place for as long as scope_ lives: the store, the log-backed
    // reports and the system's regional format.
    scope_ = std::make_unique<ScopedServices>(
        Services{.store = store_.get(), .reports = &reports_, .regional = RegionalFormat::fromSystem()});
    if (!notice.isEmpty())
        log_.warning(notice);
    store_->setNoticeHandler([this](const QString& text) { log_.warning(text); });
    // No first-run defaults here: they would put the factory device address over an empty
    // setting, and the service never writes the store. A missing address is reported instead.

    QStringList problems;
    // Problems in the settings are logged as warnings and do not stop the start. A missing device
    // address is reported later by connectNow.
    settings_ = readServiceSettings(problems);
    for (const QString& p : problems)
        log_.warning(p);

    model_ = new ChannelModel(this);
    link_ = new LinkController(this);
    // The names are applied from the store at start and on SIGHUP (restoreChannels): reading
    // them again for every frame, as the window does, would be most of the service's work.
    channelFeed_ = new ChannelFeed(*link_, *model_, ChannelFeed::Names::Model, this);
    seconds_ = new SecondSampleStage(*model_, this);
    outputs_ = new OutputController(this);
    // Relay commands leave as text lines over the device link.
    outputs_->setSender([this](const QByteArray& line) { link_->sendText(line); });
    // Channels and schedules are read from the store before resumeSchedule, so the schedule
    // resumes with the stored times.
    restoreChannels();
    restoreSchedules();
    // Unlike the desktop, the service resumes the schedule at start: it runs unattended, and a
    // restart must not leave a relay in the wrong state until its next edge.
    outputs_->resumeSchedule();
    // The watch is built from model_ and outputs_ and must exist before the history feed and the
    // publisher follow it.
    startWatch();

    // History: the same file the desktop uses, under XDG_DATA_HOME.
    HistoryRecorder::Options options;
    options.path = HistoryDb::defaultPath();
    // A throwing recorder constructor means the history cannot be used, and the service gives up.
    try {
        history_ = std::make_unique<HistoryRecorder>(options);
    } catch (...) {
        log_.error(QStringLiteral("The history %1 cannot be opened: %2")
                       .arg(options.path, what(std::current_exception())));
        return false;
    }
    // The feed is parented to the recorder, so it is deleted when history_ is reset in stop.
    auto* historyFeed = new HistoryFeed(*seconds_, *link_, *history_, history_.get());
    historyFeed->followWatch(*watch_, *outputs_);
    connect(history_.get(), &HistoryRecorder::problem, this, [this](const QString& m) {
        // Each problem signal adds one to the write-errors metric, even while the recorder is
        // already failing.
        ++historyErrors_;
        log_.error(QStringLiteral("History: %1").arg(m));
    });
    connect(history_.get(), &HistoryRecorder::recovered, this,
            [this] { log_.notice(QStringLiteral("History: writing works again")); });
    connect(history_.get(), &HistoryRecorder::fileSetAside, this,
            [this](const QString& m) { log_.warning(m); });
    // HTTP history reads use their own source on the same path, not the recorder.
    historySource_ = std::make_unique<HistoryFileSource>(options.path);

    publisher_ = std::make_unique<Publisher>();
    // Owned by the publisher object, just as the history feed is owned by its recorder.
    new PublishingFeed(*seconds_, *link_, *outputs_, *publisher_, publisher_.get());
    const auto logNotice = [this](const QString& text) { log_.notice(text); };
    publisher_->setCommandLog(logNotice);
    publishWatch(*watch_, *publisher_, *outputs_, logNotice);
    connect(publisher_.get(), &Publisher::statusChanged, this,
            [this](PublishStatus s, const QString& detail) {
                // Broker errors are logged as warnings and every other status change as info.
                const LogPriority p = s == PublishStatus::Error ? LogPriority::Warning : LogPriority::Info;
                log_.write(p, QStringLiteral("MQTT: %1").arg(detail));
            });
    applyPublishing();

    viewers_ = new ViewerServer(this);
    connect(viewers_, &ViewerServer::event, this, [this](const QString& text) { log_.info(text); });
    // Every byte received from the device is also handed to the viewer server.
    connect(&link_->socket(), &ClientSocket::bytesReceived, viewers_,
            [this](const QByteArray& bytes) { viewers_->deviceBytes(bytes); });
    // The viewers listen before connectNow runs, so its check of the device address against the
    // viewer port sees the real port.
    listenViewers();
    listenHttp();

    connect(link_, &LinkController::frameReceived, this, [this] {
        ++frames_;
        lastFrame_.start();
    });
    // A received byte restarts the idle timer only while it runs, which is between connecting and
    // disconnecting. A stopped timer is not started here.
    connect(&link_->socket(), &ClientSocket::bytesReceived, this, [this] {
        if (idle_->isActive())
            idle_->start();
    });
    connect(link_, &LinkController::stateChanged, this, &Service::linkStateChanged);
    retry_ = new QTimer(this);
    // Single-shot: linkStateChanged starts it again with a new delay after each disconnection.
    retry_->setSingleShot(true);
    connect(retry_, &QTimer::timeout, this, &Service::connectNow);
    idle_ = new QTimer(this);
    idle_->setSingleShot(true);
    idle_->setInterval(kIdleTimeout);
    // Disconnects a link that has been silent for kIdleTimeout. The resulting Disconnected state
    // then schedules the next attempt through the backoff.
    connect(idle_, &QTimer::timeout, this, [this] {
        if (link_->state() != LinkController::State::Connected)
            return;
        log_.warning(QStringLiteral("No byte from the device for %1 s: connecting again")
                         .arg(std::chrono::duration_cast<std::chrono::seconds>(kIdleTimeout).count()));
        link_->toggleConnection();
    });
    status_ = new QTimer(this);
    status_->setInterval(kStatusInterval);
    connect(status_, &QTimer::timeout, this, &Service::updateStatus);
    status_->start();

    // The host and port are set before the first attempt.
    applyAddress();
    connectNow();

    // Readiness is signalled only after the listeners have been opened and the first connection
    // attempt has been made.
    notifier_ = new SystemdNotifier(this);
    notifier_->ready(statusText());
    log_.notice(QStringLiteral("VORA service %1 started: settings %2, history %3")
                    .arg(QStringLiteral(VORA_VERSION), HiveStore::defaultPath(), options.path));
    return true;
}

// followAlarmHolds takes outputs_, which must already exist; the warnings from reload are logged
// one per line.
void Service::startWatch() {
    watch_ = new ChannelWatch(*model_, this);
    for (const QString& p : watch_->reload())
        log_.warning(p);
    followAlarmHolds(*watch_, *outputs_);
    // One line per rise and clear: a rise is what an owner is woken for, a clear is news.
    connect(watch_, &ChannelWatch::alarmEvent, this, [this](const AlarmEvent& e) {
        log_.write(e.rise ? LogPriority::Warning : LogPriority::Notice,
                   QStringLiteral("Alarm: %1").arg(watch_->eventText(e)));
    });
    // The reason is read from the relay's decision at the moment the signal is handled.
    connect(outputs_, &OutputController::overrideAccepted, this,
            [this](int relay, bool on, const QString& source, const QDateTime&) {
                log_.notice(QStringLiteral("Relay %1 set %2 by %3 (%4)")
                                .arg(relay)
                                .arg(on ? QStringLiteral("on") : QStringLiteral("off"), source,
                                     outputs_->decision(relay).reason));
            });
}

void Service::restoreChannels() {
    for (int n = 1; n <= kChannelCount; ++n) {
        // Each setting is tried on its own, so a failing one logs a warning naming the channel and
        // the others are still applied.
        const auto attempt = [&](auto&& body) {
            try {
                body();
            } catch (...) {
                log_.warning(QStringLiteral("Channel %1: %2").arg(n).arg(what(std::current_exception())));
            }
        };
        attempt([&] { model_->setName(n, ReadSetting(keys::Names, meterNameName(n))); });
        attempt([&] {
            const QString text = ReadSetting(keys::Units, meterUnitName(n));
            // An empty unit setting leaves the model's unit as it is. A number outside the
            // channel's unit list is ignored without a warning: 5 is dropped for a channel that
            // has three units.
            if (text.isEmpty())
                return;
            const int unit = strictToInt(text);
            if (unit >= 0 && unit < unitsOf(n).size())
                model_->setUnitIndex(n, unit);
        });
        attempt([&] {
            // Only the exact text "true" enables measuring; anything else, including an empty
            // setting, disables it.
            model_->setEnabled(n, ReadSetting(keys::EnableMeasurement, measureName(n)) ==
                                      QStringLiteral("true"));
        });
    }
}

// A failure on one relay is logged and the other relays still get their schedules. Relays are
// counted from 0 here and from 1 in the log.
void Service::restoreSchedules() {
    const auto& names = outputNames();
    for (int r = 0; r < kRelayCount; ++r) {
        try {
            const auto& n = names[r];
            // The enable flag is compared with "True" with a capital letter, unlike the channels'
            // "true".
            outputs_->setSchedule(r, {ReadSetting(keys::RelaysAndTriacs, n.timeOn),
                                      ReadSetting(keys::RelaysAndTriacs, n.timeOff),
                                      ReadSetting(keys::RelaysAndTriacs, n.dateOn),
                                      ReadSetting(keys::RelaysAndTriacs, n.dateOff),
                                      ReadSetting(keys::RelaysAndTriacs, n.enable) == QLatin1String("True")});
        } catch (...) {
            log_.warning(
                QStringLiteral("Relay %1 schedule: %2").arg(r + 1).arg(what(std::current_exception())));
        }
    }
}

void Service::applyAddress() {
    if (link_->state() == LinkController::State::Connected)
        return; // a new address takes effect at the next connection
    link_->setHost(settings_.deviceHost);
    link_->setPort(settings_.devicePort);
}

// The broker password file is read only when publishing is enabled. A read problem is logged, and
// apply still runs with whatever password came back.
void Service::applyPublishing() {
    try {
        const MqttSettings s = readMqttSettings();
        QString problem;
        const QString password = s.enabled ? readBrokerPassword(settings_.passwordFile, problem) : QString();
        if (!problem.isEmpty())
            log_.error(problem);
        publisher_->apply(s, password, storedDeviceAddress());
    } catch (...) {
        log_.error(QStringLiteral("MQTT settings: %1").arg(what(std::current_exception())));
    }
}

void Service::listenViewers() {
    // Closing first lets a reload move the listener. On failure the server stays closed and only
    // the error is logged.
    viewers_->close();
    QString error;
    if (!viewers_->listen(settings_.viewers, error)) {
        log_.error(error);
        return;
    }
    // A non-loopback address is logged at notice level together with the note that the protocol
    // has no authentication.
    const bool loopback = settings_.viewers.address.isLoopback();
    log_.write(
        loopback ? LogPriority::Info : LogPriority::Notice,
        QStringLiteral("Viewers may connect to %1 port %2 (at most %3)%4")
            .arg(settings_.viewers.address.toString())
            .arg(viewers_->port())
            .arg(settings_.viewers.maxViewers)
            .arg(loopback ? QString() : QStringLiteral("; the device protocol has no authentication")));
}

void Service::listenHttp() {
    // The old endpoint goes first, so its port is free for the new one. Here a port of 0 in the
    // settings means no HTTP at all, unlike listen, where 0 asks for any free port.
    http_.reset();
    if (settings_.httpPort == 0)
        return;
    http_ =
        std::make_unique<HttpEndpoint>([this] { return snapshot(); }, historySource_.get(), kChannelCount);
    QString error;
    // HTTP binds the same address as the viewers.
    const quint16 port = http_->listen(settings_.viewers.address, settings_.httpPort, error);
    if (port == 0) {
        log_.error(error);
        http_.reset();
        return;
    }
    log_.info(
        QStringLiteral("HTTP on %1 port %2: /metrics, /api/status, /api/history, /api/energy, /api/events")
            .arg(settings_.viewers.address.toString())
            .arg(port));
}

void Service::connectNow() {
    // Attempts only from Disconnected, so a retry that fires while connecting, or any call after
    // stop, does nothing.
    if (stopped_ || link_->state() != LinkController::State::Disconnected)
        return;
    if (settings_.deviceHost.isEmpty() || settings_.devicePort == 0) {
        log_.error(QStringLiteral("No device address: set \"Interface IP\" and \"Port\", then send SIGHUP"));
        return;
    }
    // A desktop on this machine sharing the settings may have stored the service's own viewer
    // port as its address: the service would then read its own (empty) stream for ever.
    const QHostAddress host(settings_.deviceHost);
    const bool here = settings_.deviceHost == QStringLiteral("localhost") || host.isLoopback() ||
                      (!host.isNull() && host == settings_.viewers.address);
    // A refused address logs an error and returns without arming the retry timer.
    if (here && viewers_->isListening() && settings_.devicePort == viewers_->port()) {
        log_.error(QStringLiteral("The device address %1:%2 is this service's own viewer port: set the "
                                  "device's \"Interface IP\" and \"Port\", then send SIGHUP")
                       .arg(settings_.deviceHost)
                       .arg(settings_.devicePort));
        return;
    }
    link_->toggleConnection();
}

void Service::linkStateChanged() {
    const auto state = link_->state();
    // Repeated signals for the same state are dropped, so the backoff counts one failure per
    // disconnection.
    if (static_cast<int>(state) == lastLinkState_)
        return;
    lastLinkState_ = static_cast<int>(state);
    // The viewer server is told of every real state change.
    viewers_->deviceReset();
    const QString device = QStringLiteral("%1:%2").arg(settings_.deviceHost).arg(settings_.devicePort);
    const bool open = state == LinkController::State::Connected;
    // The watch is told only when its connected flag differs, together with the wall-clock time
    // from services().
    if (watch_ && open != watch_->connected())
        watch_->setConnected(open, services().clock->now());
    if (state == LinkController::State::Connected) {
        // The backoff records the time, so a link that lasts kStableAfter brings the next delay
        // back to 1 s. The idle timer starts watching for silence.
        backoff_.connected(monotonicNow());
        idle_->start();
        log_.notice(QStringLiteral("Connected to the device at %1").arg(device));
    } else if (state == LinkController::State::Disconnected) {
        idle_->stop();
        if (!stopped_) {
            // Quick failures in a row wait 1 s, 2 s and then 4 s, doubling up to a cap of 60 s.
            // After stop no retry is armed.
            const auto delay = backoff_.nextDelay(monotonicNow());
            retry_->start(delay);
            log_.warning(QStringLiteral("Device at %1 not connected; next attempt in %2 s")
                             .arg(device)
                             .arg(static_cast<double>(delay.count()) / 1000.0));
        }
    }
    updateStatus();
}

QString Service::statusText() const {
    // The name comes from snapshot(), so a disconnected link with a pending retry reads "waiting".
    const QString link = linkName(snapshot().link);
    if (link_ && link_->state() == LinkController::State::Connected)
        return QStringLiteral("link %1, %2 frames/s").arg(link).arg(framesPerSecond_, 0, 'f', 1);
    return QStringLiteral("link %1").arg(link);
}

void Service::updateStatus() {
    const qint64 now = clock_.elapsed();
    // The rate is the frames counted since the previous update divided by the time since it: 62
    // frames in 5000 ms give 12.4 frames/s. With no time elapsed the old rate is kept, which also
    // avoids dividing by zero.
    if (now > statusAt_) {
        framesPerSecond_ =
            static_cast<double>(frames_ - framesAtStatus_) * 1000.0 / static_cast<double>(now - statusAt_);
        framesAtStatus_ = frames_;
        statusAt_ = now;
    }
    if (notifier_)
        notifier_->status(statusText());
}

// Without a link only the version and uptime are filled in, and the link keeps its default state.
ServiceSnapshot Service::snapshot() const {
    ServiceSnapshot s;
    s.version = QStringLiteral(VORA_VERSION);
    s.uptimeSeconds = static_cast<double>(clock_.elapsed()) / 1000.0;
    if (!link_)
        return s;
    switch (link_->state()) {
    case LinkController::State::Connected:
        s.link = ServiceSnapshot::Link::Connected;
        break;
    case LinkController::State::Connecting:
        s.link = ServiceSnapshot::Link::Connecting;
        break;
    default:
        // Any other state counts as disconnected, and as waiting while a retry is scheduled.
        s.link = retry_ && retry_->isActive() ? ServiceSnapshot::Link::WaitingToReconnect
                                              : ServiceSnapshot::Link::Disconnected;
    }
    s.framesReceived = frames_;
    if (lastFrame_.isValid())
        s.lastFrameAgeSeconds = static_cast<double>(lastFrame_.elapsed()) / 1000.0;
    // Only enabled channels that have received a frame are listed.
    for (const ChannelRecord& r : model_->records())
        if (r.enabled && r.frameTime.isValid())
            s.channels.push_back({r.number, r.name, unitsOf(r.number).value(r.unitIndex), r.display});
    // Only the kRelayOn character counts as on.
    for (char state : outputs_->states())
        s.relays.push_back(state == kRelayOn);
    // Decisions are numbered from 1, so relaySources[i] belongs to relay i + 1, as in the metrics
    // labels.
    for (int relay = 1; relay <= kRelayCount; ++relay)
        s.relaySources.push_back(relaySourceName(outputs_->decision(relay).source));
    if (watch_)
        watchSnapshot(*watch_, s);
    if (history_)
        s.historyQueue = history_->queuedSeconds();
    s.historyWriteErrors = historyErrors_;
    if (publisher_) {
        s.mqttEnabled = publisher_->status() != PublishStatus::Off;
        s.mqttConnected = publisher_->status() == PublishStatus::Connected;
    }
    s.viewers = viewers_ ? viewers_->viewerCount() : 0;
    return s;
}

// Ignored after stop and before start has built the link. Channels, schedules, alarms and
// publishing are reapplied on every call, while the listeners and the device link change only when
// their settings differ.
void Service::reload() {
    if (stopped_ || !link_)
        return;
    log_.notice(QStringLiteral("Reading the settings again"));
    QStringList problems;
    const ServiceSettings before = settings_;
    settings_ = readServiceSettings(problems);
    for (const QString& p : problems)
        log_.warning(p);
    restoreChannels();
    restoreSchedules();
    for (const QString& p : watch_->reload())
        log_.warning(p);
    applyPublishing();
    // The viewers reopen on a change of address, port or limit. HTTP also reopens on an address
    // change, because it binds the viewers' address.
    if (settings_.viewers.address != before.viewers.address ||
        settings_.viewers.port != before.viewers.port ||
        settings_.viewers.maxViewers != before.viewers.maxViewers)
        listenViewers();
    if (settings_.httpPort != before.httpPort || settings_.viewers.address != before.viewers.address)
        listenHttp();
    if (settings_.deviceHost != before.deviceHost || settings_.devicePort != before.devicePort) {
        if (link_->state() == LinkController::State::Connected)
            link_->toggleConnection(); // reconnects to the new address after its wait
        // applyAddress does nothing while the link still reports Connected.
        applyAddress();
    }
}

// Runs once, whether called directly or from the destructor. Before the link exists it only tells
// systemd that the service is stopping.
void Service::stop() {
    if (stopped_)
        return;
    stopped_ = true;
    if (notifier_)
        notifier_->stopping();
    if (!link_)
        return;
    log_.notice(QStringLiteral("Stopping"));
    // The timers stop first, so no retry, idle reconnect or status update starts during shutdown.
    // stopped_ also keeps linkStateChanged from arming a retry.
    retry_->stop();
    idle_->stop();
    status_->stop();
    http_.reset();
    viewers_->close();
    // Closing the link tells the history (its pending seconds are written) and the publisher.
    if (link_->state() == LinkController::State::Connected)
        link_->toggleConnection();
    // Waits at most kStopFlush (1.5 s) for the queued seconds and logs an error if the flush does
    // not finish.
    if (history_ && !history_->flush(kStopFlush))
        log_.error(QStringLiteral("History: not everything was written before stopping"));
    publisher_.reset(); // publishes "offline" and disconnects
    // The recorder goes after the flush and after the publisher, and its child HistoryFeed is
    // deleted with it.
    history_.reset();
    log_.notice(QStringLiteral("Stopped"));
}

} // namespace vora
