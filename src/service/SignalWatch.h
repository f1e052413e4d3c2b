#pragma once

#include <QObject>

class QSocketNotifier;

namespace vora {

// Turns SIGTERM, SIGINT and SIGHUP into signals on the event loop: the handler only writes the
// signal's number into a pipe, and the loop reads it.
class SignalWatch : public QObject {
    Q_OBJECT
public:
    explicit SignalWatch(QObject* parent = nullptr);
    ~SignalWatch() override;

signals:
    void terminate(int signal); // SIGTERM or SIGINT
    void reload();              // SIGHUP

private:
    void readPipe();
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace vora
