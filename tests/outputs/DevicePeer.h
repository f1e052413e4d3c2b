/*
 * Listens on a loopback port the system picks and keeps one byte buffer per accepted connection,
 * in order of acceptance, appending whatever each socket delivers as readyRead fires.
 */
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <vector>

namespace vora::test {

// A device stand-in on 127.0.0.1 that collects what each accepted connection received.
class DevicePeer {
public:
    DevicePeer() {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                received.emplace_back();
                // The lambda keeps the index rather than a reference, since a later emplace_back
                // may move the buffers.
                const std::size_t i = received.size() - 1;
                QObject::connect(s, &QTcpSocket::readyRead, [this, s, i] { received[i] += s->readAll(); });
            }
        });
    }
    QTcpServer server;
    std::vector<QByteArray> received;
};

} // namespace vora::test
