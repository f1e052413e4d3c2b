#include "ServiceProcess.h"
#include "NotifySocket.h"

#include "../publishing/Broker.h"

#include "app/TForm10.h"
#include "channels/AlarmSettings.h"
#include "channels/EnergySettings.h"
#include "history/HistoryEnergy.h"
#include "history/HistoryFeed.h"
#include "history/HistoryReader.h"
#include "history/HistorySeries.h"
#include "history/ui/HistoryChart.h"
#include "history/ui/HistoryWindow.h"
#include "link/LinkController.h"
#include "outputs/OutputController.h"
#include "outputs/RelayLinePeer.h"
#include "platform/RegionalFormat.h"
#include "publishing/MqttSettings.h"
#include "publishing/ui/MqttPublishing.h"
#include "service/ServiceSettings.h"
#include "service/ViewerPeers.h"
#include "settings/Catalogue.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "support/SampleSettings.h"
#include "support/TestEnv.h"
#include "widgets/Readout.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <map>

using namespace vora;
using namespace vora::test;

namespace {

// A settings store and history folder of its own, the simulator, and the service started on them.
class ServiceProcessTest : public ::testing::Test {
protected:
    // The simulator sends a frame every `intervalMs`; the settings point the service at it.
    void prepare(int intervalMs = 20) {
        ASSERT_TRUE(sim.start(intervalMs)) << sim.child().output().toStdString();
        WriteSetting(keys::Root, names::InterfaceIp, QStringLiteral("127.0.0.1"));
        WriteSetting(keys::Root, names::Port, QString::number(sim.port()));
        viewerPort = freePort();
        WriteSetting(serviceNames::Key, serviceNames::ViewerPort, QString::number(viewerPort));
        WriteSetting(serviceNames::Key, serviceNames::HttpPort, QStringLiteral("0"));
        WriteSetting(keys::EnableMeasurement, measureName(1), QStringLiteral("true"));
    }

    void startService(const QProcessEnvironment& extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(extra);
        ASSERT_TRUE(service.start(builtProgram(QStringLiteral("src/service/vora-service")), {}, env));
        ASSERT_TRUE(
            service.waitForOutput("Connected to the device at 127.0.0.1:" + QByteArray::number(sim.port())))
            << service.output().toStdString();
    }

    TestEnv env;
    Simulator sim;
    Child service;
    quint16 viewerPort = 0;
};

// True when the bytes are whole ramp frames, each one after the other (word 1 counts up by 16).
::testing::AssertionResult wholeFramesInOrder(const QByteArray& bytes) {
    if (bytes.size() % 18 != 0)
        return ::testing::AssertionFailure() << bytes.size() << " bytes are not whole frames";
    int previous = -1;
    for (qsizetype at = 0; at < bytes.size(); at += 18) {
        auto word = [&](int i) {
            return (static_cast<quint8>(bytes[at + 2 * i]) << 8) | static_cast<quint8>(bytes[at + 2 * i + 1]);
        };
        const int n = word(0);
        for (int i = 1; i < 9; ++i)
            if (word(i) != (i * 455 + n) % 4096)
                return ::testing::AssertionFailure() << "frame at byte " << at << " is not a whole frame";
        if (previous >= 0 && n != (previous + 16) % 4096)
            return ::testing::AssertionFailure() << "frame " << n << " follows " << previous;
        previous = n;
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(ServiceProcessTest, TwoViewersGetEveryFrameInOrderWhileAStalledOneIsDropped) {
    prepare(1); // fast, so the stalled viewer's bytes pile up soon
    startService();
    ASSERT_TRUE(service.waitForOutput("Viewers may connect"));
    test::ViewerPeer a(viewerPort), b(viewerPort);
    ASSERT_TRUE(service.waitForOutput("(2 of 8)")) << service.output().toStdString();

    // The third connects and never reads, with a small receive buffer.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(viewerPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Viewers' relay lines are read and thrown away.
    a.socket.write("CMD1111\r");

    EXPECT_TRUE(service.waitForOutput("it stopped reading", 120000)) << service.output().toStdString();
    ::close(fd);
    // Both readers go on receiving after the drop.
    const qsizetype atDrop = a.got.size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.got.size() > atDrop + 18 * 20; }, 20000));
    a.socket.disconnectFromHost();
    b.socket.disconnectFromHost();
    ASSERT_TRUE(service.waitForOutput("line ends), discarded"));
    EXPECT_TRUE(wholeFramesInOrder(a.got));
    EXPECT_TRUE(wholeFramesInOrder(b.got));
    EXPECT_GT(a.got.size(), 64 * 1024);
    // The simulator heard no relay line from the viewers, only the service's own.
    EXPECT_FALSE(sim.child().output().contains("CMD1111"));
}

TEST_F(ServiceProcessTest, SigtermPublishesOfflineAndStops) {
    prepare();
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    writeMqttSettings(test::brokerSettings(broker.port(), QStringLiteral("vora/test")));
    Subscriber subscriber(broker.plainPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.connected(); }, 10000));

    startService();
    ASSERT_TRUE(subscriber.waitForPayload(QStringLiteral("vora/test/availability"), "online", 15000));
    QElapsedTimer t;
    t.start();
    service.signal(SIGTERM);
    ASSERT_TRUE(subscriber.waitForPayload(QStringLiteral("vora/test/availability"), "offline", 15000));
    ASSERT_TRUE(service.waitForExit());
    std::printf("stopped %lld ms after SIGTERM\n", static_cast<long long>(t.elapsed()));
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);
    EXPECT_TRUE(service.output().contains("<5>Stopped")) << service.output().toStdString();
    EXPECT_TRUE(sim.child().waitForOutput("client disconnected"));
}

// Voluntary context switches (sleeps that ended) of each thread of a process, by thread id.
std::map<QString, qint64> threadWakeUps(qint64 pid) {
    std::map<QString, qint64> out;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(tid + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                out[tid] = line.mid(24).trimmed().toLongLong();
    }
    return out;
}

// Recording nine channels and publishing them, each thread of the service sleeps between frames
// unless there is work: none wakes on a short timer of its own to look for work. (The main
// thread has the frames and the relay timers; the others a second's hand-over each.)
TEST_F(ServiceProcessTest, ThreadsSleepUntilThereIsWork) {
    prepare(250); // four frames a second, as the device sends them
    for (int n = 2; n <= 9; ++n)
        WriteSetting(keys::EnableMeasurement, measureName(n), QStringLiteral("true"));
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    writeMqttSettings(test::brokerSettings(broker.port(), QStringLiteral("vora/test")));
    Subscriber subscriber(broker.plainPort(), QStringLiteral("vora/test/#"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.connected(); }, 10000));
    startService();
    ASSERT_TRUE(service.waitForOutput("Viewers may connect"));
    ViewerPeer viewer(viewerPort);
    // Everything runs: states reach the broker, the history has its first seconds.
    ASSERT_TRUE(
        subscriber.waitFor([](const std::vector<Subscriber::Message>& m) { return m.size() > 40; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.got.size() >= 18 * 8; }, 20000));

    const auto before = threadWakeUps(service.pid());
    const qsizetype framesBefore = viewer.got.size() / 18;
    constexpr int kFrames = 60;
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.got.size() / 18 >= framesBefore + kFrames; }, 60000));
    const auto after = threadWakeUps(service.pid());
    const double frames = static_cast<double>(viewer.got.size() / 18 - framesBefore);
    const QString mainThread = QString::number(service.pid());
    for (const auto& [tid, count] : after) {
        const auto was = before.find(tid);
        if (was == before.end())
            continue; // a thread that came and went meanwhile
        const double perFrame = static_cast<double>(count - was->second) / frames;
        // A thread looking for work every 100 ms would wake 2.5 times a frame.
        EXPECT_LE(perFrame, tid == mainThread ? 3.0 : 2.0) << "thread " << tid.toStdString();
        std::printf("thread %s: %.2f wake-ups a frame\n", qPrintable(tid), perFrame);
    }
}

TEST_F(ServiceProcessTest, SpeaksTheNotifyProtocol) {
    prepare();
    NotifySocket notify;
    ASSERT_TRUE(notify.isOpen());
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("NOTIFY_SOCKET"), notify.path());
    extra.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("2000000"));
    startService(extra);
    const int ready = notify.waitFor("READY=1");
    ASSERT_GE(ready, 0);
    EXPECT_TRUE(notify.received()[ready].contains("STATUS=link ")) << notify.received()[ready].toStdString();
    // Pinged at half the period, so more than one ping comes while the service runs.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            int pings = 0;
            for (const QByteArray& m : notify.received())
                pings += NotifySocket::hasLine(m, "WATCHDOG=1");
            return pings >= 2;
        },
        20000));
    EXPECT_GE(notify.waitFor("STATUS=link connected", 20000), 0);
    service.signal(SIGTERM);
    EXPECT_GE(notify.waitFor("STOPPING=1"), 0);
    ASSERT_TRUE(service.waitForExit());
}

TEST_F(ServiceProcessTest, SigkillAndRestartLoseAtMostASecondOfHistory) {
    prepare();
    startService();
    const QString path = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tavrel/history.sqlite3");
    auto newest = [&] {
        try {
            HistoryReader reader(path);
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            const auto samples = reader.samples(1, now - 3600, now + 10);
            return samples.empty() ? qint64{0} : samples.back().second;
        } catch (const std::exception&) {
            return qint64{0}; // the service has not made its tables yet
        }
    };
    // Recording has run for a few seconds.
    const qint64 started = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return newest() >= started + 3; }, 20000));
    const qint64 killedAt = QDateTime::currentMSecsSinceEpoch();
    service.signal(SIGKILL);
    ASSERT_TRUE(service.waitForExit());
    // The seconds up to one before the kill are on disk.
    EXPECT_GE(newest() * 1000, killedAt - 2000) << "newest " << newest() << " killed at " << killedAt;

    Child again;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    ASSERT_TRUE(again.start(builtProgram(QStringLiteral("src/service/vora-service")), {}, env));
    const qint64 restarted = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return newest() >= restarted + 1; }, 30000))
        << again.output().toStdString();
    again.signal(SIGTERM);
    ASSERT_TRUE(again.waitForExit());
}

TEST_F(ServiceProcessTest, ServesTheHistoryAndMetricsOverHttp) {
    prepare();
    const quint16 httpPort = freePort();
    WriteSetting(serviceNames::Key, serviceNames::HttpPort, QString::number(httpPort));
    startService();
    ASSERT_TRUE(service.waitForOutput("HTTP on 127.0.0.1")) << service.output().toStdString();
    const QString path = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tavrel/history.sqlite3");
    const qint64 from = QDateTime::currentSecsSinceEpoch() - 60;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            try {
                return HistoryReader(path).samples(1, from, from + 120).size() >= 3;
            } catch (const std::exception&) {
                return false; // the service has not made its tables yet
            }
        },
        20000));

    QNetworkAccessManager net;
    auto get = [&](const QString& pathAndQuery) {
        QNetworkReply* reply = net.get(
            QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(httpPort).arg(pathAndQuery))));
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    };
    const QString iso = QStringLiteral("yyyy-MM-ddTHH:mm:ssZ");
    const QString fromText = QDateTime::fromSecsSinceEpoch(from, Qt::UTC).toString(iso);
    const QString toText = QDateTime::fromSecsSinceEpoch(from + 120, Qt::UTC).toString(iso);
    const QJsonObject h =
        QJsonDocument::fromJson(
            get(QStringLiteral("/api/history?channel=1&from=%1&to=%2&step=1").arg(fromText, toText)))
            .object();
    const auto stored = HistoryReader(path).samples(1, from, from + 120);
    const QJsonArray points = h.value("points").toArray();
    // The answer holds what the file held when it was asked (and perhaps a second more).
    ASSERT_GE(static_cast<std::size_t>(points.size()) + 1, stored.size());
    ASSERT_FALSE(points.isEmpty());
    EXPECT_EQ(points[0].toObject().value("t").toInteger(), stored[0].second);
    // Written as the shortest text of the stored single-precision value.
    EXPECT_EQ(static_cast<float>(points[0].toObject().value("mean").toDouble()), stored[0].value);

    const QByteArray metrics = get(QStringLiteral("/metrics"));
    EXPECT_TRUE(metrics.contains("vora_link_up 1\n")) << metrics.toStdString();
    EXPECT_TRUE(metrics.contains("vora_channel_value{channel=\"1\"")) << metrics.toStdString();
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (!promtool.isEmpty()) {
        QProcess p;
        p.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
        ASSERT_TRUE(p.waitForStarted());
        p.write(metrics);
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    service.signal(SIGTERM);
    ASSERT_TRUE(service.waitForExit());
}

TEST(ServiceProgram, LinksNoQtGuiOrWidgets) {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {builtProgram(QStringLiteral("src/service/vora-service"))});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QByteArray libraries = ldd.readAllStandardOutput();
    ASSERT_TRUE(libraries.contains("libQt6Core")) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains("libQt6Gui")) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains("libQt6Widgets")) << libraries.toStdString();
}

TEST(ServiceProgram, ChecksItsConfiguration) {
    struct Case {
        const char* what;
        QString key, name, value;
        int exitCode;
        QByteArray reason;
    };
    const Case cases[] = {
        {"usable", {}, {}, {}, 0, "The configuration is usable."},
        {"no device address", keys::Root, names::InterfaceIp, "", 1,
         "The device address (\"Interface IP\") is not set"},
        {"bad viewer port", serviceNames::Key, serviceNames::ViewerPort, "70000", 1,
         "\"Viewer port\" is '70000': it must be a whole number from 1 to 65535"},
        {"bad viewer address", serviceNames::Key, serviceNames::ViewerAddress, "localhost:80", 1,
         "\"Viewer address\" is 'localhost:80': it must be an IP address"},
        {"ports clash", serviceNames::Key, serviceNames::HttpPort, "2001", 1,
         "\"Viewer port\" and \"HTTP port\" are both 2001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestEnv env;
        WriteSetting(keys::Root, names::InterfaceIp, QStringLiteral("127.0.0.1"));
        WriteSetting(keys::Root, names::Port, QStringLiteral("2000"));
        if (!c.key.isEmpty())
            WriteSetting(c.key, c.name, c.value);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(builtProgram(QStringLiteral("src/service/vora-service")),
                {QStringLiteral("--check-config"), QStringLiteral("--config"), env.dir()});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QByteArray said = p.readAll();
        EXPECT_EQ(p.exitCode(), c.exitCode) << said.toStdString();
        EXPECT_TRUE(said.contains(c.reason)) << said.toStdString();
    }
}

TEST(ServiceProgram, ReadsTheBrokerPasswordFromCredentialsOrAPrivateFile) {
    QTemporaryDir dir;
    auto write = [&](const QString& name, const QByteArray& text, QFileDevice::Permissions mode) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        f.setPermissions(mode);
        return f.fileName();
    };
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QString privateFile = write(QStringLiteral("private"), "from-file\n", owner);
    const QString openFile = write(QStringLiteral("open"), "readable", owner | QFileDevice::ReadOther);
    QDir(dir.path()).mkdir(QStringLiteral("creds"));
    write(QStringLiteral("creds/mqtt-password"), "from-systemd\n", owner);

    QString problem;
    {
        ScopedEnv none("CREDENTIALS_DIRECTORY", "");
        EXPECT_EQ(readBrokerPassword(privateFile, problem), "from-file");
        EXPECT_TRUE(problem.isEmpty());
        EXPECT_EQ(readBrokerPassword(openFile, problem), "");
        EXPECT_TRUE(problem.contains("make it mode 0600")) << problem.toStdString();
        problem.clear();
        EXPECT_EQ(readBrokerPassword(dir.filePath(QStringLiteral("absent")), problem), "");
        EXPECT_TRUE(problem.contains("does not exist"));
        EXPECT_EQ(readBrokerPassword({}, problem), "");
    }
    {
        ScopedEnv creds("CREDENTIALS_DIRECTORY", dir.filePath(QStringLiteral("creds")).toLocal8Bit());
        EXPECT_EQ(readBrokerPassword(privateFile, problem), "from-systemd");
    }
}

TEST_F(ServiceProcessTest, SighupReadsTheSettingsAgain) {
    prepare();
    startService();
    ASSERT_TRUE(
        service.waitForOutput("Viewers may connect to 127.0.0.1 port " + QByteArray::number(viewerPort)));
    const quint16 newPort = freePort();
    WriteSetting(serviceNames::Key, serviceNames::ViewerPort, QString::number(newPort));
    service.signal(SIGHUP);
    ASSERT_TRUE(service.waitForOutput("Viewers may connect to 127.0.0.1 port " + QByteArray::number(newPort)))
        << service.output().toStdString();
    test::ViewerPeer v(newPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.got.size() >= 18 * 3; }, 15000));
    // The link was not disturbed: one connection since the start.
    EXPECT_EQ(service.output().count("Connected to the device"), 1);
    service.signal(SIGTERM);
    ASSERT_TRUE(service.waitForExit());
    EXPECT_EQ(service.exitCode(), 0);
}

TEST_F(ServiceProcessTest, TheDesktopThroughTheServiceShowsTheFramesAndLeavesTheOutputsToIt) {
    runFirstRunInitialisation(); // the desktop's defaults, then the test's addresses over them
    env.ui.clear();
    prepare(50);
    startService();
    ASSERT_TRUE(service.waitForOutput("Viewers may connect"));
    // The service has read its settings: the desktop's address may now name the service.
    WriteSetting(keys::Root, names::Port, QString::number(viewerPort));
    WriteSetting(keys::Service, names::DesktopThroughService, QStringLiteral("yes"));

    TForm10 window;
    ASSERT_TRUE(window.throughService());
    auto* role = window.findChild<QLabel*>(QStringLiteral("Role"));
    ASSERT_NE(role, nullptr);
    EXPECT_EQ(role->text(), QStringLiteral("via service"));
    EXPECT_FALSE(role->isHidden());
    auto* feed = window.findChild<HistoryFeed*>();
    ASSERT_NE(feed, nullptr);
    EXPECT_FALSE(feed->recording());
    EXPECT_FALSE(window.mqtt().owner());

    window.findChild<QPushButton*>(QStringLiteral("Connect"))->click();
    ASSERT_TRUE(service.waitForOutput("Viewer 127.0.0.1")) << service.output().toStdString();
    // The meters follow the service's frames: the ramp changes channel 1 from frame to frame.
    auto* readout = window.findChild<Readout*>(QStringLiteral("Meter1dig"));
    ASSERT_NE(readout, nullptr);
    const QString blank = readout->text();
    QStringList seen;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (readout->text() != blank && !seen.contains(readout->text()))
                seen << readout->text();
            return seen.size() >= 3;
        },
        20000))
        << seen.join(' ').toStdString();
    ASSERT_EQ(window.link().state(), LinkController::State::Connected);

    // The relay line's second passes a few times: nothing goes to the service.
    for (int i = 0; i < 3; ++i) {
        window.outputs().Timer3Timer();
        window.outputs().CmdTimer1Timer();
    }
    // A frame comes after the ticks, so anything written would have been sent by now.
    const QString before = window.model().record(1).text;
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.model().record(1).text != before; }, 20000));
    window.findChild<QPushButton*>(QStringLiteral("Connect"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.output().contains(" left: "); }, 15000))
        << service.output().toStdString();
    EXPECT_FALSE(service.output().contains("discarded")) << service.output().toStdString();

    // Unticked, the window is the owner talking to a device again, and the choice is stored.
    window.findChild<QCheckBox*>(QStringLiteral("ThroughService"))->click();
    EXPECT_FALSE(window.throughService());
    EXPECT_TRUE(feed->recording());
    EXPECT_TRUE(window.mqtt().owner());
    EXPECT_TRUE(role->isHidden());
    EXPECT_EQ(env.stored(keys::Service, names::DesktopThroughService), QStringLiteral("no"));
}

// A desktop on the same machine that stored the viewer port as its address must not make the
// service read its own stream.
TEST_F(ServiceProcessTest, RefusesItsOwnViewerPortAsTheDeviceAddress) {
    prepare();
    WriteSetting(keys::Root, names::Port, QString::number(viewerPort));
    ASSERT_TRUE(service.start(builtProgram(QStringLiteral("src/service/vora-service")), {}));
    ASSERT_TRUE(service.waitForOutput("is this service's own viewer port")) << service.output().toStdString();
    EXPECT_FALSE(service.output().contains("Connected to the device")) << service.output().toStdString();
    service.signal(SIGTERM);
    ASSERT_TRUE(service.waitForExit());
}

// Through the service, View > History reads the service's history over HTTP: the desktop's own
// history folder here is empty, so every point drawn came from the service.
TEST_F(ServiceProcessTest, TheDesktopThroughTheServiceBrowsesItsHistory) {
    runFirstRunInitialisation();
    env.ui.clear();
    prepare(50);
    const quint16 httpPort = freePort();
    WriteSetting(serviceNames::Key, serviceNames::HttpPort, QString::number(httpPort));
    startService();
    ASSERT_TRUE(service.waitForOutput("HTTP on")) << service.output().toStdString();
    WriteSetting(keys::Root, names::Port, QString::number(viewerPort));
    WriteSetting(keys::Service, names::DesktopThroughService, QStringLiteral("yes"));
    QTemporaryDir desktopData;
    qputenv("XDG_DATA_HOME", desktopData.path().toLocal8Bit()); // the fixture's folder comes back at its end
    env.clock.set(QDateTime::currentDateTime());

    TForm10 window;
    ASSERT_TRUE(window.throughService());
    window.historyClick();
    auto* history = window.findChild<HistoryWindow*>();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isRemote());
    EXPECT_TRUE(history->findChild<QWidget*>(QStringLiteral("HistoryImport"))->isHidden());
    // The service records a sample a second: the view is asked again until channel 1 has points.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const ChannelPlot& plot : history->chart()->plots())
                if (plot.channel == 1 && plot.series.x.size() >= 2)
                    return true;
            history->showPeriod(HistoryWindow::Day, QDate::currentDate());
            QTest::qWait(200);
            return false;
        },
        30000))
        << service.output().toStdString();

    // Unticked, the window browses the local file again.
    window.findChild<QCheckBox*>(QStringLiteral("ThroughService"))->click();
    window.historyClick();
    history = window.findChild<HistoryWindow*>();
    ASSERT_NE(history, nullptr);
    EXPECT_FALSE(history->isRemote());
}

// The low-voltage disconnect in the running service: the device's battery frames fall below the
// limit, the relay line the service sends drops relay 2 once the delay has passed, and brings it
// back once the battery has been above the limit plus hysteresis as long.
TEST_F(ServiceProcessTest, ALowBatteryDropsTheRelayOnTheWireAndItsRecoveryBringsItBack) {
    test::RelayLinePeer device;
    WriteSetting(keys::Root, names::InterfaceIp, QStringLiteral("127.0.0.1"));
    WriteSetting(keys::Root, names::Port, QString::number(device.port()));
    WriteSetting(serviceNames::Key, serviceNames::ViewerPort, QString::number(freePort()));
    WriteSetting(serviceNames::Key, serviceNames::HttpPort, QStringLiteral("0"));
    WriteSetting(keys::EnableMeasurement, measureName(3), QStringLiteral("true"));
    WriteSetting(keys::Units, meterUnitName(3), QStringLiteral("1"));
    // Relay 2 on by its schedule since a minute ago: the service resumes it at start.
    const RegionalFormat regional = RegionalFormat::fromSystem();
    const QTime now = QTime::currentTime();
    const OutputNames& relay2 = outputNames()[1];
    WriteSetting(keys::RelaysAndTriacs, relay2.timeOn, regional.timeText(now.addSecs(-60)));
    WriteSetting(keys::RelaysAndTriacs, relay2.timeOff, regional.timeText(now.addSecs(6 * 3600)));
    WriteSetting(keys::RelaysAndTriacs, relay2.enable, QStringLiteral("True"));
    AlarmSettings alarms = test::lowVoltageDisconnect();
    const int delaySeconds = 2;
    alarms.channels[2].delaySeconds = delaySeconds;
    ASSERT_TRUE(writeAlarmSettings(alarms));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    ASSERT_TRUE(service.start(builtProgram(QStringLiteral("src/service/vora-service")), {}, env));
    ASSERT_TRUE(device.waitForConnection()) << service.output().toStdString();

    // The device sends a frame every 100 ms with the battery at `volts`.
    double volts = 12.4;
    QTimer frames;
    QObject::connect(&frames, &QTimer::timeout, [&] { device.sendFrame(test::frameShowing(3, 1, volts)); });
    frames.start(100);
    const auto on = device.waitForRelay(2, '1');
    ASSERT_TRUE(on.has_value()) << service.output().toStdString();

    volts = 11.6;
    QElapsedTimer low;
    low.start();
    const std::size_t linesBeforeLow = device.lines().size();
    const auto dropped = device.waitForRelay(2, '0', linesBeforeLow, 60000);
    ASSERT_TRUE(dropped.has_value()) << service.output().toStdString();
    // Never before the delay has passed (the frame already on its way may count as its start).
    EXPECT_GE(low.elapsed(), delaySeconds * 1000 - 200);
    EXPECT_TRUE(service.waitForOutput("Alarm: ")) << service.output().toStdString();

    volts = 12.8;
    const auto back = device.waitForRelay(2, '1', *dropped, 60000);
    ASSERT_TRUE(back.has_value()) << service.output().toStdString();
    EXPECT_TRUE(service.waitForOutput("cleared")) << service.output().toStdString();
    EXPECT_TRUE(device.malformed().isEmpty());
    frames.stop();
    service.signal(SIGTERM);
    ASSERT_TRUE(service.waitForExit());
    EXPECT_EQ(service.exitCode(), 0);
}

// The lifetime energy of a power channel, counted by the service from a device at constant power:
// a SIGKILL loses at most the seconds not yet handed to the history, and after a restart the
// total goes on from what was kept, never lower.
TEST_F(ServiceProcessTest, EnergyTotalsSurviveSigkillAndNeverGoDown) {
    Child device;
    ASSERT_TRUE(device.start(builtProgram(QStringLiteral("tools/device-sim/vora-device-sim")),
                             {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--interval"),
                              QStringLiteral("100"), QStringLiteral("--pattern"), QStringLiteral("constant"),
                              QStringLiteral("--words"), QStringLiteral("2000")}));
    ASSERT_TRUE(device.waitForOutput("listening on 127.0.0.1:"));
    const QByteArray out = device.output();
    const qsizetype at = out.indexOf("listening on 127.0.0.1:") + 23;
    const QString devicePort = QString::fromLatin1(out.mid(at, out.indexOf('\n', at) - at).trimmed());
    WriteSetting(keys::Root, names::InterfaceIp, QStringLiteral("127.0.0.1"));
    WriteSetting(keys::Root, names::Port, devicePort);
    WriteSetting(serviceNames::Key, serviceNames::ViewerPort, QString::number(freePort()));
    const quint16 httpPort = freePort();
    WriteSetting(serviceNames::Key, serviceNames::HttpPort, QString::number(httpPort));
    WriteSetting(keys::EnableMeasurement, measureName(1), QStringLiteral("true"));
    WriteSetting(keys::EnableMeasurement, measureName(4), QStringLiteral("true"));
    WriteSetting(keys::Units, meterUnitName(1), QStringLiteral("1")); // Voltage
    WriteSetting(keys::Units, meterUnitName(4), QStringLiteral("0")); // Ampere
    EnergySettings energy;
    energy.power[0] = {1, 4, QStringLiteral("Panels")};
    ASSERT_TRUE(writeEnergySettings(energy));

    const QString path = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tavrel/history.sqlite3");
    auto storedJoules = [&]() -> double {
        try {
            HistoryReader reader(path);
            if (!reader.open())
                return 0;
            for (const EnergyRestore& r :
                 reader.readEnergyRestore(QDate::currentDate(), QTimeZone::systemTimeZone()))
                if (r.counter == EnergyCounterId{EnergyCounterId::Kind::Energy, 1})
                    return r.lifetime.in * 3600;
        } catch (const std::exception&) {
        }
        return 0; // no tables yet
    };
    QNetworkAccessManager net;
    // A sample of the service's metrics by name and labels, NaN while it is not there.
    auto metric = [&](const QByteArray& nameAndLabels) {
        QNetworkReply* reply =
            net.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/metrics").arg(httpPort))));
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000))
            return std::nan("");
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        const qsizetype line = body.indexOf("\n" + nameAndLabels + ' ');
        if (line < 0)
            return std::nan("");
        const qsizetype from = line + nameAndLabels.size() + 2;
        return body.mid(from, body.indexOf('\n', from) - from).toDouble();
    };

    ASSERT_TRUE(service.start(builtProgram(QStringLiteral("src/service/vora-service")), {},
                              QProcessEnvironment::systemEnvironment()));
    ASSERT_TRUE(service.waitForOutput("HTTP on 127.0.0.1")) << service.output().toStdString();
    double watts = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            watts = metric("vora_power_watts{power=\"1\",name=\"Panels\"}");
            return watts > 0;
        },
        30000))
        << service.output().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedJoules() > 2 * watts; }, 30000));

    QElapsedTimer sinceRead;
    const double live = metric("vora_energy_joules_total{power=\"1\"}");
    sinceRead.start();
    service.signal(SIGKILL);
    ASSERT_TRUE(service.waitForExit());
    const double kept = storedJoules();
    // Lost: what was counted after the last hand-over to the history (a second) and the second
    // the history was committing, beyond what came between reading the metric and the kill.
    const double seconds = static_cast<double>(sinceRead.elapsed()) / 1000.0;
    EXPECT_GE(kept, live - watts * 2.0 - 1e-6)
        << "kept " << kept << " J, live " << live << " J at " << watts << " W";
    EXPECT_LE(kept, live + watts * (seconds + 1.0));

    Child again;
    ASSERT_TRUE(again.start(builtProgram(QStringLiteral("src/service/vora-service")), {},
                            QProcessEnvironment::systemEnvironment()));
    double first = std::nan("");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            first = metric("vora_energy_joules_total{power=\"1\"}");
            return !std::isnan(first);
        },
        30000))
        << again.output().toStdString();
    EXPECT_GE(first, kept);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return metric("vora_energy_joules_total{power=\"1\"}") > first; }, 30000));

    // The restarted service serves what it counted: its counters, and the year's bars in its
    // own zone holding at least what survived the kill.
    auto json = [&](const QString& pathAndQuery) {
        QNetworkReply* reply = net.get(
            QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(httpPort).arg(pathAndQuery))));
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
        const QJsonObject o = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return o;
    };
    const QJsonArray counters = json(QStringLiteral("/api/energy/counters")).value("counters").toArray();
    ASSERT_EQ(counters.size(), 1);
    EXPECT_EQ(counters[0].toObject().value("counter").toString(), QStringLiteral("energy1"));
    const QJsonObject year = json(QStringLiteral("/api/energy?counter=energy1&span=year&date=%1")
                                      .arg(QDate::currentDate().toString(Qt::ISODate)));
    EXPECT_EQ(year.value("zone").toString(), QString::fromUtf8(QTimeZone::systemTimeZone().id()));
    EXPECT_EQ(year.value("bars").toArray().size(), 12);
    EXPECT_GE(year.value("total").toObject().value("in").toDouble() * 3600, kept - 1e-6);
    again.signal(SIGTERM);
    ASSERT_TRUE(again.waitForExit());
}
