#pragma once

// The real main window run on the fake clock: every periodic timer of the window fires when its
// simulated time is due, and what each step leaves behind (posted events, the coalescing
// single-shot timers of repaints and replots, the paints) is processed before the next step.
// Used by the soak test and the day-cost benchmark; header-only so both can include it.

#include "app/TForm10.h"
#include "channels/ChannelCount.h"
#include "link/LinkController.h"
#include "settings/Catalogue.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QTabWidget>
#include <QTimer>
#include <QTimerEvent>

#include <climits>
#include <cstdio>
#include <ctime>
#include <memory>
#include <unistd.h>
#include <vector>

namespace vora::sim {

// Channel words of a frame that change every call, so every reading and meter really changes.
inline QByteArray frameAt(qint64 n) {
    QByteArray frame(18, '\0');
    for (int w = 0; w < 9; ++w) {
        const quint16 word = static_cast<quint16>(500 + (n * 7 + w * 131) % 3000);
        frame[2 * w] = char(word >> 8);
        frame[2 * w + 1] = char(word & 0xff);
    }
    return frame;
}

// The process's CPU time (user and system, every thread) in seconds.
inline double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Resident memory of the process in bytes.
inline qint64 residentBytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<qint64>(resident) * sysconf(_SC_PAGESIZE);
}

class SimulatedWindow {
public:
    static constexpr int kStepMs = 250;
    static constexpr int kNever = INT_MAX; // a real interval that never elapses during a run

    // Seeds the store (first-run defaults, all nine channels recording every second), sets the
    // clock to start and builds and shows the window.
    SimulatedWindow(test::TestEnv& env, const QDateTime& start)
        : env_(env) {
        env_.clock.set(start);
        runFirstRunInitialisation();
        for (int n = 1; n <= kChannelCount; ++n) {
            WriteSetting(keys::TimeRates, meterRateName(n), QStringLiteral("1"));
            WriteSetting(keys::EnableMeasurement, measureName(n), QStringLiteral("true"));
        }
        env_.ui.clear();
        window_ = std::make_unique<TForm10>();
        window_->show();
        QApplication::processEvents();
        takeOverTimers();
    }

    TForm10& window() { return *window_; }
    qint64 elapsedMs() const { return nowMs_; }

    // Shows the tab with the given caption ("Measures", "Graphs", ...).
    void showTab(const QString& caption) {
        auto* pages = window_->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        for (int i = 0; i < pages->count(); ++i)
            if (pages->tabText(i) == caption)
                pages->setCurrentIndex(i);
        settle();
    }

    // Advances the clock by one step, fires the periodic timers now due and settles.
    void step() {
        nowMs_ += kStepMs;
        env_.clock.advanceMs(kStepMs);
        for (Periodic& p : periodic_)
            if (p.timer->isActive() && nowMs_ >= p.due) {
                p.due += p.intervalMs;
                fire(p.timer);
            }
        settle();
    }

    // Moves the clock forward to t without running the time between; the periodic timers
    // start a fresh interval from there.
    void jumpTo(const QDateTime& t) {
        const qint64 delta = env_.clock.now().msecsTo(t);
        if (delta <= 0)
            return;
        env_.clock.set(t);
        nowMs_ += delta;
        for (Periodic& p : periodic_)
            p.due = nowMs_ + p.intervalMs;
    }

    // Runs the posted events and the single-shot timers that are due until nothing is left, as a
    // message loop would within a step's time. A timer shorter than a step (a repaint held for a
    // frame, a flush on the next loop turn) is due at once; a longer one (a replot gathered over
    // a quarter second, the end of a second) is due once the simulated time of its interval has
    // passed, as at a desk, instead of at every turn of the loop.
    void settle() {
        for (int round = 0; round < 8; ++round) {
            // Twice: the second pass runs what the first posted (queued replots, paint requests).
            QApplication::processEvents();
            QApplication::processEvents();
            bool fired = false;
            for (SingleShot& s : singleShots_) {
                if (!s.timer->isActive()) {
                    s.due = kUnarmed;
                    continue;
                }
                if (s.due == kUnarmed)
                    s.due = nowMs_ + s.timer->interval();
                if (s.timer->interval() >= kStepMs && nowMs_ < s.due)
                    continue;
                fire(s.timer);
                fired = true;
                // Started again by its own timeout: a new interval from now.
                s.due = s.timer->isActive() ? nowMs_ + s.timer->interval() : kUnarmed;
            }
            if (!fired)
                break;
        }
    }

    // Collects the window's timers again (after the window created new ones).
    void takeOverTimers() {
        periodic_.clear();
        singleShots_.clear();
        for (QTimer* t : window_->findChildren<QTimer*>()) {
            if (t->isSingleShot()) {
                // Short single-shot timers join changes into one repaint or replot, or wait for
                // the end of a second; the longer ones (link timeouts, reconnects) keep real time.
                if (t->interval() < 1000)
                    singleShots_.push_back({t, kUnarmed});
                continue;
            }
            if (!t->isActive() || t->interval() <= 0)
                continue;
            const int interval = t->interval();
            t->start(kNever); // real time no longer fires it; the simulation does
            periodic_.push_back({t, interval, nowMs_ + interval});
        }
    }

    std::size_t periodicTimerCount() const { return periodic_.size(); }

private:
    static constexpr qint64 kUnarmed = -1;

    struct SingleShot {
        QTimer* timer;
        qint64 due; // simulated time it fires at, kUnarmed while it is not running
    };

    struct Periodic {
        QTimer* timer;
        int intervalMs;
        qint64 due;
    };

    // Delivers the timer's own timer event: exactly what its expiry does.
    static void fire(QTimer* t) {
        QTimerEvent event(t->timerId());
        QCoreApplication::sendEvent(t, &event);
    }

    test::TestEnv& env_;
    std::unique_ptr<TForm10> window_;
    std::vector<Periodic> periodic_;
    std::vector<SingleShot> singleShots_;
    qint64 nowMs_ = 0;
};

} // namespace vora::sim
