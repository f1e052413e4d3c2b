#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

struct mosquitto;
struct mqtt5__property;
struct mosquitto_message;

namespace vora {

// How to reach the broker.
struct MqttConnectOptions {
    QString host;
    int port = 1883;
    bool tls = false;
    QString caFile;
    QString clientCertificate;
    QString clientKey;
    QString user;
    QString password;
    QString clientId;
    bool mqtt5 = false;
    int keepAliveSeconds = 30;
    QString willTopic; // empty: no last will
    QByteArray willPayload;
    // Waits between attempts: doubling from the first, never above the max.
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds maxRetry{60000};
    bool retry = true;         // false: one attempt only (the connection test)
    QStringList subscriptions; // subscribed (QoS 0) at every connection
};

// One broker connection on libmosquitto. The network loop runs on a thread of its own; what it
// learns reaches the owner's thread through queued signals. Publishing may be called from the
// owner's thread at any time and fails (returns false) while not connected. Stopping never waits
// on the broker: the stopped session says goodbye on its own thread, and a new session starts
// connecting only once the one before has finished, so the broker sees them in order.
class MqttClient : public QObject {
    Q_OBJECT
    struct Session;

public:
    explicit MqttClient(QObject* parent = nullptr);
    // Waits a short, bounded time for a stopped session's goodbye (the program is ending).
    ~MqttClient() override;

    // Starts connecting (stopping any earlier connection first). Returns an error text when the
    // options cannot be used at all (an unreadable CA file, ...), else empty.
    QString start(const MqttConnectOptions& options);
    // Disconnects cleanly, first publishing `lastTopic` (retained) when given and connected.
    // Returns at once; the goodbye goes out on the session's thread.
    void stop(const QString& lastTopic = {}, const QByteArray& lastPayload = {});
    bool running() const { return session_ != nullptr; }
    // Replaces the running session's subscriptions: added filters are subscribed and dropped ones
    // unsubscribed at once while connected; a reconnection subscribes the new list.
    void setSubscriptions(const QStringList& filters);

    bool publish(const QString& topic, const QByteArray& payload, bool retain);
    // The same with the topic already in UTF-8; safe from any thread while the client runs.
    bool publishRaw(const QByteArray& topic, const QByteArray& payload, bool retain);
    std::uint64_t publishedCount() const { return published_.load(); }

    // While one is open, publications leave for the broker together when the last one closes:
    // each would otherwise wake the network loop, which on another core takes them nearly one by
    // one. For a burst of messages made at once (a second's channel states).
    class Batch {
    public:
        explicit Batch(MqttClient& client);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        std::shared_ptr<Session> session_;
    };

signals:
    void connected();
    // The connection was up and is lost; the client retries on its own.
    void connectionLost(const QString& reason);
    // An attempt failed (refused, unreachable, TLS); the client retries unless told not to.
    void attemptFailed(const QString& reason);
    // A message on a topic of the options' subscriptions; `retained` for one the broker held before
    // subscribing.
    void message(const QString& topic, const QByteArray& payload, bool retained);

private:
    static void run(std::shared_ptr<Session> s, MqttConnectOptions options, std::shared_ptr<Session> before);
    static void post(Session& s, int kind, const QString& reason);
    static QString configure(Session& s, const MqttConnectOptions& o);
    static QString describeFailure(Session& s, int rc);
    static bool waitBeforeRetry(Session& s, std::chrono::milliseconds delay);
    static void sayGoodbye(Session& s);
    // One turn of the network loop while connected: waits up to timeoutMs for the broker or a
    // wake-up, then reads, writes what is waiting and keeps the connection alive.
    static int loopConnected(Session& s, int timeoutMs);
    static void subscribeAll(Session& s);

    static void onConnect(mosquitto*, void* self, int rc, int flags, const ::mqtt5__property*);
    static void onDisconnect(mosquitto*, void* self, int rc, const ::mqtt5__property*);
    static void onPublish(mosquitto*, void* self, int mid, int rc, const ::mqtt5__property*);
    static void onMessage(mosquitto*, void* self, const ::mosquitto_message* m, const ::mqtt5__property*);
    static void onLog(mosquitto*, void* self, int level, const char* text);

    std::shared_ptr<Session> current() const;

    mutable std::mutex sessionMutex_;
    std::shared_ptr<Session> session_;  // guarded by sessionMutex_ for readers off the owner's thread
    std::shared_ptr<Session> previous_; // the last stopped session, perhaps still saying goodbye
    std::atomic<std::uint64_t> published_{0};
    std::uint64_t sessionId_ = 0; // owner's thread only
};

} // namespace vora
