#pragma once

#include <QtGlobal>

#include <chrono>
#include <ctime>

namespace vora::test {

// The calling thread's CPU time: what the program itself spends, whatever else the machine runs.
inline std::chrono::nanoseconds threadCpuTime() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

inline qint64 threadCpuNs() {
    return threadCpuTime().count();
}

} // namespace vora::test
