/*
 * Spaces and labels the ticks of an axis counted in minutes since midnight.
 */
#include "widgets/TimeOfDayTicker.h"

#include <cmath>

namespace vora {

QString timeOfDayLabel(double minutes) {
    // The value is rounded to the nearest minute first: 725.4 gives 725, which is 12 hours with 5
    // left over, read as "12:05".
    const long long whole = std::llround(minutes);
    const long long hours = whole / 60;
    const long long rest = std::abs(whole % 60);
    return QStringLiteral("%1:%2").arg(hours, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
}

double TimeOfDayTicker::getTickStep(const QCPRange& range) {
    static constexpr double kSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 180, 240, 360, 720};
    // A range of 600 minutes over 5 ticks wants 120, and the first step at least that large is
    // 120.
    const double wanted = range.size() / std::max(tickCount(), 1);
    for (double step : kSteps)
        if (step >= wanted)
            return step;
    return 1440;
}

QString TimeOfDayTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    return timeOfDayLabel(tick);
}

} // namespace vora
