#include "channels/ChannelModel.h"
#include "channels/ChannelWatch.h"
#include "outputs/AlarmHolds.h"
#include "outputs/OutputController.h"
#include "outputs/RelayDecision.h"
#include "publishing/AlarmDiscovery.h"
#include "publishing/DiscoveryRules.h"
#include "publishing/PublisherFixture.h"
#include "publishing/WatchPublishing.h"
#include "support/SampleSettings.h"
#include "support/Waiting.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

using namespace vora;
using namespace vora::test;

namespace {

const QString kBase = QStringLiteral("vora/127-0-0-1");
const QString kClientId = QStringLiteral("vora-127-0-0-1");

QString commandTopic(int relay) {
    return QStringLiteral("%1/relay/%2/set").arg(kBase).arg(relay);
}

struct User {
    QString name;
    QString password;
};
const User kProgram{QStringLiteral("vora"), QStringLiteral("vora-secret")};
const User kHomeAssistant{QStringLiteral("homeassistant"), QStringLiteral("ha-secret")};
const User kGuest{QStringLiteral("guest"), QStringLiteral("guest-secret")};

// A broker with the ACL of docs/mosquitto-acl.example and its three users, and the publisher
// connected as the program's user.
struct CommandBroker {
    Broker broker;
    TestEnv env;
    Publisher publisher{quickTimings(), nullptr};
    QStringList log;                            // the publisher's lines about refused commands
    std::vector<std::pair<int, bool>> commands; // relayCommand(relay, on)
    std::unique_ptr<Subscriber> homeAssistant;  // what Home Assistant's user reads

    CommandBroker() {
        for (const User& u : {kProgram, kHomeAssistant, kGuest})
            broker.addUser(u.name, u.password);
        broker.setAclFile(QStringLiteral(VORA_SOURCE_DIR "/docs/mosquitto-acl.example"));
        publisher.setCommandLog([this](const QString& line) { log << line; });
        QObject::connect(&publisher, &Publisher::relayCommand,
                         [this](int relay, bool on) { commands.emplace_back(relay, on); });
    }

    bool start() {
        if (!broker.start())
            return false;
        homeAssistant = std::make_unique<Subscriber>(broker.plainPort(), QStringLiteral("#"), QString(),
                                                     kHomeAssistant.name, kHomeAssistant.password);
        return homeAssistant->connected();
    }

    bool apply(bool acceptCommands) {
        MqttSettings s = brokerSettings(broker.port());
        s.user = kProgram.name;
        s.acceptCommands = acceptCommands;
        publisher.apply(s, kProgram.password, QStringLiteral("127.0.0.1"));
        return waitForStatus(publisher, PublishStatus::Connected, kPatientMs);
    }

    // Publishes with QoS 1 as `user`: when this returns the broker has taken (or dropped) it.
    bool publishAs(const User& user, const QString& topic, const QByteArray& payload, bool retain = false) {
        const QString file = env.dir() + QStringLiteral("/payload");
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(payload) != payload.size())
            return false;
        f.close();
        QStringList args{"-h", "127.0.0.1", "-p", QString::number(broker.plainPort()),
                         "-u", user.name,   "-P", user.password,
                         "-q", "1",         "-t", topic,
                         "-f", file};
        if (retain)
            args << "-r";
        QString output;
        const bool ok = runTool(QStringLiteral("mosquitto_pub"), args, &output);
        EXPECT_TRUE(ok) << output.toStdString();
        return ok;
    }

    bool commanded(int relay, bool on) {
        return waitUntil([&] {
            return std::find(commands.begin(), commands.end(), std::pair{relay, on}) != commands.end();
        });
    }

    // The program's sessions the broker logged so far.
    int sessions() const {
        return int(broker.log().count(QStringLiteral(" as ") + kClientId + QStringLiteral(" ")));
    }

    // The topics the broker logged as subscribed by the program now: its latest session's
    // subscriptions less those it unsubscribed since.
    QStringList subscriptions() const {
        const QString text = broker.log();
        const qsizetype session = text.lastIndexOf(QStringLiteral(" as ") + kClientId + QStringLiteral(" "));
        const QRegularExpression line(
            QStringLiteral("^\\d+: %1 (\\d+ )?(\\S+)$").arg(QRegularExpression::escape(kClientId)),
            QRegularExpression::MultilineOption);
        QStringList topics;
        for (auto it = line.globalMatch(text.mid(std::max<qsizetype>(session, 0))); it.hasNext();) {
            const auto m = it.next();
            if (!m.captured(1).isEmpty())
                topics << m.captured(2); // "<client> <qos> <topic>": subscribed
            else
                topics.removeAll(m.captured(2)); // "<client> <topic>": unsubscribed
        }
        return topics;
    }
};

// Waits until the broker logged every subscription of the program's session (the link's config
// topic is among the last), then gives those that are not discovery configs.
QStringList commandSubscriptions(const CommandBroker& c) {
    const QString last = linkConfigTopic({QStringLiteral("127-0-0-1"), kBase});
    EXPECT_TRUE(waitUntil([&] { return c.subscriptions().contains(last); })) << c.broker.log().toStdString();
    QStringList others;
    for (const QString& t : c.subscriptions())
        if (!t.startsWith(QStringLiteral("homeassistant/")))
            others << t;
    return others;
}

} // namespace

TEST(RelayCommands, OnlyHomeAssistantsUserCommandsAndTheGateCountsWhatItRefuses) {
    CommandBroker c;
    ASSERT_TRUE(c.start()) << c.broker.error().toStdString();
    ASSERT_TRUE(c.apply(true)) << c.publisher.statusDetail().toStdString();

    // Each relay is a switch whose config passes Home Assistant's rules; no relay binary_sensor.
    for (int relay = 1; relay <= kRelayCount; ++relay) {
        const QString topic =
            QStringLiteral("homeassistant/switch/vora_127-0-0-1_relay%1_switch/config").arg(relay);
        ASSERT_TRUE(c.homeAssistant->waitFor([&](const auto&) { return !c.homeAssistant->on(topic).empty(); },
                                             kPatientMs));
        const QByteArray config = c.homeAssistant->on(topic).back().payload;
        EXPECT_EQ(homeAssistantDiscoveryProblems(topic, config), QStringList()) << relay;
        EXPECT_EQ(QJsonDocument::fromJson(config).object().value("command_topic").toString(),
                  commandTopic(relay));
        const QString sensor =
            QStringLiteral("homeassistant/binary_sensor/vora_127-0-0-1_relay%1/config").arg(relay);
        for (const auto& m : c.homeAssistant->on(sensor))
            EXPECT_TRUE(m.payload.isEmpty()) << relay;
    }
    // Exactly the four command topics, besides the discovery configs.
    EXPECT_EQ(commandSubscriptions(c),
              QStringList({commandTopic(1), commandTopic(2), commandTopic(3), commandTopic(4)}));

    // Another user's command is dropped by the broker; Home Assistant's, sent after it, arrives.
    ASSERT_TRUE(c.publishAs(kGuest, commandTopic(1), "ON"));
    ASSERT_TRUE(c.publishAs(kHomeAssistant, commandTopic(2), "ON"));
    ASSERT_TRUE(c.commanded(2, true));
    EXPECT_EQ(c.commands, (std::vector<std::pair<int, bool>>{{2, true}}));
    EXPECT_TRUE(c.broker.log().contains(QStringLiteral("Denied PUBLISH"))) << c.broker.log().toStdString();

    // Payloads other than exactly ON and OFF are refused, counted and logged without their bulk.
    QByteArray junk(200, 'A');
    junk[3] = '\x01';
    const QByteArray bad[] = {"on", "ON ", "1", "true", junk};
    for (const QByteArray& payload : bad)
        ASSERT_TRUE(c.publishAs(kHomeAssistant, commandTopic(3), payload));
    ASSERT_TRUE(c.publishAs(kHomeAssistant, commandTopic(3), "OFF"));
    ASSERT_TRUE(c.commanded(3, false));
    EXPECT_EQ(c.commands.size(), 2u);
    EXPECT_EQ(c.publisher.commandCounts().badPayload, int(std::size(bad)));
    ASSERT_EQ(c.log.size(), qsizetype(std::size(bad)));
    for (const QString& line : c.log)
        EXPECT_TRUE(line.startsWith(
            QStringLiteral("Relay command on \"%1\" refused: payload is not ON or OFF (payload ")
                .arg(commandTopic(3))))
            << line.toStdString();
    EXPECT_TRUE(
        c.log.back().endsWith(QStringLiteral("(payload \"AAA?AAAAAAAAAAAAAAAAAAAAAAAAAAAA…\" (200 bytes)).")))
        << c.log.back().toStdString();

    // Two commands a second per relay: the third within the second is refused, the next second
    // takes one again. The program's clock stands still until told.
    c.log.clear();
    for (const QByteArray payload : {"ON", "OFF", "ON"})
        ASSERT_TRUE(c.publishAs(kHomeAssistant, commandTopic(4), payload));
    c.env.clock.advanceMs(1000);
    ASSERT_TRUE(c.publishAs(kHomeAssistant, commandTopic(1), "OFF"));
    ASSERT_TRUE(c.commanded(1, false));
    EXPECT_EQ(c.commands,
              (std::vector<std::pair<int, bool>>{{2, true}, {3, false}, {4, true}, {4, false}, {1, false}}));
    EXPECT_EQ(c.publisher.commandCounts().tooFast, 1);
    ASSERT_EQ(c.log.size(), 1);
    EXPECT_EQ(c.log.front(),
              QStringLiteral("Relay command on \"%1\" refused: too many commands a second for this "
                             "relay (payload \"ON\" (2 bytes)).")
                  .arg(commandTopic(4)));
    EXPECT_EQ(c.publisher.commandCounts().accepted, 5);
    EXPECT_EQ(c.publisher.commandCounts().refused(), int(std::size(bad)) + 1);
}

TEST(RelayCommands, ARetainedCommandIsNeverActedOnAndSwitchingOffLeavesNoCommandTopic) {
    CommandBroker c;
    ASSERT_TRUE(c.start()) << c.broker.error().toStdString();
    // Left on the broker before the program connects: it comes with the subscription.
    ASSERT_TRUE(c.publishAs(kHomeAssistant, commandTopic(1), "ON", true));
    ASSERT_TRUE(c.apply(true)) << c.publisher.statusDetail().toStdString();
    ASSERT_TRUE(c.publishAs(kHomeAssistant, commandTopic(2), "OFF"));
    ASSERT_TRUE(c.commanded(2, false));
    EXPECT_EQ(c.commands, (std::vector<std::pair<int, bool>>{{2, false}}));
    EXPECT_EQ(c.publisher.commandCounts().retained, 1);
    EXPECT_EQ(c.log, QStringList(
                         QStringLiteral("Relay command on \"%1\" refused: a retained command is not acted on "
                                        "(payload \"ON\" (2 bytes)).")
                             .arg(commandTopic(1))));

    // Off again: the relays are binary sensors once more and no command topic is subscribed.
    const QString switchConfig = QStringLiteral("homeassistant/switch/vora_127-0-0-1_relay1_switch/config");
    const QString sensorConfig = QStringLiteral("homeassistant/binary_sensor/vora_127-0-0-1_relay1/config");
    c.homeAssistant->clear();
    const int sessions = c.sessions();
    ASSERT_TRUE(c.apply(false));
    EXPECT_TRUE(waitUntil([&] { return commandSubscriptions(c).isEmpty(); })) << c.broker.log().toStdString();
    ASSERT_TRUE(c.homeAssistant->waitFor(
        [&](const auto&) {
            const auto sw = c.homeAssistant->on(switchConfig);
            const auto sensor = c.homeAssistant->on(sensorConfig);
            return !sw.empty() && sw.back().payload.isEmpty() && !sensor.empty() &&
                   !sensor.back().payload.isEmpty();
        },
        kPatientMs));
    EXPECT_EQ(homeAssistantDiscoveryProblems(sensorConfig, c.homeAssistant->on(sensorConfig).back().payload),
              QStringList());

    // On once more: the same session subscribes the command topics again and hears a command.
    c.homeAssistant->clear();
    ASSERT_TRUE(c.apply(true));
    EXPECT_TRUE(waitUntil([&] { return commandSubscriptions(c).size() == kRelayCount; }))
        << c.broker.log().toStdString();
    ASSERT_TRUE(c.publishAs(kHomeAssistant, commandTopic(3), "ON"));
    ASSERT_TRUE(c.commanded(3, true));
    EXPECT_EQ(c.sessions(), sessions) << "switching commands on and off keeps the connection";
    ASSERT_TRUE(c.homeAssistant->waitFor(
        [&](const auto&) {
            const auto sw = c.homeAssistant->on(switchConfig);
            const auto sensor = c.homeAssistant->on(sensorConfig);
            return !sw.empty() && !sw.back().payload.isEmpty() && !sensor.empty() &&
                   sensor.back().payload.isEmpty();
        },
        kPatientMs));
}

// The programs' wiring: an accepted command becomes the relay's manual override (the relay line
// follows it), and the watch's alarms appear on the broker as problem sensors that rise.
TEST(RelayCommands, ACommandBecomesAnOverrideAndAnAlarmRisesOnTheBroker) {
    CommandBroker c;
    ASSERT_TRUE(c.start()) << c.broker.error().toStdString();
    ChannelModel model;
    model.setUnitIndex(3, 1);
    model.setEnabled(3, true);
    ChannelWatch watch(model);
    watch.timer()->stop();
    AlarmSettings alarms = test::lowVoltageDisconnect();
    alarms.channels[2].delaySeconds = 0;
    ASSERT_TRUE(watch.apply({}, alarms).isEmpty());
    OutputController outputs;
    QStringList refused;
    publishWatch(watch, c.publisher, outputs, [&](const QString& line) { refused << line; });
    followAlarmHolds(watch, outputs);
    ASSERT_TRUE(c.apply(true)) << c.publisher.statusDetail().toStdString();

    // The battery's alarm is announced as a problem sensor, not active.
    const QString state = alarmStateTopic(kBase, 3, AlarmKind::Low);
    ASSERT_TRUE(c.homeAssistant->waitForPayload(state, "OFF", kPatientMs));

    ASSERT_TRUE(c.publishAs(kHomeAssistant, commandTopic(3), "ON"));
    ASSERT_TRUE(c.commanded(3, true));
    const RelayDecision d = outputs.decision(3);
    EXPECT_TRUE(d.on);
    EXPECT_EQ(d.source, RelaySource::Override);
    EXPECT_EQ(outputs.states()[2], kRelayOn);
    EXPECT_TRUE(refused.isEmpty());

    // A battery below its limit raises the alarm on the broker, and its hold drops relay 2.
    watch.evaluator().addSample(3, c.env.clock.now(), 11.0);
    watch.tick(); // tells the changed alarms, as the frame or the second would
    ASSERT_TRUE(c.homeAssistant->waitForPayload(state, "ON", kPatientMs));
    EXPECT_EQ(outputs.decision(2).source, RelaySource::Alarm);
    EXPECT_FALSE(outputs.decision(2).on);
}
