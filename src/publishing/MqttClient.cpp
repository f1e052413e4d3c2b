#include "publishing/MqttClient.h"

#include <QFileInfo>
#include <QMetaObject>

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace vora {

namespace {

enum PostKind { kConnected, kLost, kFailed };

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

MqttClient::MqttClient(QObject* parent)
    : QObject(parent) {
    initialiseLibrary();
}

MqttClient::~MqttClient() {
    stop();
}

QString MqttClient::configure(const MqttConnectOptions& o) {
    mosquitto_threaded_set(mosq_, true);
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, o.mqtt5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
    mosquitto_connect_v5_callback_set(mosq_, &MqttClient::onConnect);
    mosquitto_disconnect_v5_callback_set(mosq_, &MqttClient::onDisconnect);
    mosquitto_log_callback_set(mosq_, &MqttClient::onLog);
    mosquitto_publish_v5_callback_set(mosq_, &MqttClient::onPublish);
    if (!o.user.isEmpty() &&
        mosquitto_username_pw_set(mosq_, bytes(o.user).constData(),
                                  o.password.isEmpty() ? nullptr : bytes(o.password).constData()) !=
            MOSQ_ERR_SUCCESS)
        return QStringLiteral("The user name or password cannot be used.");
    if (!o.willTopic.isEmpty() &&
        mosquitto_will_set(mosq_, bytes(o.willTopic).constData(), static_cast<int>(o.willPayload.size()),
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
            mosquitto_tls_set(mosq_, ca.constData(), nullptr, cert.isEmpty() ? nullptr : cert.constData(),
                              cert.isEmpty() ? nullptr : key.constData(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            return QStringLiteral("The TLS files cannot be used: %1")
                .arg(QString::fromUtf8(mosquitto_strerror(rc)));
    }
    return {};
}

QString MqttClient::start(const MqttConnectOptions& options) {
    stop();
    const QByteArray id = bytes(options.clientId);
    mosq_ = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), true, this);
    if (!mosq_)
        return QStringLiteral("The MQTT client cannot be created: %1")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    mqtt5_ = options.mqtt5;
    const QString problem = configure(options);
    if (!problem.isEmpty()) {
        mosquitto_destroy(mosq_);
        mosq_ = nullptr;
        return problem;
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    ++session_;
    thread_ = std::thread([this, options, session = session_] { run(options, session); });
    return {};
}

void MqttClient::stop(const QString& lastTopic, const QByteArray& lastPayload) {
    if (!thread_.joinable()) {
        if (mosq_) {
            mosquitto_destroy(mosq_);
            mosq_ = nullptr;
        }
        return;
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        lastTopic_ = bytes(lastTopic);
        lastPayload_ = lastPayload;
    }
    wake_.notify_all();
    thread_.join();
    mosquitto_destroy(mosq_);
    mosq_ = nullptr;
    connected_ = false;
    ++session_; // results of the stopped session still queued are dropped
}

bool MqttClient::publish(const QString& topic, const QByteArray& payload, bool retain) {
    return publishRaw(bytes(topic), payload, retain);
}

bool MqttClient::publishRaw(const QByteArray& topic, const QByteArray& payload, bool retain) {
    if (!mosq_ || !connected_)
        return false;
    const int rc = mosquitto_publish(mosq_, nullptr, topic.constData(), static_cast<int>(payload.size()),
                                     payload.constData(), 0, retain);
    if (rc != MOSQ_ERR_SUCCESS)
        return false;
    ++published_;
    return true;
}

void MqttClient::post(std::uint64_t session, int kind, const QString& reason) {
    QMetaObject::invokeMethod(
        this,
        [this, session, kind, reason] {
            if (session != session_)
                return;
            if (kind == kConnected)
                emit connected();
            else if (kind == kLost)
                emit connectionLost(reason);
            else
                emit attemptFailed(reason);
        },
        Qt::QueuedConnection);
}

bool MqttClient::waitBeforeRetry(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, delay, [this] { return stopping_; });
    return !stopping_;
}

QString MqttClient::describeFailure(int rc) {
    std::lock_guard lock(mutex_);
    if (!refusal_.isEmpty())
        return refusal_;
    if (!lastLogError_.isEmpty()) {
        if (lastLogError_.contains(QLatin1String("certificate verify failed")))
            return QStringLiteral(
                "TLS: the broker's certificate is not trusted by the CA file (certificate verify "
                "failed).");
        if (lastLogError_.startsWith(QLatin1String("OpenSSL Error")))
            return QStringLiteral("TLS: %1").arg(lastLogError_);
    }
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (rc == MOSQ_ERR_CONN_LOST && !lastLogError_.isEmpty())
        return lastLogError_;
    return QString::fromUtf8(mosquitto_strerror(rc));
}

void MqttClient::run(MqttConnectOptions o, std::uint64_t session) {
    auto delay = o.firstRetry;
    const QByteArray host = bytes(o.host);
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                break;
            refusal_.clear();
            lastLogError_.clear();
        }
        connectedThisRound_ = false;
        int rc = mosquitto_connect_async(mosq_, host.constData(), o.port, o.keepAliveSeconds);
        if (rc == MOSQ_ERR_SUCCESS) {
            for (;;) {
                {
                    std::lock_guard lock(mutex_);
                    if (stopping_)
                        break;
                }
                rc = mosquitto_loop(mosq_, 100, 1);
                if (rc != MOSQ_ERR_SUCCESS)
                    break;
            }
        }
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                break;
        }
        const bool wasUp = connectedThisRound_;
        connected_ = false;
        post(session, wasUp ? kLost : kFailed, describeFailure(rc));
        if (!o.retry)
            break;
        if (wasUp)
            delay = o.firstRetry;
        if (!waitBeforeRetry(delay))
            break;
        if (!wasUp)
            delay = std::min(o.maxRetry, delay * 2);
    }
    if (connected_)
        sayGoodbye();
    connected_ = false;
}

void MqttClient::sayGoodbye() {
    QByteArray topic, payload;
    {
        std::lock_guard lock(mutex_);
        topic = lastTopic_;
        payload = lastPayload_;
    }
    // The last message goes with QoS 1: its acknowledgement tells that the broker has handled
    // everything sent before it, so nothing is lost when a new connection takes this one's place.
    int mid = -1;
    if (!topic.isEmpty() &&
        mosquitto_publish(mosq_, &mid, topic.constData(), static_cast<int>(payload.size()),
                          payload.constData(), 1, true) == MOSQ_ERR_SUCCESS) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
        while (acked_ != mid && std::chrono::steady_clock::now() < deadline &&
               mosquitto_loop(mosq_, 50, 1) == MOSQ_ERR_SUCCESS) {
        }
    }
    mosquitto_disconnect(mosq_);
    // Lets the DISCONNECT go out.
    for (int i = 0; i < 10 && mosquitto_loop(mosq_, 50, 1) == MOSQ_ERR_SUCCESS; ++i) {
    }
}

void MqttClient::onPublish(mosquitto*, void* self, int mid, int, const ::mqtt5__property*) {
    static_cast<MqttClient*>(self)->acked_ = mid;
}

void MqttClient::onConnect(mosquitto*, void* self, int rc, int, const ::mqtt5__property*) {
    auto* client = static_cast<MqttClient*>(self);
    if (rc == 0) {
        client->connected_ = true;
        client->connectedThisRound_ = true;
        client->post(client->session_, kConnected, {});
        return;
    }
    const char* text = client->mqtt5_ ? mosquitto_reason_string(rc) : mosquitto_connack_string(rc);
    std::lock_guard lock(client->mutex_);
    client->refusal_ = QStringLiteral("The broker refused the connection: %1").arg(QString::fromUtf8(text));
}

void MqttClient::onDisconnect(mosquitto*, void* self, int, const ::mqtt5__property*) {
    static_cast<MqttClient*>(self)->connected_ = false;
}

void MqttClient::onLog(mosquitto*, void* self, int level, const char* text) {
    if (level != MOSQ_LOG_ERR || !text)
        return;
    auto* client = static_cast<MqttClient*>(self);
    std::lock_guard lock(client->mutex_);
    if (client->lastLogError_.isEmpty())
        client->lastLogError_ = QString::fromUtf8(text);
}

} // namespace vora
