// A day's cost: the real window, shown (offscreen), through a simulated hour on the fake clock
// with one tab held on screen: Measures, Settings, Logs, and Graphs at the start of the day, at
// 23 h with the charts holding the day's points so far, and zoomed out to the whole day.
//
// Everything the program does at run time is on: all nine channels recording every second, the
// measurement history on disk (its writer thread), publishing to a real mosquitto on 127.0.0.1
// (started here, stopped by its pid; its network thread), and frames arriving from a TCP peer on
// 127.0.0.1 through the window's own socket, two a simulated second as the simulator sends them.
//
// Faster than real time, with the same work per frame and per second: each 250 ms step moves
// the fake clock, fires the window's periodic timers that are due and runs what they leave
// behind (posted events, the coalescing repaint and replot timers, the paints). Every other step
// the peer writes a frame and the step waits until the window has read it. The figure is the
// process CPU (every thread) per simulated hour; VORA_BENCH_SIM_MINUTES shortens the span and
// the figure is still scaled to an hour. What runs on real time rather than on the simulated
// clock is compressed with it: the broker's and the history's threads idle through less wall
// time than an hour. The status bar's frame rate is timed on the clock service's steady reading,
// which the fake clock moves, so it reads as at a desk.

#include "app/TForm10.h"
#include "history/HistoryRecorder.h"
#include "link/LinkController.h"
#include "publishing/Broker.h"
#include "publishing/NoKeyring.h"
#include "publishing/Publisher.h"
#include "publishing/StateSender.h"
#include "publishing/ui/MqttPublishing.h"
#include "recording/Recorder.h"
#include "recording/ui/LogGrid.h"
#include "recording/ui/LogsTab.h"
#include "settings/Catalogue.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "soak/SimulatedWindow.h"
#include "widgets/AnalogMeter.h"
#include "widgets/Readout.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <qcustomplot.h>

#include <cmath>
#include <memory>

namespace {

using vora::sim::processCpuSeconds;

constexpr int kPatientMs = 30000; // a frame or a connection that takes longer is an error

// Counts the paint events the watched widgets receive.
class PaintCounter : public QObject {
public:
    using QObject::QObject;
    qint64 paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

int simulatedMinutes() {
    bool ok = false;
    const int minutes = qEnvironmentVariableIntValue("VORA_BENCH_SIM_MINUTES", &ok);
    return ok && minutes > 0 ? minutes : 60;
}

// Runs the event loop until `done` holds or the deadline passes; a wake-up timer keeps the wait
// from blocking beyond the deadline when no event comes.
template <typename Condition> bool runUntil(Condition done, int timeoutMs = kPatientMs) {
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.start(100);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The window as it runs at a desk: connected to a device peer, recording the history and
// publishing to a broker.
class RunningWindow {
public:
    explicit RunningWindow(const QTime& start) {
        if (!broker_.start()) {
            error_ = "mosquitto did not start: " + broker_.error().toStdString();
            return;
        }
        // Publishing on, to the bench's broker, as the settings tool leaves it.
        vora::runFirstRunInitialisation();
        vora::WriteSetting(vora::keys::Mqtt, QStringLiteral("Enabled"), QStringLiteral("yes"));
        vora::WriteSetting(vora::keys::Mqtt, QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
        vora::WriteSetting(vora::keys::Mqtt, QStringLiteral("Port"), QString::number(broker_.port()));
        vora::WriteSetting(vora::keys::Root, vora::names::InterfaceIp, QStringLiteral("127.0.0.1"));
        sim_ = std::make_unique<vora::sim::SimulatedWindow>(env_, QDateTime(QDate(2026, 6, 1), start));
        vora::TForm10& w = sim_->window();
        QObject::connect(&w.link(), &vora::LinkController::frameReceived, &w, [this] { ++framesRead_; });
        if (!w.history()) {
            error_ = "the window records no history";
            return;
        }
        if (!server_.listen(QHostAddress::LocalHost, 0)) {
            error_ = "no listening socket on 127.0.0.1";
            return;
        }
        w.findChild<QLineEdit*>(QStringLiteral("IpEdit"))->setText(QStringLiteral("127.0.0.1"));
        w.findChild<QLineEdit*>(QStringLiteral("PortEdit"))->setText(QString::number(server_.serverPort()));
        w.findChild<QPushButton*>(QStringLiteral("WriteIP"))->click();
        w.findChild<QPushButton*>(QStringLiteral("Connect"))->click();
        if (!runUntil([&] { return server_.hasPendingConnections(); })) {
            error_ = "the window did not connect to the peer";
            return;
        }
        peer_ = server_.nextPendingConnection();
        // Each frame leaves at once instead of waiting for the previous one's acknowledgement.
        peer_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (!runUntil([&] { return w.link().state() == vora::LinkController::State::Connected; }) ||
            !runUntil([&] { return w.mqtt().publisher().status() == vora::PublishStatus::Connected; })) {
            error_ = "the window is not connected to both the peer and the broker";
            return;
        }
        stateSender_ = w.findChild<vora::StateSender*>();
        if (!stateSender_) {
            error_ = "the window has no state sender";
            return;
        }
        sim_->settle();
    }

    const std::string& error() const { return error_; }
    vora::TForm10& window() { return sim_->window(); }
    vora::sim::SimulatedWindow& sim() { return *sim_; }
    qint64 frames() const { return framesSent_; }
    bool reportedError() const { return !env_.ui.shown.empty(); }

    // One 250 ms step; every other one the peer sends a frame and the step waits until it is read.
    bool step() {
        waitForTheSecondsWork();
        sim_->step();
        if (sim_->elapsedMs() % 500 != 250)
            return true;
        peer_->write(vora::sim::frameAt(framesSent_++));
        peer_->flush();
        if (!runUntil([&] { return framesRead_ >= framesSent_; })) {
            error_ = "a frame did not arrive";
            return false;
        }
        sim_->settle();
        peer_->readAll(); // the relay lines the window sent
        return true;
    }

    // At a desk each second's samples reach the history in a commit of their own, and its states
    // go to the broker in a batch of their own. Simulated seconds come far faster than the
    // history's writer and the state sender take them, so each would take several at once (a
    // simulated hour made 1,300 to 3,400 commits, by how busy the tab kept the window, where a
    // desk makes 3,600). So each step first makes sure that what the steps before handed over
    // is taken; done before the step rather than right after the handing over, the writer and the
    // sender work beside the window as at a desk, and the window mostly finds them done.
    void waitForTheSecondsWork() {
        vora::HistoryRecorder& history = *window().history();
        if (history.queuedSeconds() > 0)
            history.flush();
        stateSender_->drain();
    }

    // The day's points so far, as recording left them on the charts: one a second per channel.
    void fillChartsUntil(const QTime& t) {
        vora::ChartPoints& points = window().recorder().chartPoints();
        const int seconds = QTime(0, 0).secsTo(t);
        for (int n = 1; n <= vora::kChannelCount; ++n)
            for (int s = 0; s < seconds; ++s)
                points.add(n, s / 60.0, 50 + 40 * std::sin(s / 900.0 + n));
        sim_->settle();
    }

    // Moves every chart's zoom scrollbar, as the user does.
    void zoomCharts(int minutes) {
        for (QScrollBar* zoom : window().findChildren<QScrollBar*>())
            if (zoom->objectName().startsWith(QStringLiteral("ZoomChart")))
                zoom->setValue(minutes);
        sim_->settle();
    }

private:
    vora::test::NoKeyring noKeyring_;
    vora::test::Broker broker_;
    vora::test::TestEnv env_;
    std::unique_ptr<vora::sim::SimulatedWindow> sim_;
    QTcpServer server_;
    QTcpSocket* peer_ = nullptr;
    vora::StateSender* stateSender_ = nullptr;
    qint64 framesSent_ = 0;
    qint64 framesRead_ = 0;
    std::string error_;
};

enum class Day { Start, Late, LateWholeDay };

void simulatedHour(benchmark::State& state, const QString& tab, Day day) {
    const bool late = day != Day::Start;
    RunningWindow run(late ? QTime(23, 0) : QTime(0, 0));
    if (!run.error().empty()) {
        state.SkipWithError(run.error().c_str());
        return;
    }
    if (late)
        run.fillChartsUntil(QTime(23, 0));
    if (day == Day::LateWholeDay)
        run.zoomCharts(1440);
    run.sim().showTab(tab);

    // What is drawn: chart replots, paints of the meters and read-outs, and of the log table.
    qint64 replots = 0;
    for (QCustomPlot* plot : run.window().findChildren<QCustomPlot*>())
        QObject::connect(plot, &QCustomPlot::afterReplot, plot, [&replots] { ++replots; });
    PaintCounter meterPaints;
    PaintCounter tablePaints;
    for (QWidget* w : run.window().findChildren<QWidget*>())
        if (qobject_cast<vora::AnalogMeter*>(w) || qobject_cast<vora::Readout*>(w) ||
            qobject_cast<vora::Readout*>(w->parentWidget())) // a read-out's text is a child
            w->installEventFilter(&meterPaints);
    run.window().logs().grid().viewport()->installEventFilter(&tablePaints);

    const int minutes = simulatedMinutes();
    const int steps = minutes * 60 * 1000 / vora::sim::SimulatedWindow::kStepMs;
    double cpu = 0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        for (int i = 0; i < steps; ++i)
            if (!run.step()) {
                state.SkipWithError(run.error().c_str());
                return;
            }
        cpu += processCpuSeconds() - before;
    }
    const double hours = static_cast<double>(state.iterations()) * minutes / 60.0;
    state.counters["cpu_s_per_sim_hour"] = cpu / hours;
    state.counters["frames_per_sim_hour"] = static_cast<double>(run.frames()) / hours;
    state.counters["replots_per_sim_hour"] = static_cast<double>(replots) / hours;
    state.counters["meter_paints_per_sim_hour"] = static_cast<double>(meterPaints.paints) / hours;
    state.counters["table_paints_per_sim_hour"] = static_cast<double>(tablePaints.paints) / hours;
    state.counters["timers"] = static_cast<double>(run.sim().periodicTimerCount());
    if (run.reportedError())
        state.SkipWithError("the window reported an error");
}

void BM_SimulatedHour_Measures_StartOfDay(benchmark::State& state) {
    simulatedHour(state, QStringLiteral("Measures"), Day::Start);
}
void BM_SimulatedHour_Settings_StartOfDay(benchmark::State& state) {
    simulatedHour(state, QStringLiteral("Settings"), Day::Start);
}
void BM_SimulatedHour_Logs_StartOfDay(benchmark::State& state) {
    simulatedHour(state, QStringLiteral("Logs"), Day::Start);
}
void BM_SimulatedHour_Graphs_StartOfDay(benchmark::State& state) {
    simulatedHour(state, QStringLiteral("Graphs"), Day::Start);
}
void BM_SimulatedHour_Measures_Charts23h(benchmark::State& state) {
    simulatedHour(state, QStringLiteral("Measures"), Day::Late);
}
void BM_SimulatedHour_Graphs_Charts23h(benchmark::State& state) {
    simulatedHour(state, QStringLiteral("Graphs"), Day::Late);
}
void BM_SimulatedHour_Graphs_Charts23h_WholeDayShown(benchmark::State& state) {
    simulatedHour(state, QStringLiteral("Graphs"), Day::LateWholeDay);
}

// One simulated hour is one iteration; the process CPU is the figure, not the wall time.
#define VORA_SIM_HOUR(fn) BENCHMARK(fn)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kSecond)
VORA_SIM_HOUR(BM_SimulatedHour_Measures_StartOfDay);
VORA_SIM_HOUR(BM_SimulatedHour_Settings_StartOfDay);
VORA_SIM_HOUR(BM_SimulatedHour_Logs_StartOfDay);
VORA_SIM_HOUR(BM_SimulatedHour_Graphs_StartOfDay);
VORA_SIM_HOUR(BM_SimulatedHour_Measures_Charts23h);
VORA_SIM_HOUR(BM_SimulatedHour_Graphs_Charts23h);
VORA_SIM_HOUR(BM_SimulatedHour_Graphs_Charts23h_WholeDayShown);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksInApplication(argc, argv);
}
