// The energy tracker against the simulator's solar day: frames from the real simulator over TCP,
// decoded as the program decodes them, counted at one frame a second of simulated time.

#include "channels/EnergyTracker.h"
#include "link/FrameDecoder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <cmath>

using namespace vora;
using Kind = EnergyCounterId::Kind;

namespace {

// Zone of the simulated day's midnight, from which each frame's time is built.
const QTimeZone kBerlin("Europe/Berlin");
constexpr int kVoltageChannel = 1; // as the simulator's help documents them
constexpr int kCurrentChannel = 4;
// Milliseconds in a day. At one frame a second, the day's last frame is at kDayMs - 1000.
constexpr qint64 kDayMs = 86'400'000;

QString simulatorPath() {
    // The simulator binary is found under the directory named by the VORA_BINARY_DIR environment
    // variable.
    return qEnvironmentVariable("VORA_BINARY_DIR") + QStringLiteral("/tools/device-sim/vora-device-sim");
}

// Polls done(), processing events for up to 50 ms between checks. It returns false once timeoutMs
// has passed without done() becoming true.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// The integrals the simulator documents in its --help.
struct Documented {
    double wattHours = 0;
    double ampereHours = 0;
};

Documented documentedIntegrals() {
    QProcess help;
    // Runs the simulator with --help and waits up to 20 s for it to finish.
    help.start(simulatorPath(), {QStringLiteral("--help")});
    help.waitForFinished(20000);
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    const auto number = [&](const char* pattern) {
        const auto m = QRegularExpression(QLatin1String(pattern)).match(text);
        // A pattern that does not match yields 0, which the test's ASSERT_GT checks reject.
        return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
    };
    return {number(R"(energy \(V x I\): ([0-9.]+) Wh)"), number(R"(charge \(I\): +([0-9.]+) Ah)")};
}

struct DayRun {
    double wattHours = 0;
    double ampereHours = 0;
    // Both noon values come from the run without a hole, and their difference is the energy inside
    // the hole.
    double noonWattHoursAt[2] = {0, 0}; // lifetime at 11:59:59 and at 12:05:00
    std::vector<EnergyGap> gaps;
    int frames = 0;
    QString error;
};

// One simulated day from the simulator, at one frame a second, run 86400 times faster.
DayRun countOneDay(const QStringList& extraArgs) {
    DayRun run;
    QProcess sim;
    // Port 0 lets the simulator pick its port, which is read back from its output below. At speed
    // 86400 a simulated day of one-second frames passes in about one real second.
    sim.start(simulatorPath(),
              QStringList{"--port", "0", "--pattern", "solar-day", "--interval", "1000", "--speed", "86400"} +
                  extraArgs);
    QByteArray out;
    static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    // The wait ends on the listening line or on the process exiting. The second match tells these
    // two cases apart.
    if (!waitUntil([&] {
            out += sim.readAllStandardOutput();
            return listening.match(QString::fromUtf8(out)).hasMatch() || sim.state() == QProcess::NotRunning;
        }) ||
        !listening.match(QString::fromUtf8(out)).hasMatch()) {
        run.error = QStringLiteral("the simulator did not start");
        return run;
    }
    const auto port = static_cast<quint16>(listening.match(QString::fromUtf8(out)).captured(1).toUInt());

    EnergySettings settings;
    settings.power[0] = {kVoltageChannel, kCurrentChannel, QStringLiteral("Panels")};
    // Charge entries are indexed by channel minus one.
    settings.charge[kCurrentChannel - 1].count = true;
    ChannelUnitNames units;
    // Every channel except the two set next gets a unit that is neither voltage nor ampere.
    units.fill(QStringLiteral("Temperature"));
    units[kVoltageChannel - 1] = kVoltageUnit;
    units[kCurrentChannel - 1] = kAmpereUnit;
    EnergyTracker tracker(kBerlin);
    tracker.configure(settings, units);
    // Frame times are millisecond offsets from this midnight.
    const QDateTime midnight(QDate(2026, 6, 1), QTime(0, 0), kBerlin);

    QTcpSocket socket;
    QByteArray pending;
    qint64 lastMs = -1;
    bool dayDone = false;
    // Appends what the socket delivered, feeds each whole frame to the tracker, and keeps any
    // partial frame in pending for the next read.
    const auto take = [&] {
        pending += socket.readAll();
        qsizetype at = 0;
        for (; !dayDone && at + kFrameSize <= pending.size(); at += kFrameSize) {
            const FrameWords w = frameWords(QByteArrayView(pending).sliced(at, kFrameSize));
            // Word 5 counts minutes and word 6 milliseconds. For example, 12:05:00 is 725 × 60000
            // + 0 = 43,500,000 ms.
            const qint64 ms = qint64(w[5]) * 60'000 + w[6];
            // A time that does not increase means the simulator has wrapped into the next day, and
            // nothing from it is counted.
            if (ms <= lastMs) { // the next day begins
                dayDone = true;
                break;
            }
            lastMs = ms;
            EnergyChannelValues values;
            values.fill(kNoValue);
            values[kVoltageChannel - 1] = decodeChannel(kVoltageChannel, w, 1, u'.').display;
            values[kCurrentChannel - 1] = decodeChannel(kCurrentChannel, w, 0, u'.').display;
            tracker.addSample(midnight.addMSecs(ms), values);
            ++run.frames;
            // 11:59:59 is 43,199,000 ms, the last frame before the noon hole.
            if (ms == 11 * 3600'000 + 59 * 60'000 + 59'000)
                run.noonWattHoursAt[0] = tracker.lifetime({Kind::Energy, 1}).in;
            // 12:05:00 is 43,500,000 ms, the first frame after the hole.
            if (ms == 12 * 3600'000 + 5 * 60'000)
                run.noonWattHoursAt[1] = tracker.lifetime({Kind::Energy, 1}).in;
            // 86,399,000 ms is the day's last frame, so the day is done without waiting for the
            // wrap.
            dayDone = ms == kDayMs - 1000;
        }
        // Only the consumed bytes are removed, so a frame split across reads is completed by the
        // next read.
        pending.remove(0, at);
    };
    QObject::connect(&socket, &QTcpSocket::readyRead, take);
    socket.connectToHost(QHostAddress::LocalHost, port);
    // On timeout the error reports how many frames arrived.
    if (!waitUntil([&] { return dayDone; }))
        run.error = QStringLiteral("the day did not complete: %1 frames").arg(run.frames);
    socket.abort();
    sim.kill();
    sim.waitForFinished(5000);
    run.wattHours = tracker.lifetime({Kind::Energy, 1}).in;
    run.ampereHours = tracker.lifetime({Kind::Charge, kCurrentChannel}).in;
    run.gaps = tracker.takeGaps();
    return run;
}

TEST(SolarDay, ADayAtOneFrameASecondCountsTheKnownIntegralAndLeavesOutAHole) {
    const Documented known = documentedIntegrals();
    ASSERT_GT(known.wattHours, 0);
    ASSERT_GT(known.ampereHours, 0);

    const DayRun day = countOneDay({});
    ASSERT_TRUE(day.error.isEmpty()) << day.error.toStdString();
    // One frame for each of the 86400 seconds of the day.
    EXPECT_EQ(day.frames, 86400);
    EXPECT_TRUE(day.gaps.empty());
    // The counted integrals must be within 0.1 % of the simulator's exact values.
    EXPECT_NEAR(day.wattHours, known.wattHours, known.wattHours * 0.001);
    EXPECT_NEAR(day.ampereHours, known.ampereHours, known.ampereHours * 0.001);
    std::printf(
        "solar day: %.3f Wh counted, %.3f Wh exact (%+.4f %%); %.3f Ah counted, %.3f Ah exact (%+.4f %%)\n",
        day.wattHours, known.wattHours, 100 * (day.wattHours / known.wattHours - 1), day.ampereHours,
        known.ampereHours, 100 * (day.ampereHours / known.ampereHours - 1));

    // The device is off from 12:00:00 for five minutes: the last frame before is 11:59:59, the
    // first after 12:05:00. That interval is reported and is all that is missing.
    const DayRun holed = countOneDay({"--hole", "43200,300"});
    ASSERT_TRUE(holed.error.isEmpty()) << holed.error.toStdString();
    // The 300 frames inside the hole never arrive.
    EXPECT_EQ(holed.frames, 86400 - 300);
    const QDateTime midnight(QDate(2026, 6, 1), QTime(0, 0), kBerlin);
    EXPECT_EQ(holed.gaps, (std::vector<EnergyGap>{{midnight.addSecs(43199), midnight.addSecs(43500)}}));
    // The run without a hole counted this amount between 11:59:59 and 12:05:00, which is exactly
    // the interval the holed run leaves out.
    const double inHole = day.noonWattHoursAt[1] - day.noonWattHoursAt[0];
    EXPECT_GT(inHole, 400); // about 5 kW for five minutes
    // Apart from the hole, both runs count the same frames, so their totals agree to a relative
    // tolerance of 1e-6.
    EXPECT_NEAR(holed.wattHours, day.wattHours - inHole, 1e-6 * day.wattHours);
}

} // namespace
