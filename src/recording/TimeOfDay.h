#pragma once

#include <QTime>

namespace vora {

// The chart position of a sample: minutes since midnight, hour × 60 + minute + second / 60,
// taken from the clock reading itself (never from a regional time text).
double minutesOfDay(const QTime& time);

// The daily chart clear runs in the last seconds of the day, 23:59:51 to 23:59:59.
bool isDailyClearTime(const QTime& time);

} // namespace vora
