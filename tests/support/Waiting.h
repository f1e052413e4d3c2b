#pragma once

#include <QCoreApplication>
#include <QTest>

namespace vora::test {

// How long a test waits for a condition before it gives up: long enough for a machine loaded
// by other work, and never spent when the condition comes true at once. A test never asserts on
// what happened within a fixed wait; it waits for the condition.
inline constexpr int kPatientMs = 30000;

// Runs the event loop until `done` holds; false when the patient deadline passed first.
template <typename Condition> bool waitUntil(Condition done, int timeoutMs = kPatientMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

} // namespace vora::test
