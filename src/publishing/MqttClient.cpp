#include "publishing/MqttClient.h"

#include <QFileInfo>
#include <QMetaObject>

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vora {

namespace {

enum PostKind { kConnected, kLost, kFailed };

// How long the network loop sleeps when neither the broker nor a publication wakes it: long,
// since every wake-up costs CPU around the clock; the keep-alive (tens of seconds) and stopping
// (which hands over a message, or else waits this long) bear it.
constexpr int kLoopWaitMs = 1000;

void initialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QByteArray bytes(const QString& s) {
    return s.toUtf8();
}

// A file the TLS setup needs, or the reason it cannot be used.
QString unreadable(const QString& what, const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("The %1 \"%2\" does not exist.").arg(what, path);
    if (!info.isFile() || !info.isReadable())
        return QStringLiteral("The %1 \"%2\" cannot be read.").arg(what, path);
    return {};
}

} // namespace

struct MqttClient::Session {
    mosquitto* mosq = nullptr;
    std::uint64_t id = 0;
    bool mqtt5 = false;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    bool stopping = false;       // guarded by mutex
    bool finished = false;       // guarded by mutex: the thread has said goodbye and ended
    MqttClient* owner = nullptr; // guarded by mutex: cleared when the client lets go
    QString refusal;             // guarded by mutex: the broker's refusal of this attempt
    QString lastLogError;        // guarded by mutex
    QByteArray lastTopic;        // guarded by mutex: published before disconnecting
    QByteArray lastPayload;      // guarded by mutex
    int goodbyeMid = -1;         // guarded by mutex: the last message, once handed to the library
    QList<QByteArray> filters;   // guarded by mutex: subscribed at every connection
    std::atomic<int> acked{-1};
    std::atomic<bool> connected{false};
    std::atomic<bool> connectedThisRound{false};
    // Wakes the network loop once for everything handed over until it looks: libmosquitto's own
    // wake-up costs one turn of its loop for every message.
    int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::atomic<bool> wakePending{false};
    std::atomic<int> openBatches{0}; // publications meanwhile wake the loop when the last closes

    ~Session() {
        if (mosq)
            mosquitto_destroy(mosq);
        if (wakeFd >= 0)
            close(wakeFd);
    }

    // Called after handing libmosquitto something to send (or after asking the session to stop).
    void wakeLoop() {
        if (wakeFd < 0 || wakePending.exchange(true))
            return;
        const std::uint64_t one = 1;
        (void)!write(wakeFd, &one, sizeof one);
    }
};

MqttClient::MqttClient(QObject* parent)
    : QObject(parent) {
    initialiseLibrary();
}

MqttClient::~MqttClient() {
    stop();
    if (previous_) {
        // Gives the goodbye a moment so that the broker hears it before the program ends.
        std::unique_lock lock(previous_->mutex);
        previous_->done.wait_for(lock, std::chrono::seconds(3), [this] { return previous_->finished; });
    }
}

std::shared_ptr<MqttClient::Session> MqttClient::current() const {
    std::lock_guard lock(sessionMutex_);
    return session_;
}

QString MqttClient::configure(Session& s, const MqttConnectOptions& o) {
    mosquitto* mosq = s.mosq;
    mosquitto_threaded_set(mosq, true);
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, o.mqtt5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
    mosquitto_connect_v5_callback_set(mosq, &MqttClient::onConnect);
    mosquitto_disconnect_v5_callback_set(mosq, &MqttClient::onDisconnect);
    mosquitto_log_callback_set(mosq, &MqttClient::onLog);
    mosquitto_publish_v5_callback_set(mosq, &MqttClient::onPublish);
    mosquitto_message_v5_callback_set(mosq, &MqttClient::onMessage);
    if (!o.user.isEmpty() &&
        mosquitto_username_pw_set(mosq, bytes(o.user).constData(),
                                  o.password.isEmpty() ? nullptr : bytes(o.password).constData()) !=
            MOSQ_ERR_SUCCESS)
        return QStringLiteral("The user name or password cannot be used.");
    if (!o.willTopic.isEmpty() &&
        mosquitto_will_set(mosq, bytes(o.willTopic).constData(), static_cast<int>(o.willPayload.size()),
                           o.willPayload.constData(), 1, true) != MOSQ_ERR_SUCCESS)
        return QStringLiteral("The availability topic cannot carry a last will.");
    if (o.tls) {
        QString problem = unreadable(QStringLiteral("CA file"), o.caFile);
        if (problem.isEmpty() && !o.clientCertificate.isEmpty()) {
            problem = unreadable(QStringLiteral("client certificate"), o.clientCertificate);
            if (problem.isEmpty())
                problem = unreadable(QStringLiteral("client key"), o.clientKey);
        }
        if (!problem.isEmpty())
            return problem;
        const QByteArray ca = bytes(o.caFile), cert = bytes(o.clientCertificate), key = bytes(o.clientKey);
        const int rc =
            mosquitto_tls_set(mosq, ca.constData(), nullptr, cert.isEmpty() ? nullptr : cert.constData(),
                              cert.isEmpty() ? nullptr : key.constData(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            return QStringLiteral("The TLS files cannot be used: %1")
                .arg(QString::fromUtf8(mosquitto_strerror(rc)));
    }
    return {};
}

QString MqttClient::start(const MqttConnectOptions& options) {
    stop();
    auto s = std::make_shared<Session>();
    const QByteArray id = bytes(options.clientId);
    s->mosq = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), true, s.get());
    if (!s->mosq)
        return QStringLiteral("The MQTT client cannot be created: %1")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    s->mqtt5 = options.mqtt5;
    const QString problem = configure(*s, options);
    if (!problem.isEmpty())
        return problem;
    for (const QString& t : options.subscriptions)
        s->filters.push_back(bytes(t));
    s->id = ++sessionId_;
    s->owner = this;
    {
        std::lock_guard lock(sessionMutex_);
        session_ = s;
    }
    std::thread(&MqttClient::run, s, options, previous_).detach();
    return {};
}

void MqttClient::stop(const QString& lastTopic, const QByteArray& lastPayload) {
    const std::shared_ptr<Session> s = current();
    if (!s)
        return;
    // Handing the last message over here (before the session learns that it stops) also wakes
    // the network loop, which otherwise sleeps until the broker has something to say or
    // kLoopWaitMs pass.
    const QByteArray topic = bytes(lastTopic);
    int mid = -1;
    if (s->connected && !topic.isEmpty() &&
        mosquitto_publish(s->mosq, &mid, topic.constData(), static_cast<int>(lastPayload.size()),
                          lastPayload.constData(), 1, true) != MOSQ_ERR_SUCCESS)
        mid = -1;
    {
        std::lock_guard lock(s->mutex);
        s->stopping = true;
        s->owner = nullptr; // what the stopped session still learns is dropped
        s->lastTopic = topic;
        s->lastPayload = lastPayload;
        s->goodbyeMid = mid;
    }
    s->wake.notify_all();
    s->wakeLoop();
    {
        std::lock_guard lock(sessionMutex_);
        session_.reset();
    }
    previous_ = s;
    ++sessionId_; // results of the stopped session still queued are dropped
}

void MqttClient::setSubscriptions(const QStringList& filters) {
    const std::shared_ptr<Session> s = current();
    if (!s)
        return;
    QList<QByteArray> next;
    for (const QString& f : filters)
        next.push_back(bytes(f));
    QList<QByteArray> before;
    {
        std::lock_guard lock(s->mutex);
        before = s->filters;
        s->filters = next;
    }
    // A connection made meanwhile subscribed either list; subscribing twice is harmless.
    if (!s->connected)
        return;
    for (const QByteArray& f : before)
        if (!next.contains(f))
            mosquitto_unsubscribe(s->mosq, nullptr, f.constData());
    for (const QByteArray& f : next)
        if (!before.contains(f))
            mosquitto_subscribe(s->mosq, nullptr, f.constData(), 0);
    s->wakeLoop();
}

bool MqttClient::publish(const QString& topic, const QByteArray& payload, bool retain) {
    return publishRaw(bytes(topic), payload, retain);
}

bool MqttClient::publishRaw(const QByteArray& topic, const QByteArray& payload, bool retain) {
    const std::shared_ptr<Session> s = current();
    if (!s || !s->connected)
        return false;
    const int rc = mosquitto_publish(s->mosq, nullptr, topic.constData(), static_cast<int>(payload.size()),
                                     payload.constData(), 0, retain);
    if (rc != MOSQ_ERR_SUCCESS)
        return false;
    if (s->openBatches.load() == 0)
        s->wakeLoop();
    ++published_;
    return true;
}

MqttClient::Batch::Batch(MqttClient& client)
    : session_(client.current()) {
    if (session_)
        ++session_->openBatches;
}

MqttClient::Batch::~Batch() {
    if (session_ && --session_->openBatches == 0)
        session_->wakeLoop();
}

void MqttClient::subscribeAll(Session& s) {
    QList<QByteArray> filters;
    {
        std::lock_guard lock(s.mutex);
        filters = s.filters;
    }
    for (const QByteArray& f : filters)
        mosquitto_subscribe(s.mosq, nullptr, f.constData(), 0);
}

void MqttClient::post(Session& s, int kind, const QString& reason) {
    std::lock_guard lock(s.mutex);
    MqttClient* owner = s.owner;
    if (!owner)
        return;
    QMetaObject::invokeMethod(
        owner,
        [owner, id = s.id, kind, reason] {
            if (id != owner->sessionId_)
                return;
            if (kind == kConnected)
                emit owner->connected();
            else if (kind == kLost)
                emit owner->connectionLost(reason);
            else
                emit owner->attemptFailed(reason);
        },
        Qt::QueuedConnection);
}

bool MqttClient::waitBeforeRetry(Session& s, std::chrono::milliseconds delay) {
    std::unique_lock lock(s.mutex);
    s.wake.wait_for(lock, delay, [&s] { return s.stopping; });
    return !s.stopping;
}

QString MqttClient::describeFailure(Session& s, int rc) {
    std::lock_guard lock(s.mutex);
    if (!s.refusal.isEmpty())
        return s.refusal;
    if (!s.lastLogError.isEmpty()) {
        if (s.lastLogError.contains(QLatin1String("certificate verify failed")))
            return QStringLiteral(
                "TLS: the broker's certificate is not trusted by the CA file (certificate verify "
                "failed).");
        if (s.lastLogError.startsWith(QLatin1String("OpenSSL Error")))
            return QStringLiteral("TLS: %1").arg(s.lastLogError);
    }
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (rc == MOSQ_ERR_CONN_LOST && !s.lastLogError.isEmpty())
        return s.lastLogError;
    return QString::fromUtf8(mosquitto_strerror(rc));
}

void MqttClient::run(std::shared_ptr<Session> s, MqttConnectOptions o, std::shared_ptr<Session> before) {
    if (before) {
        // The session before says goodbye first: its "offline" must not follow this one's "online".
        std::unique_lock lock(before->mutex);
        before->done.wait(lock, [&before] { return before->finished; });
    }
    before.reset();
    auto stopping = [&s] {
        std::lock_guard lock(s->mutex);
        return s->stopping;
    };
    auto delay = o.firstRetry;
    const QByteArray host = bytes(o.host);
    for (;;) {
        {
            std::lock_guard lock(s->mutex);
            if (s->stopping)
                break;
            s->refusal.clear();
            s->lastLogError.clear();
        }
        s->connectedThisRound = false;
        int rc = mosquitto_connect_async(s->mosq, host.constData(), o.port, o.keepAliveSeconds);
        if (rc == MOSQ_ERR_SUCCESS) {
            while (!stopping()) {
                // Connecting (the TLS handshake included) takes libmosquitto's own loop; once
                // connected, the loop that wakes once for a batch of messages (when the system
                // gave it its wake-up).
                rc = s->connected && s->wakeFd >= 0 ? loopConnected(*s, kLoopWaitMs)
                                                    : mosquitto_loop(s->mosq, kLoopWaitMs, 1);
                if (rc != MOSQ_ERR_SUCCESS)
                    break;
            }
        }
        if (stopping())
            break;
        const bool wasUp = s->connectedThisRound;
        s->connected = false;
        post(*s, wasUp ? kLost : kFailed, describeFailure(*s, rc));
        if (!o.retry)
            break;
        if (wasUp)
            delay = o.firstRetry;
        if (!waitBeforeRetry(*s, delay))
            break;
        if (!wasUp)
            delay = std::min(o.maxRetry, delay * 2);
    }
    if (s->connected)
        sayGoodbye(*s);
    s->connected = false;
    {
        std::lock_guard lock(s->mutex);
        s->finished = true;
    }
    s->done.notify_all();
}

int MqttClient::loopConnected(Session& s, int timeoutMs) {
    const int socket = mosquitto_socket(s.mosq);
    if (socket < 0)
        return MOSQ_ERR_NO_CONN;
    pollfd watched[2] = {
        {socket, static_cast<short>(POLLIN | (mosquitto_want_write(s.mosq) ? POLLOUT : 0)), 0},
        {s.wakeFd, POLLIN, 0}};
    if (poll(watched, 2, timeoutMs) < 0)
        return errno == EINTR ? MOSQ_ERR_SUCCESS : MOSQ_ERR_ERRNO;
    if (watched[1].revents != 0) {
        std::uint64_t count = 0;
        (void)!read(s.wakeFd, &count, sizeof count);
        // Whatever is handed over from here on wakes the loop again; what was handed over
        // before is written below.
        s.wakePending = false;
    }
    // A step's result, or "no connection" when the library closed it on the way.
    const auto outcome = [&s](int rc) {
        return rc != MOSQ_ERR_SUCCESS         ? rc
               : mosquitto_socket(s.mosq) < 0 ? MOSQ_ERR_NO_CONN
                                              : MOSQ_ERR_SUCCESS;
    };
    // Read only when the broker sent something or the connection broke: a socket that is merely
    // writable has nothing to read.
    if ((watched[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0)
        if (const int rc = outcome(mosquitto_loop_read(s.mosq, 1)); rc != MOSQ_ERR_SUCCESS)
            return rc;
    if (mosquitto_want_write(s.mosq))
        if (const int rc = outcome(mosquitto_loop_write(s.mosq, 1)); rc != MOSQ_ERR_SUCCESS)
            return rc;
    return mosquitto_loop_misc(s.mosq);
}

void MqttClient::sayGoodbye(Session& s) {
    QByteArray topic, payload;
    int mid = -1;
    {
        std::lock_guard lock(s.mutex);
        topic = s.lastTopic;
        payload = s.lastPayload;
        mid = s.goodbyeMid;
    }
    // The last message goes with QoS 1: its acknowledgement tells that the broker has handled
    // everything sent before it, so nothing is lost when a new connection takes this one's place.
    // `stop` has usually handed it over already.
    if (!topic.isEmpty() &&
        (mid >= 0 || mosquitto_publish(s.mosq, &mid, topic.constData(), static_cast<int>(payload.size()),
                                       payload.constData(), 1, true) == MOSQ_ERR_SUCCESS)) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
        while (s.acked != mid && std::chrono::steady_clock::now() < deadline &&
               mosquitto_loop(s.mosq, 50, 1) == MOSQ_ERR_SUCCESS) {
        }
    }
    mosquitto_disconnect(s.mosq);
    // Lets the DISCONNECT go out.
    for (int i = 0; i < 10 && mosquitto_loop(s.mosq, 50, 1) == MOSQ_ERR_SUCCESS; ++i) {
    }
}

void MqttClient::onPublish(mosquitto*, void* self, int mid, int, const ::mqtt5__property*) {
    static_cast<Session*>(self)->acked = mid;
}

void MqttClient::onConnect(mosquitto*, void* self, int rc, int, const ::mqtt5__property*) {
    auto* s = static_cast<Session*>(self);
    if (rc == 0) {
        s->connected = true;
        subscribeAll(*s);
        s->connectedThisRound = true;
        post(*s, kConnected, {});
        return;
    }
    const char* text = s->mqtt5 ? mosquitto_reason_string(rc) : mosquitto_connack_string(rc);
    std::lock_guard lock(s->mutex);
    s->refusal = QStringLiteral("The broker refused the connection: %1").arg(QString::fromUtf8(text));
}

void MqttClient::onDisconnect(mosquitto*, void* self, int, const ::mqtt5__property*) {
    static_cast<Session*>(self)->connected = false;
}

void MqttClient::onMessage(mosquitto*, void* self, const ::mosquitto_message* m, const ::mqtt5__property*) {
    auto* s = static_cast<Session*>(self);
    if (!m || !m->topic)
        return;
    const QString topic = QString::fromUtf8(m->topic);
    const QByteArray payload(static_cast<const char*>(m->payload), m->payloadlen);
    const bool retained = m->retain;
    std::lock_guard lock(s->mutex);
    MqttClient* owner = s->owner;
    if (!owner)
        return;
    QMetaObject::invokeMethod(
        owner,
        [owner, id = s->id, topic, payload, retained] {
            if (id == owner->sessionId_)
                emit owner->message(topic, payload, retained);
        },
        Qt::QueuedConnection);
}

void MqttClient::onLog(mosquitto*, void* self, int level, const char* text) {
    if (level != MOSQ_LOG_ERR || !text)
        return;
    auto* s = static_cast<Session*>(self);
    std::lock_guard lock(s->mutex);
    if (s->lastLogError.isEmpty())
        s->lastLogError = QString::fromUtf8(text);
}

} // namespace vora
