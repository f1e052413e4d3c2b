/*
 * Checks the status bar from its texts upward. statusTexts turns a StatusSnapshot and the regional
 * format into six field texts, and StatusTextMaker must give the same texts while keeping them
 * between refreshes. FrameRateMeter counts frames over a sliding window, and LinkActivity keeps
 * the time of a loss and whether a connected link has gone silent. StatusWindow then builds the
 * real window against a local QTcpServer and moves time through the fixture's clock; connectPeer
 * must run before peer is used.
 */
#include "MainWindowFixture.h"

#include "app/FrameRateMeter.h"
#include "app/LinkActivity.h"
#include "app/StatusPanel.h"
#include "app/StatusTexts.h"
#include "channels/ChannelModel.h"
#include "link/LinkController.h"
#include "outputs/OutputController.h"
#include "outputs/ui/SchedulePanel.h"
#include "platform/Services.h"
#include "settings/SettingNames.h"
#include "support/Waiting.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

using namespace vora;
using namespace std::chrono_literals;
using State = LinkController::State;

namespace {

// ---- The texts, from values -------------------------------------------------------------------

TEST(StatusTexts, EachFieldFromItsValues) {
    const QDateTime lost(QDate(2026, 3, 14), QTime(12, 0, 5));
    struct Case {
        const char* what;
        StatusSnapshot s;
        StatusTexts expected;
    };
    // 19.96 frames/s shows as 20.0. Frame ages are cut down to whole seconds, so 1999 ms shows 1
    // s, while the wait is rounded up, so 2001 ms shows 3 s. A missing frame age gives 'No frame
    // yet', and counts of one take the singular. With a loss recorded, Connecting adds
    // 'reconnecting' and Disconnected shows only the loss time.
    const Case cases[] = {
        {"connected, running",
         {State::Connected, "127.0.0.1", 2000, 19.96, 1999, {}, {}, 3, 1234},
         {"Connected to 127.0.0.1:2000", "20.0 frames/s", "Last frame 1 s ago", "", "3 channels recording",
          "1234 unsaved samples"}},
        {"never connected",
         {State::Disconnected, "127.0.0.2", 2000, 0, {}, {}, {}, 0, 0},
         {"Disconnected (127.0.0.2:2000)", "0.0 frames/s", "No frame yet", "", "0 channels recording",
          "0 unsaved samples"}},
        {"lost, waiting",
         {State::WaitingToReconnect, "127.0.0.7", 23, 0, 61000, lost, 2001ms, 1, 1},
         {"Waiting to reconnect to 127.0.0.7:23", "0.0 frames/s", "Last frame 61 s ago",
          "Connection lost at 12:00:05, next attempt in 3 s", "1 channel recording", "1 unsaved sample"}},
        {"lost, attempt due now",
         {State::WaitingToReconnect, "h", 1, 0, 0, lost, 0ms, 9, 0},
         {"Waiting to reconnect to h:1", "0.0 frames/s", "Last frame 0 s ago",
          "Connection lost at 12:00:05, next attempt in 0 s", "9 channels recording", "0 unsaved samples"}},
        {"lost, attempt under way",
         {State::Connecting, "h", 1, 0, 0, lost, {}, 0, 0},
         {"Connecting to h:1", "0.0 frames/s", "Last frame 0 s ago",
          "Connection lost at 12:00:05, reconnecting", "0 channels recording", "0 unsaved samples"}},
        {"lost, no automatic reconnection",
         {State::Disconnected, "h", 1, 0, 0, lost, {}, 0, 0},
         {"Disconnected (h:1)", "0.0 frames/s", "Last frame 0 s ago", "Connection lost at 12:00:05",
          "0 channels recording", "0 unsaved samples"}},
    };
    const auto check = [](const StatusTexts& t, const Case& c, const char* how) {
        EXPECT_EQ(t.connection, c.expected.connection) << c.what << how;
        EXPECT_EQ(t.frameRate, c.expected.frameRate) << c.what << how;
        EXPECT_EQ(t.frameAge, c.expected.frameAge) << c.what << how;
        EXPECT_EQ(t.loss, c.expected.loss) << c.what << how;
        EXPECT_EQ(t.recording, c.expected.recording) << c.what << how;
        EXPECT_EQ(t.unsaved, c.expected.unsaved) << c.what << how;
    };
    for (const Case& c : cases)
        check(statusTexts(c.s, services().regional), c, "");
    // The maker that keeps the texts between refreshes gives the same, whatever came before.
    StatusTextMaker maker;
    // Running the table forwards and then backwards puts every case after different predecessors,
    // so no text kept from an earlier snapshot may leak into a later one.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases)
            check(maker.textsFor(c.s, services().regional), c, ", kept texts, in order");
        for (auto c = std::rbegin(cases); c != std::rend(cases); ++c)
            check(maker.textsFor(c->s, services().regional), *c, ", kept texts, backwards");
    }
}

// Kept texts follow what they show: an age or a wait that moves within its second keeps its text,
// one that crosses a second changes it, and so does the time format of the loss.
TEST(StatusTexts, KeptTextsFollowWhatTheyShow) {
    const QDateTime lost(QDate(2026, 3, 14), QTime(12, 0, 5));
    // The fields are state, host, port, frames per second, frame age in ms, loss time, wait until
    // the next attempt, recording channels and unsaved samples.
    StatusSnapshot s{State::WaitingToReconnect, "h", 1, 2.0, 1000, lost, 2001ms, 9, 5};
    RegionalFormat regional = services().regional;
    StatusTextMaker maker;
    EXPECT_EQ(maker.textsFor(s, regional).frameAge, "Last frame 1 s ago");
    s.frameAgeMs = 1999;
    s.nextAttempt = 2999ms;
    // 1999 ms is still within the first second and a wait of 2999 ms still rounds up to 3, so both
    // texts stay. 2000 ms and 3001 ms cross a second and change to 2 s and 4 s.
    EXPECT_EQ(maker.textsFor(s, regional).frameAge, "Last frame 1 s ago");
    EXPECT_EQ(maker.textsFor(s, regional).loss, "Connection lost at 12:00:05, next attempt in 3 s");
    s.frameAgeMs = 2000;
    s.nextAttempt = 3001ms;
    EXPECT_EQ(maker.textsFor(s, regional).frameAge, "Last frame 2 s ago");
    EXPECT_EQ(maker.textsFor(s, regional).loss, "Connection lost at 12:00:05, next attempt in 4 s");
    // Only the time format changes here, yet the loss text must follow it, so the kept text
    // depends on the format as well as on the values.
    regional.longTimeFormat = QStringLiteral("h.mm.ss");
    EXPECT_EQ(maker.textsFor(s, regional).loss, "Connection lost at 12.00.05, next attempt in 4 s");
    // 1.96 rounds to the same 2.0 as before, while one unsaved sample takes the singular.
    s.framesPerSecond = 1.96;
    s.unsavedSamples = 1;
    EXPECT_EQ(maker.textsFor(s, regional).frameRate, "2.0 frames/s");
    EXPECT_EQ(maker.textsFor(s, regional).unsaved, "1 unsaved sample");
}

// ---- Frames per second over a sliding window --------------------------------------------------

TEST(FrameRateMeter, RateOverTheWindowAndBeforeItFills) {
    struct Case {
        const char* what;
        qint64 periodMs;
        int frames;
        qint64 askAfterLastMs;
        double expected;
    };
    // Frames start at 1000 ms, one per period, in a 3000 ms window. Before the window fills, the
    // rate is taken over the time since the first frame: 11 frames 100 ms apart give 10 intervals
    // in 1000 ms, which is 10 per second, and 40 frames 40 ms apart give 39 intervals in 1560 ms,
    // which is 25 per second. Once frames stop, the rate falls as they leave the window.
    const Case cases[] = {
        {"10 Hz, window full", 100, 50, 0, 10.0},          {"10 Hz, one second in", 100, 11, 0, 10.0},
        {"25 Hz, half a window", 40, 40, 0, 25.0},         {"one frame only", 100, 1, 0, 0.0},
        {"stopped a full window ago", 100, 50, 3000, 0.0}, {"stopped half a window ago", 100, 50, 1500, 5.0},
    };
    for (const Case& c : cases) {
        FrameRateMeter meter(3000);
        qint64 t = 1000;
        for (int i = 0; i < c.frames; ++i, t += c.periodMs)
            meter.addFrame(t);
        // The loop has already stepped t past the last frame, so the last frame lies one period
        // back.
        const qint64 last = t - c.periodMs;
        // The tolerance is 5 percent plus 0.01; the absolute part leaves a margin where 0 is
        // expected.
        EXPECT_NEAR(meter.rate(last + c.askAfterLastMs), c.expected, c.expected * 0.05 + 0.01) << c.what;
    }
}

TEST(FrameRateMeter, ClearStartsAfresh) {
    FrameRateMeter meter(1000);
    for (qint64 t = 0; t < 5000; t += 10)
        meter.addFrame(t);
    // Frames every 10 ms fill the 1000 ms window at 100 per second.
    EXPECT_NEAR(meter.rate(4990), 100.0, 1.0);
    meter.clear();
    EXPECT_EQ(meter.rate(5000), 0.0);
    // After clear, these count as the first frames, so the rate is one interval over 500 ms.
    meter.addFrame(6000);
    meter.addFrame(6500);
    EXPECT_NEAR(meter.rate(6500), 2.0, 0.01); // half a window in: over the time since the first
}

// ---- The link's history: loss notice and silence ---------------------------------------------

TEST(LinkActivity, LossShowsUntilConnectedOrTheReconnectionEnds) {
    const QDateTime t0(QDate(2026, 3, 14), QTime(12, 0, 0));
    struct Step {
        State to;
        bool dropBefore;
        bool lossShown;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // Each step moves the clock on by a second and may report a drop first. A drop puts up the
    // loss time, which stays through automatic retries and goes on Connected, or on Disconnected
    // without a drop. After a drop with no automatic reconnection, it stays while Disconnected and
    // goes when Connecting starts.
    const Case cases[] = {
        {"lost, retries, connects again",
         {{State::Connecting, false, false},
          {State::Connected, false, false},
          {State::WaitingToReconnect, true, true},
          {State::Connecting, false, true},
          {State::WaitingToReconnect, false, true},
          {State::Connecting, false, true},
          {State::Connected, false, false}}},
        {"lost, the user ends the reconnection",
         {{State::Connecting, false, false},
          {State::Connected, false, false},
          {State::WaitingToReconnect, true, true},
          {State::Disconnected, false, false}}},
        {"lost without automatic reconnection, the user connects anew",
         {{State::Connecting, false, false},
          {State::Connected, false, false},
          {State::Disconnected, true, true},
          {State::Connecting, false, false}}},
        {"the user disconnects",
         {{State::Connecting, false, false},
          {State::Connected, false, false},
          {State::Disconnected, false, false}}},
    };
    for (const Case& c : cases) {
        LinkActivity a;
        QDateTime now = t0;
        int i = 0;
        for (const Step& s : c.steps) {
            now = now.addSecs(1);
            if (s.dropBefore)
                a.dropped(now);
            // The old state is read from the activity itself, so each step continues from the one
            // before.
            a.stateChanged(a.state(), s.to, now);
            EXPECT_EQ(a.lostAt().has_value(), s.lossShown) << c.what << " step " << i;
            if (s.lossShown) {
                EXPECT_LE(*a.lostAt(), now) << c.what << " step " << i;
            }
            ++i;
        }
    }
}

TEST(LinkActivity, SilentOnlyWhileConnectedAndAfterFiveSeconds) {
    const QDateTime t0(QDate(2026, 3, 14), QTime(12, 0, 0));
    LinkActivity a;
    EXPECT_FALSE(a.silent(t0.addSecs(60))) << "never connected";
    // Silence is measured from the connection until a frame arrives, then from the last frame. At
    // exactly 5000 ms the link is not yet silent; at 5001 ms it is.
    a.stateChanged(State::Disconnected, State::Connecting, t0);
    a.stateChanged(State::Connecting, State::Connected, t0);
    EXPECT_FALSE(a.silent(t0.addMSecs(5000)));
    EXPECT_TRUE(a.silent(t0.addMSecs(5001))) << "no frame since the connection";
    a.frame(t0.addSecs(10));
    EXPECT_FALSE(a.silent(t0.addSecs(14)));
    EXPECT_EQ(a.frameAgeMs(t0.addSecs(14)), 4000);
    EXPECT_TRUE(a.silent(t0.addSecs(16)));
    EXPECT_EQ(a.frameAgeMs(t0.addSecs(9)), 0) << "a clock set back gives no negative age";
    a.stateChanged(State::Connected, State::Disconnected, t0.addSecs(20));
    EXPECT_FALSE(a.silent(t0.addSecs(60))) << "disconnected";
    EXPECT_EQ(a.frameAgeMs(t0.addSecs(60)), 50000) << "the last frame's age stays known";
}

// ---- The window's status bar with a real peer -------------------------------------------------

QByteArray frame(quint16 w) {
    // A frame is 18 bytes, with w in the first two (high byte first) and zeros after.
    QByteArray bytes(18, '\0');
    bytes[0] = char(w >> 8);
    bytes[1] = char(w & 0xff);
    return bytes;
}

// On construction the window is created, the server listens on a port the system picks (port 0),
// and that address is written through WriteIP; peer stays null until connectPeer accepts the
// window's connection.
struct StatusWindow : test::MainWindowFixture {
    QTcpServer server;
    QTcpSocket* peer = nullptr;

    StatusWindow() {
        create();
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        find<QLineEdit>("IpEdit")->setText("127.0.0.1");
        find<QLineEdit>("PortEdit")->setText(QString::number(server.serverPort()));
        find<QPushButton>("WriteIP")->click();
    }
    QString port() const { return QString::number(server.serverPort()); }
    StatusPanel& status() const { return window->status(); }
    // Refreshes first, so the text read reflects the current clock and link.
    QString shown(const char* name) const {
        status().refresh();
        return text(QString::fromLatin1(name));
    }
    bool waitState(State s) {
        return test::waitUntil([&] { return window->link().state() == s; });
    }
    // A fatal failure in these ASSERTs returns from connectPeer only; the calling test carries on.
    void connectPeer() {
        find<QPushButton>("Connect")->click();
        ASSERT_TRUE(server.waitForNewConnection(5000));
        peer = server.nextPendingConnection();
        ASSERT_NE(peer, nullptr);
        ASSERT_TRUE(waitState(State::Connected));
    }
    // The alarm is read from the text colour in the label's palette.
    bool ageRed() const {
        return find<QLabel>("StatusFrameAge")->palette().color(QPalette::WindowText) == QColor(Qt::red);
    }
};

TEST(StatusBar, ShownOnEveryTabBelowThePages) {
    StatusWindow w;
    QStatusBar* bar = w.window->statusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(w.status().parentWidget(), bar);
    w.window->show();
    auto* pages = w.find<QTabWidget>("PageControl1");
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        // qWait(1) lets the pending show and layout events run before visibility is read.
        QTest::qWait(1);
        for (const char* name :
             {"StatusConnection", "StatusFrameRate", "StatusFrameAge", "StatusRecording", "StatusUnsaved"})
            EXPECT_TRUE(w.find<QLabel>(name)->isVisible()) << name << " on tab " << i;
    }
    EXPECT_EQ(w.shown("StatusConnection"), "Disconnected (127.0.0.1:" + w.port() + ")");
    EXPECT_EQ(w.shown("StatusUnsaved"), "0 unsaved samples");
    EXPECT_FALSE(w.find<QLabel>("StatusLoss")->isVisible());
}

TEST(StatusBar, FramesPerSecondFollowsThePeersRate) {
    StatusWindow w;
    w.connectPeer();
    EXPECT_EQ(w.shown("StatusConnection"), "Connected to 127.0.0.1:" + w.port());
    EXPECT_EQ(w.shown("StatusFrameAge"), "No frame yet");
    // The window times frames on its clock's steady reading: 25 frames a second for 3.5 s of
    // that clock, each taken before the clock moves on, however slowly a loaded machine runs.
    constexpr int kIntervalMs = 40;
    int taken = 0;
    // Counting received frames lets each send wait until the window has taken the previous one.
    QObject::connect(&w.window->link(), &LinkController::frameReceived, [&] { ++taken; });
    // 88 frames 40 ms apart on the fixture's clock span 87 x 40 = 3480 ms. The clock moves only
    // after the previous frame was taken, so each frame is timed at its own reading.
    for (int sent = 1; sent <= 88; ++sent) {
        if (sent > 1)
            w.env.clock.advanceMs(kIntervalMs);
        w.peer->write(frame(3000));
        w.peer->flush();
        ASSERT_TRUE(test::waitUntil([&] { return taken == sent; }));
    }
    w.status().refresh();
    EXPECT_EQ(w.text("StatusFrameRate"), "25.0 frames/s"); // 75 frames in the last three seconds
    w.env.clock.advanceMs(1500);                           // 38 of them are left within the three seconds
    w.status().refresh();
    // 1500 ms later, the 38 frames still inside the three seconds give 38 / 3 = 12.67, shown as
    // 12.7, and the last frame is 1500 ms old, shown as 1 s.
    EXPECT_EQ(w.text("StatusFrameRate"), "12.7 frames/s");
    EXPECT_EQ(w.shown("StatusFrameAge"), "Last frame 1 s ago");
    EXPECT_FALSE(w.ageRed());
}

TEST(StatusBar, FrameAgeTurnsRedAfterFiveSilentSecondsWhileConnected) {
    StatusWindow w;
    w.connectPeer();
    w.peer->write(frame(3000));
    w.peer->flush();
    (void)test::waitUntil([&] { return w.shown("StatusFrameAge") == "Last frame 0 s ago"; });
    ASSERT_EQ(w.shown("StatusFrameAge"), "Last frame 0 s ago");

    w.env.clock.advanceSeconds(5);
    // Exactly five seconds keeps the normal colour; one millisecond more raises the alarm.
    EXPECT_EQ(w.shown("StatusFrameAge"), "Last frame 5 s ago");
    EXPECT_FALSE(w.ageRed()) << "five seconds is still fine";
    w.env.clock.advanceMs(1);
    w.status().refresh();
    EXPECT_TRUE(w.ageRed());
    EXPECT_TRUE(w.status().frameAgeAlarm());

    w.peer->write(frame(3000)); // a frame comes again
    w.peer->flush();
    (void)test::waitUntil([&] {
        w.status().refresh();
        return !w.ageRed();
    });
    EXPECT_FALSE(w.ageRed());

    w.env.clock.advanceSeconds(10);
    w.status().refresh();
    EXPECT_TRUE(w.ageRed());
    w.find<QPushButton>("Connect")->click(); // the user disconnects: no longer an alarm
    EXPECT_EQ(w.window->link().state(), State::Disconnected);
    w.status().refresh();
    EXPECT_FALSE(w.ageRed());
    EXPECT_EQ(w.text("StatusFrameAge"), "Last frame 10 s ago");
    EXPECT_EQ(w.text("StatusFrameRate"), "0.0 frames/s");
    EXPECT_FALSE(w.find<QLabel>("StatusLoss")->isVisible()) << "the user asked for it";
}

TEST(StatusBar, UnrequestedDisconnectShowsItsTimeAndTheWaitUntilTheNextAttempt) {
    StatusWindow w;
    // Retries 30 s apart keep the wait long enough to watch it count down.
    w.window->link().setTimings(
        {.connectTimeout = 2000ms, .firstRetry = 30000ms, .maxRetry = 30000ms, .idleTimeout = 60000ms});
    w.find<QCheckBox>("AutoReconnect")->setChecked(true);
    w.connectPeer();
    // The clock is set just before the peer closes, so the loss reads 12:34:56. The three seconds
    // added afterwards move neither that time nor the 30 s wait, which runs on the controller's
    // own timer.
    w.env.clock.set(QDateTime(QDate(2026, 3, 14), QTime(12, 34, 56)));
    w.peer->close(); // the device goes away
    ASSERT_TRUE(w.waitState(State::WaitingToReconnect));
    w.env.clock.advanceSeconds(3); // the loss keeps the time it happened
    EXPECT_EQ(w.shown("StatusLoss"), "Connection lost at 12:34:56, next attempt in 30 s");
    EXPECT_EQ(w.text("StatusConnection"), "Waiting to reconnect to 127.0.0.1:" + w.port());
    w.window->show();
    EXPECT_TRUE(w.find<QLabel>("StatusLoss")->isVisible());

    // The wait runs down with the controller's retry timer, no faster than the time passing.
    QElapsedTimer since;
    since.start();
    const QString prefix = "Connection lost at 12:34:56, next attempt in ";
    const auto secondsShown = [&] {
        const QString later = w.shown("StatusLoss");
        EXPECT_TRUE(later.startsWith(prefix) && later.endsWith(" s")) << later.toStdString();
        return later.mid(prefix.size()).section(' ', 0, 0).toInt();
    };
    // The test waits until 29 s or less is shown, then requires that the count has not fallen by
    // more than the real seconds elapsed plus one.
    ASSERT_TRUE(test::waitUntil([&] { return secondsShown() <= 29; }));
    const int seconds = secondsShown();
    EXPECT_GE(seconds, 29 - static_cast<int>(since.elapsed() / 1000) - 1);

    w.find<QPushButton>("Connect")->click(); // the user ends the reconnection
    EXPECT_EQ(w.window->link().state(), State::Disconnected);
    w.status().refresh();
    EXPECT_FALSE(w.find<QLabel>("StatusLoss")->isVisible());
}

TEST(StatusBar, LossClearsWhenTheNextAttemptConnects) {
    StatusWindow w;
    // A 50 ms retry makes the automatic attempt come quickly.
    w.window->link().setTimings(
        {.connectTimeout = 2000ms, .firstRetry = 50ms, .maxRetry = 50ms, .idleTimeout = 60000ms});
    w.find<QCheckBox>("AutoReconnect")->setChecked(true);
    w.connectPeer();
    w.peer->close();
    // The automatic attempt reaches the peer (its timer needs the event loop running).
    (void)test::waitUntil([&] { return w.server.hasPendingConnections(); });
    ASSERT_TRUE(w.server.hasPendingConnections());
    ASSERT_TRUE(w.waitState(State::Connected));
    w.status().refresh();
    EXPECT_EQ(w.text("StatusConnection"), "Connected to 127.0.0.1:" + w.port());
    // Reaching Connected clears the loss text.
    EXPECT_TRUE(w.text("StatusLoss").isEmpty());
}

TEST(StatusBar, RecordingChannelsUnsavedSamplesAndIndicators) {
    StatusWindow w;
    EXPECT_EQ(w.shown("StatusRecording"), "0 channels recording");
    for (int n : {1, 3, 7})
        w.window->model().setEnabled(n, true);
    EXPECT_EQ(w.text("StatusRecording"), "3 channels recording") << "follows the model without a tick";
    w.window->model().setEnabled(3, false);
    EXPECT_EQ(w.text("StatusRecording"), "2 channels recording");

    w.status().setUnsavedSamples(1234);
    EXPECT_EQ(w.text("StatusUnsaved"), "1234 unsaved samples");
    w.status().setUnsavedSamples(-5); // a bad count never shows as negative
    EXPECT_EQ(w.text("StatusUnsaved"), "0 unsaved samples");

    auto* indicator = new QLabel("publisher", w.window.get());
    // The indicator is moved into the window's status bar, to the right of the status texts.
    w.status().addPermanentIndicator(indicator);
    w.window->show();
    QTest::qWait(1);
    EXPECT_EQ(indicator->parentWidget(), w.window->statusBar());
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_GT(indicator->mapTo(w.window.get(), QPoint()).x(), w.status().mapTo(w.window.get(), QPoint()).x())
        << "right of the status texts";
}

// Refreshed twice a second, the status bar touches only the fields whose text changed: equal
// texts repaint and move nothing, a new unsaved count touches no other field.
TEST(StatusBar, ARefreshTouchesOnlyTheFieldsWhoseTextChanged) {
    StatusWindow w;
    w.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    w.status().refreshTimer()->stop(); // the test refreshes, with counts of its own
    w.status().setUnsavedSamples(7);
    QCoreApplication::processEvents();
    // Counts paint, layout request, move and resize events per object name; returning false lets
    // every event through.
    struct Events : QObject {
        std::map<QString, int> count;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint || e->type() == QEvent::LayoutRequest ||
                e->type() == QEvent::Move || e->type() == QEvent::Resize)
                ++count[o->objectName()];
            return false;
        }
    } events;
    std::map<QString, QRect> places;
    // Each label's place is noted so it can be shown that a new count moves no field.
    for (QLabel* field : w.status().findChildren<QLabel*>()) {
        field->installEventFilter(&events);
        places[field->objectName()] = field->geometry();
    }
    w.status().installEventFilter(&events);
    for (int i = 0; i < 5; ++i) {
        w.status().refresh();
        // Setting the same count again must not touch any field either.
        w.status().setUnsavedSamples(7);
        QCoreApplication::processEvents();
    }
    // The streamed message is evaluated only on failure, when the map has an entry, so begin() is
    // never read on an empty map.
    EXPECT_TRUE(events.count.empty()) << events.count.begin()->first.toStdString();

    w.status().setUnsavedSamples(8);
    QCoreApplication::processEvents();
    for (QLabel* field : w.status().findChildren<QLabel*>()) {
        EXPECT_EQ(field->geometry(), places[field->objectName()]) << field->objectName().toStdString();
        if (field->objectName() != "StatusUnsaved") {
            EXPECT_EQ(events.count[field->objectName()], 0) << field->objectName().toStdString();
        }
    }
    EXPECT_EQ(w.text("StatusUnsaved"), "8 unsaved samples");
}

// ---- The window owns the output controller ----------------------------------------------------

TEST(WindowOutputs, TheWindowOwnsTheControllerTheScheduleEdits) {
    StatusWindow w;
    OutputController& outputs = w.window->outputs();
    EXPECT_EQ(outputs.parent(), w.window.get());
    EXPECT_EQ(&w.window->schedule().outputs(), &outputs);
    EXPECT_EQ(&w.window->linkController(), &w.window->link());
    // The three timers are children of the window, not of the controller.
    for (QTimer* t : {outputs.clockTimer(), outputs.evaluationTimer(), outputs.commandTimer()})
        EXPECT_EQ(t->parent(), w.window.get()) << t->objectName().toStdString();

    // The controller's sender is the link: a command line reaches the peer.
    outputs.evaluationTimer()->stop();
    outputs.commandTimer()->stop();
    w.connectPeer();
    outputs.CmdTimer1Timer();
    (void)test::waitUntil([&] { return w.peer->bytesAvailable() >= 8; });
    EXPECT_EQ(w.peer->read(8), QByteArray("CMD0000\r"));
}

} // namespace

// Never ticked, "Through a VORA service" leaves no trace in the store and the window keeps its
// role: the status bar has no role note and the relay line goes to the device.
TEST(StatusBar, ThroughServiceOffByDefaultLeavesTheStoreAndTheRoleAlone) {
    test::MainWindowFixture f;
    f.create();
    // By default the window does not go through the service, and creating it writes nothing under
    // the service key.
    EXPECT_FALSE(f.window->throughService());
    EXPECT_FALSE(f.env.store().keyExists(keys::Service));
    EXPECT_TRUE(f.find<QLabel>("Role")->isHidden());
    QTcpServer device;
    ASSERT_TRUE(device.listen(QHostAddress::LocalHost, 0));
    f.find<QLineEdit>("IpEdit")->setText("127.0.0.1");
    f.find<QLineEdit>("PortEdit")->setText(QString::number(device.serverPort()));
    f.find<QPushButton>("WriteIP")->click();
    f.find<QPushButton>("Connect")->click();
    ASSERT_TRUE(device.waitForNewConnection(5000));
    QTcpSocket* peer = device.nextPendingConnection();
    // The Connect button's text shows the connected state.
    ASSERT_TRUE(test::waitUntil([&] { return f.text("Connect") == "Connected"; }));
    // A command sent directly reaches the device, and the store still has no service key
    // afterwards.
    f.window->outputs().CmdTimer1Timer();
    ASSERT_TRUE(test::waitUntil([&] { return peer->bytesAvailable() >= 8; }));
    EXPECT_TRUE(peer->readAll().startsWith("CMD"));
    EXPECT_FALSE(f.env.store().keyExists(keys::Service));
}
