#pragma once

#include "QtPrinting.h"

#include "channels/ChannelModel.h"
#include "channels/ui/Channel.h"
#include "link/ClientSocket.h"
#include "link/LinkController.h"
#include "link/ui/NetworkPanel.h"
#include "support/TestEnv.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWidget>

#include <functional>

namespace vora::test {

// Nine channels with real widgets (enable box, meter, read-out, value label, unit selector)
// showing the channel model, and the link controller with its panels feeding that model, in a
// private store.
class LinkFixture {
public:
    LinkFixture();

    Channel& channel(int n) { return channels[n - 1]; }
    const ChannelRecord& record(int n) const { return model.record(n); }
    // Puts a base value into channel N's record, as a frame stopped after it would.
    void setBase(int n, long double base);
    template <typename T> T* find(const QString& name) const { return host.findChild<T*>(name); }
    QString state() const;
    bool ledLit() const;
    QString edit(int n) const; // Edit4..Edit8
    void click(const QString& name);
    void enableAll(bool on = true);
    void setUnit(int channel, int index);
    // Stores address and port and applies them as the start-up does.
    void storeAddress(const QString& host, const QString& port);
    QStringList messages(ScriptedInteraction::Kind kind) const { return env.ui.texts(kind); }

    TestEnv env;
    QWidget host;
    Channels channels;
    ChannelModel model;
    LinkController* link = nullptr; // owned by host, as are the panels
    NetworkPanel* panel = nullptr;  // IpConnection
    QWidget* diagnostics = nullptr; // Edit4..Edit8, Button123
};

// A real peer on 127.0.0.1 with an ephemeral port, keeping every accepted connection.
class TestPeer : public QObject {
public:
    TestPeer();
    quint16 port() const { return server.serverPort(); }
    QString portText() const { return QString::number(port()); }
    bool waitForClients(int count, int timeoutMs = 5000);
    QTcpSocket* client(int i = 0) const { return clients.value(i); }
    // Writes and pushes the bytes out now.
    void send(const QByteArray& bytes, int client = 0);

    QTcpServer server;
    QList<QPointer<QTcpSocket>> clients;
};

// A port on 127.0.0.1 that was bound a moment ago and is closed now: connecting is refused.
quint16 closedPort();

// A listener on 127.0.0.1 whose backlog is full and that never accepts: connecting hangs.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    quint16 port() const { return port_; }
    bool ok() const { return ok_; }

private:
    int listener_ = -1;
    std::vector<int> fillers_;
    quint16 port_ = 0;
    bool ok_ = false;
};

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000);

} // namespace vora::test
