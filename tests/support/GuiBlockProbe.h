#pragma once

#include "support/ThreadCpuTime.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace vora::test {

// The calling thread's CPU time in whole milliseconds.
inline std::chrono::milliseconds threadCpuTimeMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(threadCpuTime());
}

// Watches how long the GUI thread is kept from its events: a 10 ms timer's longest stretch between
// two turns, as the thread's own CPU time (the work that held the window up, which a loaded
// machine does not inflate) and on the wall clock (what a user saw on this machine, for reports).
class GuiBlockProbe {
public:
    GuiBlockProbe() {
        timer_.setInterval(10);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const std::chrono::milliseconds cpu = threadCpuTimeMs();
            longestCpu_ = std::max<qint64>(longestCpu_, (cpu - cpuAtTurn_).count());
            cpuAtTurn_ = cpu;
            longestWall_ = std::max(longestWall_, wall_.restart() - timer_.interval());
        });
        cpuAtTurn_ = threadCpuTimeMs();
        wall_.start();
        timer_.start();
    }
    // The longest block in milliseconds of the GUI thread's CPU time.
    qint64 longestBlockMs() const { return longestCpu_; }
    qint64 longestLatenessMs() const { return longestWall_; }

private:
    QTimer timer_;
    QElapsedTimer wall_;
    std::chrono::milliseconds cpuAtTurn_{0};
    qint64 longestCpu_ = 0;
    qint64 longestWall_ = 0;
};

} // namespace vora::test
