/*
 * Checks what the publisher sends to a local broker for energy, power, charge and alarm entities.
 * Discovery configs appear and disappear as definitions change, and withdrawing one means
 * publishing an empty payload on its config topic. Energy and charge totals are throttled, power
 * goes out once per second, and alarm states are retained and sent again after the broker
 * restarts. Two helpers keep the checks in step with the broker. retainedNow reads what the broker
 * holds at a given moment, and publishedSoFar waits until everything sent so far has been
 * delivered.
 */
#include "publishing/DiscoveryRules.h"
#include "publishing/PublisherFixture.h"
#include "support/Waiting.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

using namespace vora;
using namespace vora::test;

namespace {

// An empty or unparsable payload, such as a withdrawn config, gives an empty object, so later
// field lookups return empty strings instead of failing.
QJsonObject json(const QByteArray& payload) {
    return QJsonDocument::fromJson(payload).object();
}

// Object ids are this prefix plus the entity name with nothing between them, e.g.
// sensorConfig("power1") gives homeassistant/sensor/vora_127-0-0-1_power1/config.
const QString kId = QStringLiteral("vora_127-0-0-1_");

QString sensorConfig(const QString& entity) {
    return "homeassistant/sensor/" + kId + entity + "/config";
}
QString binaryConfig(const QString& entity) {
    return "homeassistant/binary_sensor/" + kId + entity + "/config";
}

// What the broker retains now: a subscriber arriving now gets it ahead of a marker published once
// its subscription stands.
std::map<QString, QByteArray> retainedNow(const Broker& broker) {
    // The marker is not published with the retain flag, so it reaches this subscriber only after
    // its subscription stands, and by then the broker has already delivered every retained message
    // to it.
    const QString marker = QStringLiteral("vora-test/marker");
    Subscriber late(broker.plainPort());
    const QDeadlineTimer deadline(kPatientMs);
    // The marker is published again on each round because an earlier one may have gone out before
    // the subscription was in place; each round waits up to one second, and the loop gives up
    // after kPatientMs.
    while (late.on(marker).empty() && !deadline.hasExpired()) {
        runTool("mosquitto_pub",
                {"-h", "127.0.0.1", "-p", QString::number(broker.plainPort()), "-t", marker, "-m", "x"});
        late.waitFor([&](const auto&) { return !late.on(marker).empty(); }, 1000);
    }
    EXPECT_FALSE(late.on(marker).empty()) << "the marker never came back";
    std::map<QString, QByteArray> retained;
    // Only retained deliveries count, and a later message on the same topic overwrites an earlier
    // one in the map.
    for (const auto& m : late.messages())
        if (m.retained)
            retained[m.topic] = m.payload;
    return retained;
}

// Every message the publisher sent before this call has reached the subscriber: the link state
// goes out behind them on the same connection.
void publishedSoFar(RunningPublisher& r, bool& link) {
    // Flipping the caller's flag makes the awaited payload differ from the last one on the link
    // topic, so an earlier link message cannot satisfy the wait; the flag must be kept between
    // calls.
    link = !link;
    r.publisher.onLinkState(link);
    const QByteArray expected = link ? "connected" : "disconnected";
    // Because the link state goes out on the same connection after everything published before it,
    // seeing it arrive proves the earlier messages have arrived too.
    ASSERT_TRUE(r.sub->waitFor(
        [&](const auto&) {
            const auto got = r.sub->on(r.base + "/link");
            return !got.empty() && got.back().payload == expected;
        },
        kPatientMs));
}

// Power channels 1 and 2 and charge counters 4 and 5; a charge entry whose flag is true gets both
// "in" and "out" sensors, while one whose flag is false gets only an "in" sensor with no suffix in
// its name (see charge5_in "Load charge" below).
const EnergyDefinitions kEnergy{{{1, "Panels"}, {2, "Wind"}}, {{4, "Battery", true}, {5, "Load", false}}};

} // namespace

TEST(EntityPublishing, PowerEnergyAndChargeSensorsAreAnnouncedAndWithdrawnByTheDefinitions) {
    RunningPublisher r;
    ASSERT_TRUE(r.up()) << r.broker.error().toStdString();
    // Adds a power channel 7 and a charge channel 0, which must produce no configs; channel 0 is
    // inserted ahead of the valid charge entries.
    EnergyDefinitions withBogus = kEnergy;
    withBogus.power.push_back({7, "No such power channel"});
    withBogus.charge.insert(withBogus.charge.begin(), {0, "No such channel", true});
    r.publisher.setEnergyDefinitions(withBogus);
    // Totals for an energy counter with no definition must not create an energy7 config.
    r.publisher.onEnergyTotals({EnergyCounterId::Kind::Energy, 7}, {1, 0}, at(0));
    struct Expected {
        const char* entity;
        const char* name;
        const char* unit;
        const char* deviceClass;
        const char* stateClass;
        bool dashboard;
    };
    // Only the energy sensors are expected to pass the energy dashboard check; charge sensors have
    // no device class.
    const Expected expected[] = {
        {"power1", "Panels", "W", "power", "measurement", false},
        {"energy1", "Panels energy", "kWh", "energy", "total_increasing", true},
        {"power2", "Wind", "W", "power", "measurement", false},
        {"energy2", "Wind energy", "kWh", "energy", "total_increasing", true},
        {"charge4_in", "Battery charge in", "Ah", "", "total_increasing", false},
        {"charge4_out", "Battery charge out", "Ah", "", "total_increasing", false},
        {"charge5_in", "Load charge", "Ah", "", "total_increasing", false},
    };
    for (const Expected& e : expected) {
        const QString topic = sensorConfig(e.entity);
        // Configs arrive asynchronously, so the test waits for each topic and then checks its
        // newest message.
        ASSERT_TRUE(r.sub->waitFor([&](const auto&) { return !r.sub->on(topic).empty(); }, kPatientMs))
            << e.entity;
        const QByteArray payload = r.sub->on(topic).back().payload;
        EXPECT_EQ(homeAssistantDiscoveryProblems(topic, payload), QStringList()) << e.entity;
        EXPECT_EQ(energyDashboardAccepts(payload), e.dashboard) << e.entity;
        const QJsonObject cfg = json(payload);
        EXPECT_EQ(cfg.value("name").toString(), e.name);
        EXPECT_EQ(cfg.value("unit_of_measurement").toString(), e.unit) << e.entity;
        EXPECT_EQ(cfg.value("device_class").toString(), e.deviceClass) << e.entity;
        EXPECT_EQ(cfg.value("state_class").toString(), e.stateClass) << e.entity;
    }
    // None of the bogus definitions may have produced any message.
    for (const char* bogus : {"power7", "energy7", "charge0_in", "charge0_out"})
        EXPECT_TRUE(r.sub->on(sensorConfig(bogus)).empty()) << bogus;
    // Loops over zero or more messages: charge 5 has a false flag, so anything on its "out" config
    // must be an empty withdrawal.
    for (const auto& m : r.sub->on(sensorConfig("charge5_out")))
        EXPECT_TRUE(m.payload.isEmpty()) << "an unsigned counter has no 'out'";

    // Wind and the load's counting go: their configs are emptied, the others stay retained.
    EnergyDefinitions fewer = kEnergy;
    // Both pop_back calls remove the last entry: Wind (power 2) and Load (charge 5).
    fewer.power.pop_back();
    fewer.charge.pop_back();
    r.publisher.setEnergyDefinitions(fewer);
    // A withdrawal is an empty payload on the config topic; the loop waits until that is the
    // newest message on each removed entity.
    for (const char* gone : {"power2", "energy2", "charge5_in"})
        ASSERT_TRUE(r.sub->waitFor(
            [&](const auto&) {
                const auto got = r.sub->on(sensorConfig(gone));
                return !got.empty() && got.back().payload.isEmpty();
            },
            kPatientMs))
            << gone;
    // The broker no longer holds the withdrawn configs, because an empty retained payload clears
    // the retained copy, while the kept ones remain.
    const auto retained = retainedNow(r.broker);
    for (const char* kept : {"power1", "energy1", "charge4_in", "charge4_out"})
        EXPECT_TRUE(retained.count(sensorConfig(kept))) << kept;
    for (const char* gone : {"power2", "energy2", "charge5_in"})
        EXPECT_FALSE(retained.count(sensorConfig(gone))) << gone;
    // Every discovery config the broker still retains must pass validation, not only the ones
    // listed above.
    for (const auto& [topic, payload] : retained) {
        if (!topic.startsWith("homeassistant/"))
            continue;
        EXPECT_EQ(homeAssistantDiscoveryProblems(topic, payload), QStringList()) << topic.toStdString();
    }
}

// The totals come every second; the broker gets them once a minute and at once on a new local day.
TEST(EntityPublishing, EnergyStatesGoOutOnceAMinuteAndAtEveryLocalDayBoundary) {
    RunningPublisher r;
    ASSERT_TRUE(r.up()) << r.broker.error().toStdString();
    bool link = false;
    r.publisher.setEnergyDefinitions(kEnergy);
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    // The start is 90 seconds before local midnight, so the run crosses a local day boundary at s
    // = 90.
    const QDateTime start(QDate(2026, 10, 24), QTime(23, 58, 30), berlin);
    // Delivers 181 totals, one per simulated second, from s = 0 to s = 180.
    for (int s = 0; s <= 180; ++s) {
        const QDateTime now = start.addSecs(s);
        r.publisher.onEnergyTotals({EnergyCounterId::Kind::Energy, 1}, {1000.0 + s, 0}, now);
        r.publisher.onEnergyTotals({EnergyCounterId::Kind::Charge, 4}, {10.0 + s, 0.5 * s}, now);
        // Counter 9 has no charge definition, so it must never get a state topic.
        r.publisher.onEnergyTotals({EnergyCounterId::Kind::Charge, 9}, {1, 1}, now); // no definition
    }
    publishedSoFar(r, link);

    // s = 0 is the first send; s = 60 comes a minute later; s = 90 is midnight and is sent at
    // once; s = 150 is a minute after that, so s = 120 and s = 180 are not sent.
    const int sent[] = {0, 60, 90, 150}; // 23:58:30, 23:59:30, 00:00:00 (a new day), 00:01:00
    const auto energy = r.sub->on(r.base + "/energy/1/state");
    const auto charge = r.sub->on(r.base + "/charge/4/state");
    ASSERT_EQ(energy.size(), std::size(sent));
    ASSERT_EQ(charge.size(), std::size(sent));
    for (std::size_t i = 0; i < std::size(sent); ++i) {
        const QString time = isoTimeWithOffset(start.addSecs(sent[i]));
        EXPECT_EQ(json(energy[i].payload).value("time").toString(), time) << i;
        // Energy is published divided by 1000 to match the kWh unit, e.g. at s = 90 the total 1090
        // goes out as 1.09.
        EXPECT_DOUBLE_EQ(json(energy[i].payload).value("value").toDouble(), (1000.0 + sent[i]) / 1000) << i;
        EXPECT_EQ(json(charge[i].payload).value("time").toString(), time) << i;
        // Charge "in" and "out" are published unscaled.
        EXPECT_DOUBLE_EQ(json(charge[i].payload).value("in").toDouble(), 10.0 + sent[i]) << i;
        EXPECT_DOUBLE_EQ(json(charge[i].payload).value("out").toDouble(), 0.5 * sent[i]) << i;
    }
    EXPECT_TRUE(r.sub->on(r.base + "/charge/9/state").empty());
    // A Home Assistant started later reads the last totals at once.
    const auto retained = retainedNow(r.broker);
    ASSERT_TRUE(retained.count(r.base + "/energy/1/state"));
    // The retained energy state is the last one sent, so a subscriber that arrives later reads the
    // latest total.
    EXPECT_EQ(retained.at(r.base + "/energy/1/state"), energy.back().payload);
}

TEST(EntityPublishing, PowerGoesOutWithTheSecondsWhileItIsKnown) {
    RunningPublisher r;
    ASSERT_TRUE(r.up()) << r.broker.error().toStdString();
    bool link = false;
    // The first call flips the link to true, so the device counts as connected before any power
    // arrives.
    publishedSoFar(r, link); // the device is connected
    r.publisher.setEnergyDefinitions(kEnergy);
    r.publisher.onPower(1, 100.0);
    // Several readings within one second collapse to the latest one, so only 150.5 is sent for
    // at(0).
    r.publisher.onPower(1, 150.5); // the latest of the second counts
    // An empty reading means the power is unknown, so nothing is published for channel 2.
    r.publisher.onPower(2, std::nullopt);
    r.publisher.onPower(3, 42.0); // no such power channel defined
    r.publisher.onSecond(secondOf(at(0), demoChannels()));
    // A second with no new reading sends nothing, so exactly two messages are expected.
    r.publisher.onSecond(secondOf(at(1), demoChannels())); // nothing new
    // Negative power is published as it is.
    r.publisher.onPower(1, -3.0);
    r.publisher.onSecond(secondOf(at(2), demoChannels()));
    publishedSoFar(r, link);

    const auto power = r.sub->on(r.base + "/power/1/state");
    ASSERT_EQ(power.size(), 2u);
    EXPECT_EQ(power[0].payload, powerStatePayload(150.5, at(0)));
    EXPECT_EQ(power[1].payload, powerStatePayload(-3.0, at(2)));
    // Power states are live readings and are sent without the retain flag.
    EXPECT_FALSE(power[0].retained);
    EXPECT_TRUE(r.sub->on(r.base + "/power/2/state").empty()) << "an unknown power is not published";
    EXPECT_TRUE(r.sub->on(r.base + "/power/3/state").empty());
}

TEST(EntityPublishing, AlarmsAreProblemSensorsWhoseRiseAndClearAreRetained) {
    RunningPublisher r;
    ASSERT_TRUE(r.up()) << r.broker.error().toStdString();
    const QString low = r.base + "/alarm/2/low", high = r.base + "/alarm/2/high",
                  hot = r.base + "/alarm/5/high", none = r.base + "/alarm/no_frame";
    // A rise told before the definitions arrive is kept and published with them.
    r.publisher.onAlarmEvent({at(0), 5, AlarmKind::High, true, 61, 60});
    const AlarmDefinitions defs{{2, AlarmKind::Low, "Battery low"},
                                {2, AlarmKind::High, "Battery high"},
                                {5, AlarmKind::High, "Heat sink high"},
                                {0, AlarmKind::NoFrame, "No frame"}};
    r.publisher.setAlarmDefinitions(defs);
    // Each defined alarm gets a binary_sensor config with the "problem" device class.
    for (const char* entity : {"alarm2_low", "alarm2_high", "alarm5_high", "alarm_no_frame"}) {
        const QString topic = binaryConfig(entity);
        ASSERT_TRUE(r.sub->waitFor([&](const auto&) { return !r.sub->on(topic).empty(); }, kPatientMs))
            << entity;
        const QByteArray payload = r.sub->on(topic).back().payload;
        EXPECT_EQ(homeAssistantDiscoveryProblems(topic, payload), QStringList()) << entity;
        EXPECT_EQ(json(payload).value("device_class").toString(), "problem") << entity;
    }
    // Initial states: only the alarm that rose early is ON, and every other defined alarm starts
    // OFF.
    for (const auto& [topic, state] : {std::pair{low, "OFF"}, {high, "OFF"}, {hot, "ON"}, {none, "OFF"}})
        EXPECT_TRUE(r.sub->waitForPayload(topic, state, kPatientMs)) << topic.toStdString();

    r.publisher.onAlarmEvent({at(5), 2, AlarmKind::Low, true, 11.7, 11.8});
    r.publisher.onAlarmEvent({at(6), 0, AlarmKind::NoFrame, true, 20, 20});
    // The no-frame alarm rises and clears again, so its topic must carry at least three messages:
    // the initial OFF, then ON, then OFF.
    r.publisher.onAlarmEvent({at(7), 0, AlarmKind::NoFrame, false, 20, 20});
    ASSERT_TRUE(r.sub->waitForPayload(low, "ON", kPatientMs));
    ASSERT_TRUE(r.sub->waitFor([&](const auto&) { return r.sub->on(none).size() >= 3; }, kPatientMs));
    auto retained = retainedNow(r.broker);
    // operator[] inserts an empty value for a missing topic, so a topic that is not retained fails
    // these comparisons.
    EXPECT_EQ(retained[low], "ON");
    EXPECT_EQ(retained[high], "OFF");
    EXPECT_EQ(retained[hot], "ON");
    EXPECT_EQ(retained[none], "OFF");

    // A broker restarted without persistence hears the states again at the reconnection.
    r.broker.stop();
    // Waits until the publisher notices the broker is gone, so the Connected status awaited next
    // comes from a fresh reconnection.
    ASSERT_TRUE(waitUntil([&] { return r.publisher.status() != PublishStatus::Connected; }));
    ASSERT_TRUE(r.broker.start()) << r.broker.error().toStdString();
    ASSERT_TRUE(waitForStatus(r.publisher, PublishStatus::Connected, kPatientMs));
    // Clearing the subscriber's old messages means only states published again after the restart
    // can satisfy the following waits.
    r.sub->clear(); // the subscriber is back once the retained state reaches it
    ASSERT_TRUE(r.sub->waitForPayload(hot, "ON", kPatientMs));
    // Retried with waitUntil because the retained state may not have reached the restarted broker
    // on the first read.
    ASSERT_TRUE(waitUntil([&] { return retainedNow(r.broker)[low] == "ON"; }));

    // The clear goes out; the high battery alarm is no longer defined: config and state go.
    r.publisher.onAlarmEvent({at(9), 2, AlarmKind::Low, false, 12.2, 12.2});
    // Drops the high battery alarm (defs[1]) and keeps the other three definitions.
    r.publisher.setAlarmDefinitions({defs[0], defs[2], defs[3]});
    ASSERT_TRUE(r.sub->waitFor(
        [&](const auto&) {
            const auto got = r.sub->on(binaryConfig("alarm2_high"));
            return !got.empty() && got.back().payload.isEmpty();
        },
        kPatientMs));
    retained = retainedNow(r.broker);
    EXPECT_EQ(retained[low], "OFF");
    // The removed alarm loses both its retained state and its retained config, while the alarm
    // still defined keeps its config.
    EXPECT_FALSE(retained.count(high));
    EXPECT_FALSE(retained.count(binaryConfig("alarm2_high")));
    EXPECT_TRUE(retained.count(binaryConfig("alarm2_low")));
}
