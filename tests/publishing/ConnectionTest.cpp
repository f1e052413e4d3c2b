/*
 * Tests the Publisher against a real mosquitto broker, with a Subscriber reading what reaches the
 * broker. Each test starts a Broker, connects a Publisher to it with apply(), waits for its
 * status, then feeds link, relay and per-second data and checks topics under kBase. Failure cases
 * check the text of statusDetail(). One test reruns this test binary as a child process limited to
 * a disabled test, so that it can kill a publishing program outright.
 */
#include "publishing/PublisherFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <csignal>

using namespace vora;
using namespace vora::test;

namespace {

// Topic base for the device address kAddress below.
const QString kBase = QStringLiteral("vora/127-0-0-1");
const QString kAddress = QStringLiteral("127.0.0.1");

// The latest payload on one channel's state topic, or an empty array when none has arrived.
QByteArray stateOf(const Subscriber& sub, int channel) {
    const auto all = sub.on(QStringLiteral("%1/channel/%2/state").arg(kBase).arg(channel));
    return all.empty() ? QByteArray() : all.back().payload;
}

} // namespace

TEST(PublisherConnection, BrokerRestartMidStreamDeliversTheLatestValuesOnly) {
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    TestEnv env;
    Publisher::Timings slow;
    // Retries fixed at 1.5 s, so a reconnection happens within the 8 s waited for below.
    slow.firstRetry = slow.maxRetry = std::chrono::milliseconds(1500);
    Publisher publisher(slow, nullptr);
    publisher.apply(brokerSettings(broker.port()), {}, kAddress);
    ASSERT_TRUE(waitForStatus(publisher, PublishStatus::Connected));
    publisher.onLinkState(true);
    publisher.onRelays({'0', '0', '0', '0'});
    publisher.onSecond(secondOf(at(0), demoChannels(1)));
    publisher.onSecond(secondOf(at(1), demoChannels(1)));

    // Stopping the broker keeps its port, and start() below reuses the same configuration and
    // port.
    broker.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return publisher.status() != PublishStatus::Connected; }, 5000));
    // An hour of frames while the broker is away: the held set stays the size of the topics.
    std::size_t most = 0;
    // 3600 frames, s = 2 to 3601, one per simulated second.
    for (int s = 2; s < 3602; ++s) {
        publisher.onSecond(secondOf(at(s, 500), demoChannels(static_cast<float>(s))));
        most = std::max(most, publisher.heldMessages());
    }
    publisher.onRelays({'1', '1', '0', '0'});
    // While disconnected, the held messages stay bounded by the number of topics rather than
    // growing with the frames.
    EXPECT_LE(most, 5u) << "one state per enabled channel";
    EXPECT_LE(publisher.heldMessages(), 7u);

    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    // Subscribes only after the restart, so anything it sees was sent after the reconnection, not
    // before the outage.
    Subscriber sub(broker.plainPort());
    ASSERT_TRUE(waitForStatus(publisher, PublishStatus::Connected, 8000));
    ASSERT_TRUE(sub.waitForPayload(kBase + "/availability", "online"));
    // Waits for the value carried by the last frame, s = 3601.
    ASSERT_TRUE(sub.waitFor([&](const auto&) { return stateOf(sub, 7).contains("\"value\": 3602.75"); }))
        << stateOf(sub, 7).toStdString();
    // No backlog: the value held for the broker, and the frame of the last second still held by the
    // once-a-second limit when that one is flushed after the reconnection.
    EXPECT_LE(sub.on(kBase + "/channel/7/state").size(), 2u) << "no backlog, only the latest values";
    EXPECT_TRUE(stateOf(sub, 1).contains("\"value\": 3601.25")) << stateOf(sub, 1).toStdString();
    // Link state and relays held during the outage reach the broker after the reconnection.
    EXPECT_EQ(sub.on(kBase + "/link").back().payload, "connected");
    EXPECT_EQ(sub.on(kBase + "/relays").back().payload,
              R"({"relay1": "1", "relay2": "1", "relay3": "0", "relay4": "0"})");
    // Nothing stays held once the flush is done.
    EXPECT_EQ(publisher.heldMessages(), 0u);
}

// Run as a child process by the last-will test: publishes until it is killed.
TEST(PublisherConnection, DISABLED_ChildPublishesUntilKilled) {
    // Without the variable the value is 0 and the test fails at once, so it only runs when started
    // by the last-will test.
    const int port = qEnvironmentVariableIntValue("VORA_MQTT_CHILD_PORT");
    ASSERT_GT(port, 0);
    TestEnv env;
    Publisher publisher(quickTimings(), nullptr);
    publisher.apply(brokerSettings(port), {}, kAddress);
    ASSERT_TRUE(waitForStatus(publisher, PublishStatus::Connected));
    publisher.onLinkState(true);
    // Publishes a frame every 50 ms until the process is killed; the loop has no exit.
    for (int s = 0;; ++s) {
        publisher.onSecond(secondOf(at(s), demoChannels()));
        QTest::qWait(50);
    }
}

TEST(PublisherConnection, LastWillTellsOfflineWhenTheProgramIsKilled) {
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    Subscriber sub(broker.plainPort());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORA_MQTT_CHILD_PORT"), QString::number(broker.port()));
    child.setProcessEnvironment(environment);
    // Runs this same test binary, filtered to the disabled test above;
    // --gtest_also_run_disabled_tests is needed because of its DISABLED_ prefix.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests",
                 "--gtest_filter=PublisherConnection.DISABLED_ChildPublishesUntilKilled"});
    ASSERT_TRUE(child.waitForStarted(5000));
    ASSERT_TRUE(sub.waitForPayload(kBase + "/availability", "online", 10000))
        << child.readAll().toStdString();
    ASSERT_TRUE(sub.waitForPayload(kBase + "/link", "connected"));
    // Clears earlier messages, so the "offline" awaited below must arrive after the kill.
    sub.clear();
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    child.waitForFinished(5000);
    EXPECT_TRUE(sub.waitForPayload(kBase + "/availability", "offline"));
    // A subscriber that connects later still gets the payload, which shows the will is retained.
    Subscriber late(broker.plainPort(), kBase + "/availability");
    ASSERT_TRUE(late.waitFor([](const auto& all) { return !all.empty(); }));
    EXPECT_EQ(late.messages().back().payload, "offline") << "the last will is retained";
}

TEST(PublisherConnection, UserAndPasswordAcceptedOrRefusedWithTheBrokersReason) {
    // Positional Options: user, password, no TLS; anonymous clients are refused.
    Broker broker({QStringLiteral("meter"), QStringLiteral("s3cret pass"), false});
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    struct Case {
        const char* what;
        const char* user;
        const char* password;
        bool mqtt5;
        const char* reason; // nullptr: accepted
    };
    // The reason text depends on the protocol: MQTT 3 and MQTT 5 refusals give different wording.
    const Case cases[] = {
        {"right password", "meter", "s3cret pass", false, nullptr},
        {"right password, MQTT 5", "meter", "s3cret pass", true, nullptr},
        {"wrong password", "meter", "wrong", false,
         "The broker refused the connection: Connection Refused: not authorised."},
        {"no user", "", "", false, "The broker refused the connection: Connection Refused: not authorised."},
        {"wrong password, MQTT 5", "meter", "wrong", true,
         "The broker refused the connection: Not authorized"},
    };
    // Each case gets a fresh environment and publisher against the same broker.
    for (const Case& c : cases) {
        TestEnv env;
        Publisher publisher(quickTimings(), nullptr);
        MqttSettings s = brokerSettings(broker.port());
        s.user = QString::fromUtf8(c.user);
        s.mqtt5 = c.mqtt5;
        publisher.apply(s, QString::fromUtf8(c.password), kAddress);
        if (!c.reason) {
            EXPECT_TRUE(waitForStatus(publisher, PublishStatus::Connected)) << c.what;
            continue;
        }
        ASSERT_TRUE(waitForStatus(publisher, PublishStatus::Error)) << c.what;
        // Only the start of the detail is compared, so text the detail adds after the reason does
        // not matter.
        EXPECT_TRUE(publisher.statusDetail().startsWith(QString::fromUtf8(c.reason)))
            << c.what << ": " << publisher.statusDetail().toStdString();
    }
}

TEST(PublisherConnection, TlsWithTheBrokersCaAndAWrongCaRefusedClearly) {
    // TLS on, no password user; the subscriber uses the plain port while the publisher connects
    // through TLS.
    Broker broker({{}, {}, true});
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    Subscriber sub(broker.plainPort());
    struct Case {
        const char* what;
        QString caFile;
        const char* detail; // nullptr: connects
    };
    const Case cases[] = {
        {"the broker's CA", broker.caFile(), nullptr},
        {"another CA", broker.otherCaFile(), "TLS: the broker's certificate is not trusted by the CA file"},
        {"a missing CA file", broker.dir() + "/none.crt", "The CA file"},
    };
    for (const Case& c : cases) {
        TestEnv env;
        Publisher publisher(quickTimings(), nullptr);
        MqttSettings s = brokerSettings(broker.port());
        s.tls = true;
        s.caFile = c.caFile;
        publisher.apply(s, {}, kAddress);
        if (!c.detail) {
            ASSERT_TRUE(waitForStatus(publisher, PublishStatus::Connected))
                << publisher.statusDetail().toStdString();
            // A successful TLS connection is also checked by a publish reaching the broker.
            publisher.onLinkState(true);
            EXPECT_TRUE(sub.waitForPayload(kBase + "/link", "connected"));
            continue;
        }
        ASSERT_TRUE(waitForStatus(publisher, PublishStatus::Error)) << c.what;
        EXPECT_TRUE(publisher.statusDetail().startsWith(QString::fromUtf8(c.detail)))
            << c.what << ": " << publisher.statusDetail().toStdString();
    }
}

// Turning publishing off while the broker is frozen (SIGSTOP): the goodbye cannot be answered,
// and the window's thread must not wait for it. A timer ticking every 10 ms measures how long the
// thread was kept from its events.
TEST(PublisherConnection, TurningPublishingOffWithAFrozenBrokerNeverBlocksTheWindow) {
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    TestEnv env;
    // Held in a unique_ptr so it can be destroyed explicitly after the broker is thawed.
    auto publisher = std::make_unique<Publisher>(quickTimings(), nullptr);
    MqttSettings s = brokerSettings(broker.port());
    publisher->apply(s, {}, kAddress);
    ASSERT_TRUE(waitForStatus(*publisher, PublishStatus::Connected));
    publisher->onLinkState(true);
    publisher->onSecond(secondOf(at(0), demoChannels()));
    // From here the broker accepts no traffic, so the disconnect message gets no answer.
    broker.freeze();

    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.elapsed(), longest = 0;
    QTimer tick;
    tick.setInterval(10);
    // Records the longest gap between ticks; a gap far above 10 ms means the thread was blocked.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start();
    // Lets the timer settle before the measured call.
    QTest::qWait(50);
    s.enabled = false;
    QElapsedTimer call;
    call.start();
    publisher->apply(s, {}, kAddress);
    const qint64 callMs = call.elapsed();
    // The status is Off as soon as apply() returns, without waiting on the broker.
    EXPECT_EQ(publisher->status(), PublishStatus::Off);
    QTest::qWait(1500); // the frozen broker's goodbye runs out meanwhile
    tick.stop();
    // The call itself returns within 100 ms.
    EXPECT_LE(callMs, 100);
    EXPECT_LE(longest, 100) << "the window's thread was blocked";
    // Thawed before the publisher is destroyed, so the broker can handle its last traffic and stop
    // cleanly in its destructor.
    broker.thaw();
    publisher.reset();
}
