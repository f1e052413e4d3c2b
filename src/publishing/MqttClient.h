#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

struct mosquitto;
struct mqtt5__property;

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
    bool retry = true; // false: one attempt only (the connection test)
};

// One broker connection on libmosquitto. The network loop runs on a thread of its own; what it
// learns reaches the owner's thread through queued signals. Publishing may be called from the
// owner's thread at any time and fails (returns false) while not connected.
class MqttClient : public QObject {
    Q_OBJECT
public:
    explicit MqttClient(QObject* parent = nullptr);
    ~MqttClient() override;

    // Starts connecting (stopping any earlier connection first). Returns an error text when the
    // options cannot be used at all (an unreadable CA file, ...), else empty.
    QString start(const MqttConnectOptions& options);
    // Disconnects cleanly, first publishing `lastTopic` (retained) when given and connected.
    void stop(const QString& lastTopic = {}, const QByteArray& lastPayload = {});
    bool running() const { return thread_.joinable(); }

    bool publish(const QString& topic, const QByteArray& payload, bool retain);
    // The same with the topic already in UTF-8; safe from any thread while the client runs.
    bool publishRaw(const QByteArray& topic, const QByteArray& payload, bool retain);
    std::uint64_t publishedCount() const { return published_.load(); }

signals:
    void connected();
    // The connection was up and is lost; the client retries on its own.
    void connectionLost(const QString& reason);
    // An attempt failed (refused, unreachable, TLS); the client retries unless told not to.
    void attemptFailed(const QString& reason);

private:
    void run(MqttConnectOptions options, std::uint64_t session);
    void post(std::uint64_t session, int kind, const QString& reason);
    QString configure(const MqttConnectOptions& o);
    QString describeFailure(int rc);
    bool waitBeforeRetry(std::chrono::milliseconds delay);
    void sayGoodbye();

    static void onConnect(mosquitto*, void* self, int rc, int flags, const ::mqtt5__property*);
    static void onDisconnect(mosquitto*, void* self, int rc, const ::mqtt5__property*);
    static void onPublish(mosquitto*, void* self, int mid, int rc, const ::mqtt5__property*);
    static void onLog(mosquitto*, void* self, int level, const char* text);

    mosquitto* mosq_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;  // guarded by mutex_
    QString refusal_;        // guarded by mutex_: the broker's refusal of this attempt
    QString lastLogError_;   // guarded by mutex_
    QByteArray lastTopic_;   // guarded by mutex_: published before disconnecting
    QByteArray lastPayload_; // guarded by mutex_
    std::atomic<int> acked_{-1};
    bool mqtt5_ = false;
    std::atomic<bool> connected_{false};
    std::atomic<bool> connectedThisRound_{false};
    std::atomic<std::uint64_t> published_{0};
    std::uint64_t session_ = 0;
};

} // namespace vora
