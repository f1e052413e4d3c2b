/*
 * Runs a real mosquitto broker and libmosquitto subscribers for the publishing tests.
 * Broker::prepare picks free loopback ports, and it writes a password file, optional TLS
 * certificates made with openssl, and mosquitto.conf into the broker's temporary folder; it does
 * this once, so a later start after stop reuses the same ports. start launches the process and
 * polls until both listeners accept. freeze, thaw and stop act through the stored pid. A
 * Subscriber runs its network loop on a thread of its own; its callbacks fill a mutex-guarded
 * message list, which waitFor polls while processing Qt events.
 */
#include "publishing/Broker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <mosquitto.h>

#include <csignal>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vora::test {

namespace {

// Listening on port 0 lets the system choose a free port; the server closes when it goes out of
// scope, leaving that number free for mosquitto.
int freePort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// True once a TCP connection succeeds within 200 ms.
bool accepting(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return socket.waitForConnected(200);
}

bool writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    // True only when the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// A CA and, when serverName is given, a server certificate for 127.0.0.1 signed by it.
bool makeCa(const QString& dir, const QString& name) {
    // Makes a self-signed EC P-256 certificate, valid for 2 days, and its unencrypted key as
    // <name>.crt and <name>.key in dir.
    return runTool(QStringLiteral("openssl"),
                   {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-days", "2", "-subj", "/CN=VORA test " + name, "-keyout", dir + "/" + name + ".key",
                    "-out", dir + "/" + name + ".crt"});
}

} // namespace

// Output is captured even when the tool fails or times out, so callers can put it in error_.
bool runTool(const QString& program, const QStringList& args, QString* output, int timeoutMs) {
    QProcess p;
    // stderr is merged into stdout, so the captured text holds the tool's error messages in the
    // order they were printed.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(5000))
        return false;
    // Closing stdin gives EOF to a tool that would otherwise wait for input.
    p.closeWriteChannel();
    const bool finished = p.waitForFinished(timeoutMs);
    if (output)
        *output = QString::fromUtf8(p.readAll());
    // A crash, a timeout or a non-zero exit code all count as failure.
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

Broker::Broker()
    : Broker(Options{}) {}

Broker::Broker(const Options& options)
    : options_(options) {}

Broker::~Broker() {
    stop();
}

// Runs once per Broker, through start(); prepared_ makes a restart reuse these ports and files, so
// clients can reconnect to the same port numbers.
bool Broker::prepare() {
    port_ = freePort();
    // With TLS the broker gets a second, plain listener that subscribers use without certificates;
    // without TLS both numbers are one port.
    plainPort_ = options_.tls ? freePort() : port_;
    const QString d = dir_.path();
    // Run as root, mosquitto would switch to its own user, which cannot read this folder.
    const passwd* me = ::getpwuid(::getuid());
    // The user line names the current account, or root when the lookup fails.
    QByteArray conf = "user " + QByteArray(me ? me->pw_name : "root") +
                      "\npersistence false\nlog_dest file " + d.toUtf8() + "/broker.log\nlog_type all\n";
    conf += "listener " + QByteArray::number(plainPort_) + " 127.0.0.1\n";
    auto users = users_;
    // The Options user goes first, ahead of any added with addUser.
    if (!options_.passwordUser.isEmpty())
        users.insert(users.begin(), {options_.passwordUser, options_.password});
    if (users.empty()) {
        conf += "allow_anonymous true\n";
    } else {
        const QString file = d + QStringLiteral("/passwords");
        for (std::size_t i = 0; i < users.size(); ++i) {
            QStringList args{"-b", file, users[i].first, users[i].second};
            // Only the first call creates the password file with -c; later calls add to it. -b
            // takes the password from the command line.
            if (i == 0)
                args.prepend("-c");
            if (!runTool(QStringLiteral("mosquitto_passwd"), args)) {
                error_ = QStringLiteral("mosquitto_passwd failed");
                return false;
            }
        }
        conf += "allow_anonymous false\npassword_file " + file.toUtf8() + "\n";
    }
    if (!aclFile_.isEmpty())
        conf += "acl_file " + aclFile_.toUtf8() + "\n";
    if (options_.tls) {
        QString out;
        const QString ext = d + QStringLiteral("/san.ext");
        writeFile(ext, "subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:127.0.0.1\n");
        // Both CAs are made, but only "ca" signs the server certificate; other-ca.crt exists for
        // tests that expect the trust check to fail.
        if (!makeCa(d, QStringLiteral("ca")) || !makeCa(d, QStringLiteral("other-ca")) ||
            !runTool(QStringLiteral("openssl"),
                     {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
                      "/CN=127.0.0.1", "-keyout", d + "/server.key", "-out", d + "/server.csr"}) ||
            !runTool(QStringLiteral("openssl"),
                     {"x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.crt", "-CAkey", d + "/ca.key",
                      "-CAcreateserial", "-days", "2", "-extfile", ext, "-out", d + "/server.crt"},
                     &out)) {
            // Only the final signing step captures output, so a failure earlier in the chain shows
            // just this prefix.
            error_ = QStringLiteral("openssl failed: ") + out;
            return false;
        }
        // The TLS listener takes port_, which is the port clients are pointed at.
        conf += "listener " + QByteArray::number(port_) + " 127.0.0.1\n";
        conf += "cafile " + (d + "/ca.crt").toUtf8() + "\ncertfile " + (d + "/server.crt").toUtf8() +
                "\nkeyfile " + (d + "/server.key").toUtf8() + "\n";
    }
    if (!writeFile(d + QStringLiteral("/mosquitto.conf"), conf)) {
        error_ = QStringLiteral("cannot write the broker configuration");
        return false;
    }
    prepared_ = true;
    return true;
}

// Returns false with error_ set when preparation fails, the process does not start, or the
// listeners do not come up within 5 s.
bool Broker::start() {
    if (!prepared_ && !prepare())
        return false;
    // A new QProcess on each start; the previous one, already stopped, is released here.
    process_ = std::make_unique<QProcess>();
    process_->setProgram(QStringLiteral("mosquitto"));
    process_->setArguments({"-c", dir_.filePath(QStringLiteral("mosquitto.conf"))});
    process_->setWorkingDirectory(dir_.path());
    process_->setStandardOutputFile(dir_.filePath(QStringLiteral("broker.out")));
    // Both output streams go to broker.out, stderr appended after stdout.
    process_->setStandardErrorFile(dir_.filePath(QStringLiteral("broker.out")), QIODevice::Append);
    // A test killed midway takes its broker with it.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_->start();
    if (!process_->waitForStarted(5000)) {
        error_ = QStringLiteral("mosquitto cannot be started");
        return false;
    }
    const qint64 pid = process_->processId();
    // pid_ is set only once the process has started, so freeze, thaw and stop stay inert after a
    // failed launch.
    pid_ = pid;
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        // Both listeners must accept; with TLS that means two ports, polled every 20 ms until the
        // deadline.
        if (accepting(port_) && accepting(plainPort_))
            return true;
        QThread::msleep(20);
    }
    QFile log(dir_.filePath(QStringLiteral("broker.log")));
    log.open(QIODevice::ReadOnly);
    // The broker's own log explains why it did not come up; the process is stopped before
    // returning.
    error_ = QStringLiteral("mosquitto did not come up: ") + QString::fromUtf8(log.readAll());
    stop();
    return false;
}

QString Broker::log() const {
    QFile f(dir_.filePath(QStringLiteral("broker.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// SIGSTOP keeps the sockets open while the broker answers nothing, until thaw.
void Broker::freeze() {
    if (pid_ > 0)
        ::kill(static_cast<pid_t>(pid_), SIGSTOP);
}

void Broker::thaw() {
    if (pid_ > 0)
        ::kill(static_cast<pid_t>(pid_), SIGCONT);
}

// Does nothing before a successful start or after an earlier stop; the destructor relies on this.
void Broker::stop() {
    if (pid_ <= 0)
        return;
    thaw(); // a frozen broker would not act on the termination
    ::kill(static_cast<pid_t>(pid_), SIGTERM);
    // After 5 s without exit the broker is killed, then given up to 1 s more to be reaped.
    if (!process_->waitForFinished(5000))
        ::kill(static_cast<pid_t>(pid_), SIGKILL);
    process_->waitForFinished(1000);
    // Clearing the pid makes a repeated stop a no-op and lets start run again.
    pid_ = 0;
}

// Blocks for up to 5 s, until the subscription has been requested, before the constructor returns.
Subscriber::Subscriber(int port, QString filter, QString caFile, const QString& user, const QString& password)
    : filter_(filter.toUtf8()) {
    mosquitto_lib_init();
    // Clean session with this object as the callback user data, which the static callbacks cast
    // back.
    mosq_ = mosquitto_new(nullptr, true, this);
    if (!user.isEmpty())
        mosquitto_username_pw_set(mosq_, user.toUtf8().constData(), password.toUtf8().constData());
    mosquitto_connect_callback_set(mosq_, &Subscriber::onConnect);
    mosquitto_message_callback_set(mosq_, &Subscriber::onMessage);
    // A fixed 1 s reconnect delay, so after a broker restart the client is back within about a
    // second.
    mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
    if (!caFile.isEmpty())
        mosquitto_tls_set(mosq_, caFile.toUtf8().constData(), nullptr, nullptr, nullptr, nullptr);
    // The connection is made by the loop thread started next; the keepalive is 30 s.
    mosquitto_connect_async(mosq_, "127.0.0.1", port, 30);
    mosquitto_loop_start(mosq_);
    waitFor([this](const auto&) { return connected(); });
}

Subscriber::~Subscriber() {
    // Disconnect first, so loop_stop without force can wait for the thread to end before destroy.
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, false);
    mosquitto_destroy(mosq_);
}

// Runs on the loop thread after every connection; a refused one (rc != 0) leaves subscribed_ as it
// is.
void Subscriber::onConnect(mosquitto* m, void* self, int rc) {
    auto* s = static_cast<Subscriber*>(self);
    if (rc != 0)
        return;
    // Subscribes again on each reconnection, with QoS 1. subscribed_ is set once the request is
    // sent, with no wait for the broker's acknowledgement.
    mosquitto_subscribe(m, nullptr, s->filter_.constData(), 1);
    std::lock_guard lock(s->mutex_);
    s->subscribed_ = true;
}

// Runs on the loop thread; payload and topic are copied because libmosquitto owns the message only
// for the duration of the callback.
void Subscriber::onMessage(mosquitto*, void* self, const mosquitto_message* msg) {
    auto* s = static_cast<Subscriber*>(self);
    std::lock_guard lock(s->mutex_);
    s->messages_.push_back({QString::fromUtf8(msg->topic),
                            QByteArray(static_cast<const char*>(msg->payload), msg->payloadlen),
                            msg->retain});
}

bool Subscriber::connected() const {
    std::lock_guard lock(mutex_);
    return subscribed_;
}

// Returns a copy taken under the lock, so callers can iterate without holding it.
std::vector<Subscriber::Message> Subscriber::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

// Exact topic match only, in arrival order.
std::vector<Subscriber::Message> Subscriber::on(const QString& topic) const {
    std::vector<Message> out;
    for (const Message& m : messages())
        if (m.topic == topic)
            out.push_back(m);
    return out;
}

// done is checked before the deadline, so it is evaluated at least once even with a zero timeout.
// Processing Qt events between checks lets code on this thread, such as a publisher, make progress
// while the test waits.
bool Subscriber::waitFor(const std::function<bool(const std::vector<Message>&)>& done, int timeoutMs) const {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (done(messages()))
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// Any received message counts, not only the latest on that topic.
bool Subscriber::waitForPayload(const QString& topic, const QByteArray& payload, int timeoutMs) const {
    return waitFor(
        [&](const std::vector<Message>& all) {
            for (const Message& m : all)
                if (m.topic == topic && m.payload == payload)
                    return true;
            return false;
        },
        timeoutMs);
}

// Later waits then see only messages that arrive after this call.
void Subscriber::clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
}

} // namespace vora::test
