/*
 * Converts clock times to fractional minutes since midnight for the chart, and detects the daily
 * clear window.
 */
#include "recording/TimeOfDay.h"

namespace vora {

double minutesOfDay(const QTime& time) {
    if (!time.isValid())
        return 0;
    return time.hour() * 60.0 + time.minute() + time.second() / 60.0;
}

bool isDailyClearTime(const QTime& time) {
    return time.hour() == 23 && time.minute() == 59 && time.second() > 50;
}

} // namespace vora
