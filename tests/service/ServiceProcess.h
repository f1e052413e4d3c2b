#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

namespace vora::test {

// A built program of this project run as a child process, its output collected; stopped by its
// process id when the object goes.
class Child {
public:
    Child() = default;
    ~Child();
    bool start(const QString& program, const QStringList& args, const QProcessEnvironment& env = {});
    qint64 pid() const;
    QByteArray output(); // standard output and error so far
    // Waits (processing events) for a line containing `text`; false after the deadline.
    bool waitForOutput(const QByteArray& text, int timeoutMs = 15000);
    bool waitForExit(int timeoutMs = 15000);
    void signal(int sig);
    int exitCode() const;
    QProcess::ExitStatus exitStatus() const;

private:
    std::unique_ptr<QProcess> process_;
    QByteArray output_;
};

// The path of a built program (relative to the build folder).
QString builtProgram(const QString& relative);
// A TCP port that was free a moment ago on 127.0.0.1.
quint16 freePort();

// The device simulator sending the ramp pattern (word 1 counts the frames) every `intervalMs`.
class Simulator {
public:
    bool start(int intervalMs);
    quint16 port() const { return port_; }
    Child& child() { return child_; }

private:
    Child child_;
    quint16 port_ = 0;
};

} // namespace vora::test
