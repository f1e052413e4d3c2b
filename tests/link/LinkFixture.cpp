/*
 * Builds the widget fixture, a loopback peer and socket helpers for the link tests. `LinkFixture`
 * creates per-channel controls named by channel number under `host`, then wires a
 * `LinkController`, `NetworkPanel`, diagnostics, channel views and feed around the shared model;
 * its accessors look widgets up by object name. `TestPeer` listens on a free loopback port and
 * collects incoming sockets. `SilentListener` fills a listen queue so that further connects hang.
 * `waitFor` spins the event loop until a condition holds.
 */
#include "LinkFixture.h"

#include "channels/ChannelUnits.h"
#include "channels/ui/ChannelViews.h"
#include "link/ChannelFeed.h"
#include "link/ui/LinkDiagnostics.h"
#include "widgets/Readout.h"

#include "channels/ChannelCount.h"
#include "channels/ui/UnitSelector.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "widgets/AnalogMeter.h"
#include "widgets/Led.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vora::test {

// Each channel's widgets get object names built from the channel number, so they can be looked up
// by name.
LinkFixture::LinkFixture() {
    for (int n = 1; n <= kChannelCount; ++n) {
        Channel& c = channels[n - 1];
        c.number = n;
        c.enable = new QCheckBox(&host);
        c.enable->setObjectName(QStringLiteral("EnDis%1").arg(n));
        c.meter = new AnalogMeter(&host, 0, 100);
        c.meter->setObjectName(QStringLiteral("Meter%1").arg(n));
        c.digital = new Readout(QStringLiteral("0,0"), &host);
        c.digital->setObjectName(QStringLiteral("Meter%1dig").arg(n));
        c.valueLabel = new QLabel(&host);
        c.valueLabel->setObjectName(QStringLiteral("Meter%1Value").arg(n));
        c.unit = new UnitSelector(n, unitsOf(n), &host);
        c.unit->setObjectName(QStringLiteral("Meter%1DropDown").arg(n));
    }
    link = new LinkController(&host);
    panel = new NetworkPanel(*link, &host);
    diagnostics = new LinkDiagnostics(*link, &host);
    // The views and feed are parented to `host` and not stored; they live as long as `host`.
    new ChannelViews(model, channels, &host);
    new ChannelFeed(*link, model, &host);
}

// Only channel n is marked present, with a base-only sample, so applying the frame leaves the
// other channels untouched.
void LinkFixture::setBase(int n, long double base) {
    ChannelFrame frame;
    frame.samples[n - 1].base = base;
    frame.samples[n - 1].baseOnly = true;
    frame.present.set(n - 1);
    model.applyFrame(frame);
}

QString LinkFixture::state() const {
    return find<QPushButton>(QStringLiteral("Connect"))->text();
}

bool LinkFixture::ledLit() const {
    return find<Led>(QStringLiteral("LedConnect"))->isLit();
}

QString LinkFixture::edit(int n) const {
    return find<Readout>(QStringLiteral("Edit%1").arg(n))->text();
}

void LinkFixture::click(const QString& name) {
    auto* button = find<QAbstractButton>(name);
    // `Q_ASSERT` checks the button exists only in debug builds.
    Q_ASSERT(button);
    button->click();
}

void LinkFixture::enableAll(bool on) {
    for (Channel& c : channels)
        c.enable->setChecked(on);
}

void LinkFixture::setUnit(int channel, int index) {
    channels[channel - 1].unit->setCurrentIndex(index);
}

// The address goes through the settings store, and the panel then re-reads it, exercising the
// stored-address path.
void LinkFixture::storeAddress(const QString& hostText, const QString& port) {
    WriteSetting(keys::Root, names::InterfaceIp, hostText);
    WriteSetting(keys::Root, names::Port, port);
    panel->applyStoredAddress();
}

TestPeer::TestPeer() {
    // Port 0 lets the system pick a free port, which `port()` reports.
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
        // Every pending connection is taken; `QPointer` becomes null if a socket is deleted later.
        while (QTcpSocket* s = server.nextPendingConnection())
            clients.append(QPointer<QTcpSocket>(s));
    });
}

bool TestPeer::waitForClients(int count, int timeoutMs) {
    return waitFor([&] { return clients.size() >= count; }, timeoutMs);
}

void TestPeer::send(const QByteArray& bytes, int client) {
    // `value` returns null for an index with no client, which the assert then catches.
    QTcpSocket* s = clients.value(client);
    Q_ASSERT(s);
    s->write(bytes);
    s->flush();
}

// The port was free and is released at once, so it has no listener and a connect to it is refused.
quint16 closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

namespace {

// Fillers are made non-blocking so their `connect` returns at once instead of waiting for the
// handshake.
int loopbackSocket(bool nonBlocking) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0 && nonBlocking)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

sockaddr_in loopback(quint16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

} // namespace

SilentListener::SilentListener() {
    listener_ = loopbackSocket(false);
    sockaddr_in a = loopback(0);
    // On any setup failure the constructor returns before `port_` and `ok_` are assigned.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 0) != 0)
        return;
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // A backlog of 0 still queues one connection; two fillers make sure the queue is full, so
    // the kernel drops every further handshake and a connect never completes.
    for (int i = 0; i < 2; ++i) {
        const int fd = loopbackSocket(true);
        sockaddr_in to = loopback(port_);
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        fillers_.push_back(fd);
    }
    // The first filler's handshake completes into the queue.
    pollfd first{fillers_.front(), POLLOUT, 0};
    // Up to two seconds for the first filler to become writable, meaning its handshake completed
    // and the queue holds it.
    ok_ = ::poll(&first, 1, 2000) == 1;
}

// Fillers are closed before the listener; a failed listener socket (negative) is not closed.
SilentListener::~SilentListener() {
    for (int fd : fillers_)
        ::close(fd);
    if (listener_ >= 0)
        ::close(listener_);
}

// Runs the event loop while polling the condition, so signals and timers are processed during the
// wait.
bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace vora::test
