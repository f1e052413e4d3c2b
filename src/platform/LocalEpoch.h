#pragma once

#include <QDateTime>

#include <limits>

namespace vora {

// Milliseconds since the epoch of the clock's readings, which are local times. Qt converts a
// local time through the C library's mktime on every call, and the C library checks the zone
// file on disk each time; this looks the zone's offset up once per local minute (offsets change
// only at whole minutes) and works the rest out from the date and time alone.
class LocalEpoch {
public:
    qint64 msecs(const QDateTime& time);
    // The time's offset from UTC in seconds, looked up the same way.
    int offsetFromUtc(const QDateTime& time);

private:
    qint64 minute_ = std::numeric_limits<qint64>::min(); // the local minute the offset is for
    qint64 offsetMs_ = 0;                                // local minus UTC
};

} // namespace vora
