#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <vector>

namespace vora::test {

// A systemd-style notification socket: an AF_UNIX datagram socket bound in a temporary folder.
// Set NOTIFY_SOCKET to path() for the process under test; received() collects its messages.
class NotifySocket {
public:
    NotifySocket();
    ~NotifySocket();
    bool isOpen() const { return fd_ >= 0; }
    QString path() const { return path_; }

    // Reads every waiting datagram; each is one notification ("READY=1\nSTATUS=...").
    const std::vector<QByteArray>& received();
    // Waits (processing events) for a notification with a line starting with `line`; its index,
    // or -1.
    int waitFor(const QByteArray& line, int timeoutMs = 5000);
    static bool hasLine(const QByteArray& message, const QByteArray& line);

private:
    QTemporaryDir dir_;
    QString path_;
    int fd_ = -1;
    std::vector<QByteArray> messages_;
};

// Sets an environment variable for the scope and restores the old value after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

} // namespace vora::test
