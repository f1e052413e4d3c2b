/*
 * Opens nested MqttClient batches on the main thread while a second thread publishes without a
 * batch of its own, then checks that the subscriber gets every message exactly once and in each
 * thread's order.
 */
#include "publishing/Broker.h"
#include "publishing/MqttClient.h"
#include "support/Waiting.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

using namespace vora;
using namespace vora::test;

namespace {

// Messages published while batches are open (nested, and from a second thread meanwhile) all
// reach the broker once the last batch closes, each thread's in the order published.
TEST(MqttBatch, MessagesOfNestedBatchesAndAnotherThreadAllArriveInOrder) {
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    Subscriber sub(broker.plainPort(), QStringLiteral("batch/#"));
    // The subscription must stand before anything is published, or early messages would be missed.
    ASSERT_TRUE(waitUntil([&] { return sub.connected(); }));

    MqttClient client;
    QSignalSpy connected(&client, &MqttClient::connected);
    MqttConnectOptions options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = broker.port();
    // start returns an empty string on success, and a connected signal must follow before
    // publishing.
    ASSERT_TRUE(client.start(options).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return connected.count() > 0; }));

    const auto publish = [&client](const char* topic, int i) {
        return client.publishRaw(topic, QByteArray::number(i), false);
    };
    {
        // Batches are scoped objects; this outer one stays open across the inner batch and the
        // other thread's publishing.
        const MqttClient::Batch outer(client);
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(publish("batch/main", i));
        std::thread other([&] {
            for (int i = 0; i < 20; ++i)
                EXPECT_TRUE(publish("batch/other", i));
        });
        {
            const MqttClient::Batch inner(client);
            for (int i = 5; i < 10; ++i)
                EXPECT_TRUE(publish("batch/main", i));
        }
        // Joining inside the outer scope means all 20 of the other thread's publishes happen
        // before the last batch closes.
        other.join();
    }
    const auto payloads = [&sub](const char* topic) {
        QList<QByteArray> got;
        for (const Subscriber::Message& m : sub.on(QString::fromLatin1(topic)))
            got.push_back(m.payload);
        return got;
    };
    // The wait accepts at least the expected counts, so the exact comparisons below would catch
    // both duplicates and reordering.
    ASSERT_TRUE(sub.waitFor([&](const auto&) {
        return payloads("batch/main").size() >= 10 && payloads("batch/other").size() >= 20;
    }));
    const auto numbers = [](int count) {
        QList<QByteArray> n;
        for (int i = 0; i < count; ++i)
            n.push_back(QByteArray::number(i));
        return n;
    };
    // Exact equality checks each topic's count and its publishing order.
    EXPECT_EQ(payloads("batch/main"), numbers(10));
    EXPECT_EQ(payloads("batch/other"), numbers(20));
    client.stop();
}

} // namespace
