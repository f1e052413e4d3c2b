#pragma once

#include "publishing/MqttSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QProcess;
struct mosquitto;
struct mosquitto_message;

namespace vora::test {

// A real mosquitto broker on a free loopback port, from a configuration file written in its own
// temporary folder; stopped by its process id.
class Broker {
public:
    struct Options {
        QString passwordUser; // non-empty: a password_file with this user, anonymous refused
        QString password;
        bool tls = false; // TLS listener with a certificate signed by caFile()
    };
    Broker();
    explicit Broker(const Options& options);
    ~Broker();

    // Before the first start: another user in the password file (anonymous refused), and an
    // acl_file for the broker.
    void addUser(const QString& name, const QString& password) { users_.emplace_back(name, password); }
    void setAclFile(const QString& path) { aclFile_ = path; }

    bool start();  // false with error() set when the broker does not come up
    void stop();   // SIGTERM to its pid, waits for it to end
    void freeze(); // SIGSTOP: connections stay open but nothing is answered
    void thaw();   // SIGCONT
    int port() const { return port_; }
    int plainPort() const { return plainPort_; } // without TLS, for subscribers
    QString dir() const { return dir_.path(); }
    QString caFile() const { return dir_.filePath(QStringLiteral("ca.crt")); }
    QString otherCaFile() const { return dir_.filePath(QStringLiteral("other-ca.crt")); }
    QString error() const { return error_; }
    // What the broker logged so far (every log type).
    QString log() const;

private:
    bool prepare();
    Options options_;
    std::vector<std::pair<QString, QString>> users_;
    QString aclFile_;
    QTemporaryDir dir_;
    int port_ = 0;
    int plainPort_ = 0;
    long long pid_ = 0;
    std::unique_ptr<QProcess> process_;
    bool prepared_ = false;
    QString error_;
};

// Runs a program to its end; true when it exits with 0.
bool runTool(const QString& program, const QStringList& args, QString* output = nullptr,
             int timeoutMs = 20000);

// A subscribing client on libmosquitto with its own network loop; resubscribes after reconnecting.
class Subscriber {
public:
    struct Message {
        QString topic;
        QByteArray payload;
        bool retained = false;
    };
    explicit Subscriber(int port, QString filter = QStringLiteral("#"), QString caFile = {},
                        const QString& user = {}, const QString& password = {});
    ~Subscriber();
    bool connected() const;

    std::vector<Message> messages() const;
    std::vector<Message> on(const QString& topic) const;
    // Waits (processing events) until `done` holds for the received messages; false on timeout.
    bool waitFor(const std::function<bool(const std::vector<Message>&)>& done, int timeoutMs = 5000) const;
    bool waitForPayload(const QString& topic, const QByteArray& payload, int timeoutMs = 5000) const;
    void clear();

private:
    static void onConnect(mosquitto*, void*, int);
    static void onMessage(mosquitto*, void*, const ::mosquitto_message*);
    mosquitto* mosq_ = nullptr;
    QByteArray filter_;
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
    bool subscribed_ = false;
};

// Publishing switched on to a broker on 127.0.0.1 at `port`, under `baseTopic` (empty: the default).
inline MqttSettings brokerSettings(int port, const QString& baseTopic = {}) {
    MqttSettings s;
    s.enabled = true;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.baseTopic = baseTopic;
    return s;
}

} // namespace vora::test
