/*
 * Runs a Publisher against a real broker and checks what a catch-all Subscriber records per topic.
 * RunningPublisher::up starts the broker and subscriber and applies settings, then waits for
 * Connected; only after that do tests feed link state, relays and completed seconds. Seconds
 * arrive either straight through onSecond or from a SecondSampleStage whose secondCompleted signal
 * is wired to it. A Subscriber created later receives only what the broker retains, which is how
 * the tests check retained discovery configs. The restart tests run a second Publisher that is
 * given the first run's device id.
 */
#include "publishing/PublisherFixture.h"
#include "support/Waiting.h"

#include <QDeadlineTimer>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>

using namespace vora;
using namespace vora::test;

using Running = RunningPublisher;

namespace {

// A payload that is not a JSON object, including an empty one, yields an empty object: string
// lookups then give "" and numeric ones give 0.
QJsonObject json(const QByteArray& payload) {
    return QJsonDocument::fromJson(payload).object();
}

} // namespace

// The connection must be up before the link state, relays and seconds are fed, so that none of
// them is published before a session exists.
TEST(Publisher, DiscoveryConfigsAndStatesReachASubscriber) {
    Running r;
    ASSERT_TRUE(r.up()) << r.broker.error().toStdString();
    r.publisher.onLinkState(true);
    r.publisher.onRelays({'1', '0', '0', '1'});
    SecondSampleStage stage;
    QObject::connect(&stage, &SecondSampleStage::secondCompleted, &r.publisher, &Publisher::onSecond);
    offerFrame(stage, at(0, 100), demoChannels(1));
    offerFrame(stage, at(0, 900), demoChannels(2)); // the last frame of the second wins
    // A frame in second 1 closes second 0, whose state comes from the 900 ms frame: channel 1 is 2
    // + 1/4 = 2.25.
    offerFrame(stage, at(1, 50), demoChannels(3));
    // Hands on the still-open second 1, so each channel gets a second state (channel 1: 3 + 1/4 =
    // 3.25).
    stage.flush();
    ASSERT_TRUE(r.sub->waitForPayload(r.base + "/availability", "online"));
    // Two states on channel 7 show that both seconds were handled.
    ASSERT_TRUE(
        r.sub->waitFor([&](const auto&) { return r.sub->on(r.base + "/channel/7/state").size() >= 2; }));

    const auto first = json(r.sub->on(r.base + "/channel/1/state").at(0).payload);
    EXPECT_FLOAT_EQ(first.value("value").toDouble(), 2.25f);
    EXPECT_EQ(first.value("unit").toString(), "Ampere");
    EXPECT_EQ(first.value("name").toString(), "Meter1");
    // The text is QString::number(2.25) cut to five characters, which is "2.25".
    EXPECT_EQ(first.value("text").toString(), "2.25");
    // The 900 ms do not appear in the time, and +01:00 comes from the 3600 s offset in at().
    EXPECT_EQ(first.value("time").toString(), "2026-03-14T12:00:00+01:00");
    EXPECT_EQ(json(r.sub->on(r.base + "/channel/1/state").at(1).payload).value("value").toDouble(), 3.25);
    // demoChannels fills only channels 1, 2, 3, 6 and 7.
    EXPECT_TRUE(r.sub->on(r.base + "/channel/4/state").empty()) << "a channel that is off is not published";

    const auto link = r.sub->on(r.base + "/link");
    ASSERT_FALSE(link.empty());
    EXPECT_EQ(link.back().payload, "connected");
    // One key per relay, in the order of the four characters given to onRelays.
    EXPECT_EQ(r.sub->on(r.base + "/relays").back().payload,
              R"({"relay1": "1", "relay2": "0", "relay3": "0", "relay4": "1"})");

    // The device id in the topic is the interface address with dashes in place of dots.
    const auto cfg = json(r.sub->on("homeassistant/sensor/vora_127-0-0-1_channel1/config").at(0).payload);
    EXPECT_EQ(cfg.value("name").toString(), "Meter1");
    EXPECT_EQ(cfg.value("state_topic").toString(), r.base + "/channel/1/state");
    EXPECT_EQ(cfg.value("value_template").toString(), "{{ value_json.value }}");
    EXPECT_EQ(cfg.value("state_class").toString(), "measurement");
    EXPECT_EQ(cfg.value("availability_topic").toString(), r.base + "/availability");
    const auto device = cfg.value("device").toObject();
    EXPECT_EQ(device.value("name").toString(), "VORA solar controller");
    EXPECT_EQ(device.value("manufacturer").toString(), "Tavrel");
    EXPECT_FALSE(device.value("model").toString().isEmpty());
    EXPECT_FALSE(device.value("sw_version").toString().isEmpty());
    EXPECT_FALSE(device.value("identifiers").toArray().isEmpty());
    for (int relay = 1; relay <= 4; ++relay) {
        const auto rc =
            r.sub->on(QStringLiteral("homeassistant/binary_sensor/vora_127-0-0-1_relay%1/config").arg(relay));
        ASSERT_FALSE(rc.empty()) << relay;
        EXPECT_EQ(json(rc.back().payload).value("state_topic").toString(), r.base + "/relays");
    }
    // A new subscriber gets only retained messages: four relay configs plus the link config make
    // the five it waits for.
    Subscriber late(r.broker.plainPort(), QStringLiteral("homeassistant/binary_sensor/#"));
    ASSERT_TRUE(late.waitFor([](const auto& all) { return all.size() >= 5; }));
    for (const auto& m : late.messages())
        EXPECT_TRUE(m.retained) << m.topic.toStdString();
    const auto lc = r.sub->on("homeassistant/binary_sensor/vora_127-0-0-1_link/config");
    ASSERT_FALSE(lc.empty());
    EXPECT_EQ(json(lc.back().payload).value("payload_on").toString(), "connected");
}

// Channels 6 and 7 carry unit index 1, the same as channel 2, yet their configs must have neither
// field.
TEST(Publisher, UnitsAndDeviceClassesFollowTheUnitIndex) {
    Running r;
    ASSERT_TRUE(r.up()) << r.broker.error().toStdString();
    r.publisher.onLinkState(true);
    r.publisher.onSecond(secondOf(at(0), demoChannels()));
    struct Case {
        int channel;
        const char* unit;
        const char* deviceClass;
    };
    const Case cases[] = {{1, "A", "current"},
                          {2, "V", "voltage"},
                          {3, "°C", "temperature"},
                          {6, nullptr, nullptr},
                          {7, nullptr, nullptr}};
    for (const Case& c : cases) {
        const QString topic =
            QStringLiteral("homeassistant/sensor/vora_127-0-0-1_channel%1/config").arg(c.channel);
        ASSERT_TRUE(r.sub->waitFor([&](const auto&) { return !r.sub->on(topic).empty(); })) << c.channel;
        const auto cfg = json(r.sub->on(topic).back().payload);
        if (c.unit) {
            EXPECT_EQ(cfg.value("unit_of_measurement").toString(), QString::fromUtf8(c.unit)) << c.channel;
            EXPECT_EQ(cfg.value("device_class").toString(), c.deviceClass) << c.channel;
        } else {
            EXPECT_FALSE(cfg.contains("unit_of_measurement")) << c.channel;
            EXPECT_FALSE(cfg.contains("device_class")) << c.channel;
        }
    }
    // Switching channel 1 to volts re-announces it; switching channel 2 off removes its entity.
    ChannelStates next = demoChannels();
    // Unit index 1 is "Voltage", so channel 1's config must switch to "V".
    next[0]->unitIndex = 1;
    // With no state, secondOf leaves channel 2 disabled.
    next[1].reset();
    // Clearing means the waits below see only what this second causes.
    r.sub->clear();
    r.publisher.onSecond(secondOf(at(1), next));
    const QString c1 = "homeassistant/sensor/vora_127-0-0-1_channel1/config";
    const QString c2 = "homeassistant/sensor/vora_127-0-0-1_channel2/config";
    ASSERT_TRUE(
        r.sub->waitFor([&](const auto&) { return !r.sub->on(c1).empty() && !r.sub->on(c2).empty(); }));
    EXPECT_EQ(json(r.sub->on(c1).back().payload).value("unit_of_measurement").toString(), "V");
    EXPECT_TRUE(r.sub->on(c2).back().payload.isEmpty());
    Subscriber late(r.broker.plainPort(), QStringLiteral("homeassistant/sensor/#"));
    ASSERT_TRUE(late.waitFor([&](const auto&) { return !late.on(c1).empty(); }));
    EXPECT_TRUE(late.on(c2).empty()) << "the empty config was retained in place of the old one";
}

TEST(Publisher, SwitchingDiscoveryOffEmptiesEveryConfig) {
    Running r;
    ASSERT_TRUE(r.up()) << r.broker.error().toStdString();
    r.publisher.onLinkState(true);
    r.publisher.onSecond(secondOf(at(0), demoChannels()));
    ASSERT_TRUE(r.sub->waitFor([&](const auto&) {
        return !r.sub->on("homeassistant/sensor/vora_127-0-0-1_channel7/config").empty();
    }));
    MqttSettings s = brokerSettings(r.broker.port());
    s.discovery = false;
    // Applying new settings on a live publisher may reconnect, so the wait for Connected comes
    // before any check.
    r.publisher.apply(s, {}, QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(waitForStatus(r.publisher, PublishStatus::Connected));
    // Every config the first subscriber saw was emptied on the broker.
    ASSERT_TRUE(r.sub->waitFor(
        [&](const auto& all) {
            // Every config topic the subscriber saw must end on an empty payload, not merely some
            // of them.
            for (const auto& m : all)
                if (m.topic.endsWith("/config") && !r.sub->on(m.topic).back().payload.isEmpty())
                    return false;
            return true;
        },
        kPatientMs));
    // A fresh subscriber sees what the broker retains: no config left. The broker sends what it
    // retains at subscription, ahead of anything published later, so a marker published once the
    // subscription stands closes what could come.
    const QString marker = "homeassistant/test-marker";
    Subscriber late(r.broker.plainPort(), QStringLiteral("homeassistant/#"));
    ASSERT_TRUE(late.waitFor([&](const auto&) { return late.connected(); }, kPatientMs));
    const QDeadlineTimer deadline(kPatientMs);
    // The first marker can go out before the broker has set up the subscription. It is published
    // again every second until one comes back or the deadline passes.
    while (late.on(marker).empty() && !deadline.hasExpired()) {
        ASSERT_TRUE(runTool("mosquitto_pub", {"-h", "127.0.0.1", "-p", QString::number(r.broker.plainPort()),
                                              "-t", marker, "-m", "x"}));
        late.waitFor([&](const auto&) { return !late.on(marker).empty(); }, 1000);
    }
    ASSERT_FALSE(late.on(marker).empty());
    // Retained messages come before the marker, so any topic other than the marker is a config the
    // broker still retains.
    for (const auto& m : late.messages())
        EXPECT_EQ(m.topic, marker) << "retained: " << m.topic.toStdString();
}

TEST(Publisher, NothingIsPublishedWhileTheDeviceLinkIsDown) {
    Running r;
    ASSERT_TRUE(r.up()) << r.broker.error().toStdString();
    r.publisher.onLinkState(false);
    r.publisher.onSecond(secondOf(at(0), demoChannels()));
    r.publisher.onSecond(secondOf(at(1), demoChannels()));
    // Waiting for "disconnected" shows the publisher took the link state. The 1.2 s after it gives
    // any state on a channel topic time to arrive.
    ASSERT_TRUE(r.sub->waitForPayload(r.base + "/link", "disconnected"));
    QTest::qWait(1200);
    for (const auto& m : r.sub->messages())
        EXPECT_FALSE(m.topic.contains("/channel/")) << m.topic.toStdString();
}

// Frames 5 ms and 995 ms into every second, with the stage's timer firing while the clock is
// inside a second: the broker gets one state per channel and second, from that second's last
// frame, in order.
TEST(Publisher, FramesAt5And995MsGiveOneStateASecondOnTheBroker) {
    Running r;
    ASSERT_TRUE(r.up()) << r.broker.error().toStdString();
    r.publisher.onLinkState(true);
    SecondSampleStage stage;
    QObject::connect(&stage, &SecondSampleStage::secondCompleted, &r.publisher, &Publisher::onSecond);
    // A fresh spy on each call counts only timeouts after that call. The stage must own a QTimer
    // child for findChild to find one.
    auto timerFires = [&] { return QSignalSpy(stage.findChild<QTimer*>(), &QTimer::timeout).wait(5000); };
    auto frame = [&](int second, int ms) {
        r.env.clock.set(at(second, ms));
        // The value base is second × 10, plus 1 for the 995 ms frame. Channel 1 adds 1/4 to it, so
        // second 2's late frame gives 21.25.
        offerFrame(stage, at(second, ms), demoChannels(static_cast<float>(second * 10 + (ms > 500))));
    };
    constexpr int kSeconds = 3;
    for (int s = 0; s < kSeconds; ++s) {
        frame(s, 5);
        ASSERT_TRUE(timerFires()); // fires with the clock still 5 ms into the second
        frame(s, 995);
    }
    // Moving the clock into second 3 lets the next timeout complete second 2.
    r.env.clock.set(at(kSeconds, 25));
    ASSERT_TRUE(timerFires());
    const QString topic = r.base + "/channel/1/state";
    ASSERT_TRUE(r.sub->waitFor([&](const auto&) { return r.sub->on(topic).size() >= kSeconds; }));
    QTest::qWait(300); // a doubled state would arrive right behind
    const auto states = r.sub->on(topic);
    // Exactly three states, so the 5 ms frames produced no state of their own and no second was
    // published twice.
    ASSERT_EQ(states.size(), std::size_t{kSeconds});
    for (int s = 0; s < kSeconds; ++s) {
        const auto state = json(states[s].payload);
        // The published time is the whole second, without the frame's milliseconds.
        EXPECT_EQ(state.value("time").toString(), isoTimeWithOffset(at(s))) << s;
        EXPECT_FLOAT_EQ(state.value("value").toDouble(), s * 10 + 1 + 0.25f) << "the 995 ms frame, " << s;
    }
}

namespace {

// The configs the first run left for device 127-0-0-1: channels 1-3, 6 and 7, relays and link.
QStringList leftConfigs() {
    QStringList topics;
    for (int n : {1, 2, 3, 6, 7})
        topics << QStringLiteral("homeassistant/sensor/vora_127-0-0-1_channel%1/config").arg(n);
    for (int relay = 1; relay <= 4; ++relay)
        topics << QStringLiteral("homeassistant/binary_sensor/vora_127-0-0-1_relay%1/config").arg(relay);
    topics << "homeassistant/binary_sensor/vora_127-0-0-1_link/config";
    return topics;
}

// A first run announces the device and ends; the broker keeps its configs.
void firstRunAnnounces(Running& r) {
    r.publisher.onLinkState(true);
    r.publisher.onSecond(secondOf(at(0), demoChannels()));
    ASSERT_TRUE(r.sub->waitFor([&](const auto&) {
        for (const QString& t : leftConfigs())
            if (r.sub->on(t).empty())
                return false;
        return true;
    }));
    // Turning publishing off ends the first run, and the broker keeps the retained configs.
    MqttSettings off = brokerSettings(r.broker.port());
    off.enabled = false;
    r.publisher.apply(off, {}, QStringLiteral("127.0.0.1"));
    // Clearing lets allEmptied tell the next run's clears apart from the first run's
    // announcements.
    r.sub->clear();
}

// A topic never seen since the clear counts as not emptied, just like one whose last payload still
// has content.
bool allEmptied(const Subscriber& sub, const QStringList& topics) {
    for (const QString& t : topics) {
        const auto got = sub.on(t);
        if (got.empty() || !got.back().payload.isEmpty())
            return false;
    }
    return true;
}

} // namespace

// The next run starts with discovery off, or under another device id: it learns at connect which
// of the device's configs the broker still holds and clears them.
TEST(Publisher, ARestartClearsTheConfigsThatShouldNoLongerExist) {
    struct Case {
        const char* name;
        bool discovery;
        const char* deviceId;
    };
    // The first case switches discovery off; the second keeps it on under another device id.
    for (const Case c : {Case{"discovery off", false, ""}, Case{"another device id", true, "renamed"}}) {
        SCOPED_TRACE(c.name);
        Running r;
        ASSERT_TRUE(r.up()) << r.broker.error().toStdString();
        firstRunAnnounces(r);
        Publisher next(quickTimings(), nullptr);
        // Gives the id the first run announced under, so the new publisher knows which retained
        // configs are its own.
        next.setFormerDeviceId(QStringLiteral("127-0-0-1"));
        MqttSettings s = brokerSettings(r.broker.port());
        s.discovery = c.discovery;
        s.deviceId = QString::fromUtf8(c.deviceId);
        next.apply(s, {}, QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(waitForStatus(next, PublishStatus::Connected));
        ASSERT_TRUE(r.sub->waitFor([&](const auto&) { return allEmptied(*r.sub, leftConfigs()); }));
        Subscriber late(r.broker.plainPort(), QStringLiteral("homeassistant/#"));
        // Gives the broker's retained messages time to reach the new subscriber before they are
        // checked.
        QTest::qWait(300);
        for (const auto& m : late.messages())
            EXPECT_FALSE(m.topic.contains("127-0-0-1")) << m.topic.toStdString();
        // Only with discovery on does the renamed device announce its own link config.
        if (c.discovery) {
            EXPECT_TRUE(late.waitFor([&](const auto&) {
                return !late.on("homeassistant/binary_sensor/vora_renamed_link/config").empty();
            })) << "the new id's entities are announced";
        }
    }
}

// With the same id and discovery on, the retained configs stay: nothing is cleared that should exist.
TEST(Publisher, ARestartKeepsTheConfigsThatShouldExist) {
    Running r;
    ASSERT_TRUE(r.up()) << r.broker.error().toStdString();
    firstRunAnnounces(r);
    Publisher next(quickTimings(), nullptr);
    next.setFormerDeviceId(QStringLiteral("127-0-0-1"));
    // Same id and discovery on: every config the first run left is still wanted.
    next.apply(brokerSettings(r.broker.port()), {}, QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(waitForStatus(next, PublishStatus::Connected));
    Subscriber late(r.broker.plainPort(), QStringLiteral("homeassistant/#"));
    // All ten retained configs have arrived. The pause after it catches any clear that comes late.
    ASSERT_TRUE(late.waitFor([&](const auto&) { return late.messages().size() >= 10; }));
    QTest::qWait(300);
    for (const QString& t : leftConfigs()) {
        const auto got = late.on(t);
        ASSERT_FALSE(got.empty()) << t.toStdString();
        EXPECT_FALSE(got.back().payload.isEmpty()) << t.toStdString();
    }
}
