/*
 * Tests ReconnectBackoff's delays: doubling from one second, capped at a minute, never giving up,
 * and reset only by a connection that lasted at least a minute.
 */
#include "service/ReconnectBackoff.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vora;
using namespace std::chrono_literals;

namespace {

// Calls nextDelay n times at the same time `now` and keeps whole seconds, so 1500 ms would read as
// 1.
std::vector<long long> failures(ReconnectBackoff& b, int n, std::chrono::milliseconds now = 0ms) {
    std::vector<long long> out;
    for (int i = 0; i < n; ++i)
        out.push_back(b.nextDelay(now).count() / 1000);
    return out;
}

} // namespace

TEST(ReconnectBackoff, DoublesFromOneSecondToAMinuteAndNeverGivesUp) {
    ReconnectBackoff b;
    // The doubling goes 1, 2, 4, 8, 16, 32; the next step, 64, is capped at 60.
    EXPECT_EQ(failures(b, 9), (std::vector<long long>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
    // A day of failures later it still tries every minute.
    failures(b, 24 * 60);
    EXPECT_EQ(b.nextDelay(0ms), 60s);
}

TEST(ReconnectBackoff, ResetsOnlyAfterAMinuteConnected) {
    struct Case {
        const char* what;
        std::chrono::milliseconds connectedFor;
        long long nextSeconds;
    };
    // After four failures the next delay would be 16 s; a connection of 59.999 s keeps it, while
    // 60.000 s or more resets it to 1 s.
    for (const Case& c : {Case{"dropped at once", 0ms, 16}, Case{"59.999 s up", 59999ms, 16},
                          Case{"exactly a minute up", 60000ms, 1}, Case{"a day up", 24h, 1}}) {
        SCOPED_TRACE(c.what);
        ReconnectBackoff b;
        failures(b, 4); // 1, 2, 4, 8 s
        const auto up = 1000s;
        // The connection starts at 1000 s, and the delay asked for afterwards is measured from it.
        b.connected(up);
        EXPECT_EQ(b.nextDelay(up + c.connectedFor).count() / 1000, c.nextSeconds);
    }
}

TEST(ReconnectBackoff, AFailedAttemptAfterAResetDoublesAgain) {
    ReconnectBackoff b;
    failures(b, 7);
    b.connected(0ms);
    EXPECT_EQ(b.nextDelay(61s), 1s);
    // Attempts that never connect keep doubling; the old connection time no longer counts.
    EXPECT_EQ(failures(b, 3, 200s), (std::vector<long long>{2, 4, 8}));
    // After 2, 4 and 8 s, pending() reports the next step, 16 s.
    EXPECT_EQ(b.pending(), 16s);
}
