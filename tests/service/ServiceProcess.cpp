/*
 * Implements helpers that run built programs as child processes for service tests. Child wraps a
 * QProcess with merged output that keeps building up, can wait on output text or exit, and kills a
 * process still running when it is destroyed. Simulator starts the device simulator on a
 * system-chosen port and reads the actual port from its "listening on" line. builtProgram resolves
 * paths under VORA_BINARY_DIR, and freePort asks the system for an unused local port.
 */
#include "ServiceProcess.h"

#include <QDir>
#include <QTcpServer>
#include <QTest>

#include <csignal>

namespace vora::test {

Child::~Child() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(process_->processId()), SIGKILL);
        process_->waitForFinished(5000);
    }
}

bool Child::start(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    // An empty environment means "inherit", so callers that pass nothing get the test's own
    // environment.
    process_->setProcessEnvironment(env.isEmpty() ? QProcessEnvironment::systemEnvironment() : env);
    process_->start(program, args);
    return process_->waitForStarted(10000);
}

qint64 Child::pid() const {
    return process_ ? process_->processId() : 0;
}

QByteArray Child::output() {
    // readAll consumes what it returns, so output is kept in output_ and each call returns
    // everything printed so far.
    if (process_)
        output_ += process_->readAll();
    return output_;
}

bool Child::waitForOutput(const QByteArray& text, int timeoutMs) {
    return QTest::qWaitFor([&] { return output().contains(text); }, timeoutMs);
}

bool Child::waitForExit(int timeoutMs) {
    // waitForExit, signal, exitCode and exitStatus use process_ directly, so start() must have
    // been called first.
    return QTest::qWaitFor([&] { return process_->state() == QProcess::NotRunning; }, timeoutMs);
}

void Child::signal(int sig) {
    ::kill(static_cast<pid_t>(process_->processId()), sig);
}

int Child::exitCode() const {
    return process_->exitCode();
}

QProcess::ExitStatus Child::exitStatus() const {
    return process_->exitStatus();
}

QString builtProgram(const QString& relative) {
    return QDir(qEnvironmentVariable("VORA_BINARY_DIR")).filePath(relative);
}

quint16 freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

bool Simulator::start(int intervalMs) {
    if (!child_.start(builtProgram(QStringLiteral("tools/device-sim/vora-device-sim")),
                      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--interval"),
                       QString::number(intervalMs), QStringLiteral("--pattern"), QStringLiteral("ramp")}))
        return false;
    if (!child_.waitForOutput("listening on 127.0.0.1:"))
        return false;
    const QByteArray out = child_.output();
    const qsizetype at = out.indexOf("listening on 127.0.0.1:") + 23;
    port_ = static_cast<quint16>(out.mid(at, out.indexOf('\n', at) - at).trimmed().toUInt());
    // toUInt returns 0 when the text is not a number, so a garbled line counts as a failure.
    return port_ != 0;
}

} // namespace vora::test
