#include "outputs/ScheduleResume.h"
#include "outputs/OutputCount.h"

#include <algorithm>

namespace vora {

namespace {

constexpr int kSecondsPerDay = 24 * 60 * 60;
// Never a relay state: what the evaluation leaves when no rule of a second matched.
constexpr char kNoEdge = '\0';

bool dateCanMatch(const QString& ruleDate, const QString& dateText) {
    return ruleDate.isEmpty() || ruleDate == dateText;
}

} // namespace

RelayStates resumedRelayStates(const RelaySchedules& relays, const QDateTime& now,
                               const RegionalFormat& regional, const RelayStates& states) {
    RelayStates resumed = states;
    std::array<bool, kRelayCount> looking{};
    for (int i = 0; i < kRelayCount; ++i)
        looking[i] = relays[i].enabled;
    const int nowSecond = now.time().msecsSinceStartOfDay() / 1000;
    // Today from this second down to midnight, then yesterday from its last second down to the one
    // after this time of day.
    for (int daysBack = 0; daysBack < 2; ++daysBack) {
        const QString dateText = regional.dateText(now.date().addDays(-daysBack));
        // A day on which none of the still open relays has a rule is not walked through.
        bool anyRule = false;
        for (int i = 0; i < kRelayCount; ++i)
            anyRule = anyRule || (looking[i] && (dateCanMatch(relays[i].dateOn, dateText) ||
                                                 dateCanMatch(relays[i].dateOff, dateText)));
        if (!anyRule)
            continue;
        const int newest = daysBack == 0 ? nowSecond : kSecondsPerDay - 1;
        const int oldest = daysBack == 0 ? 0 : nowSecond + 1;
        for (int second = newest; second >= oldest; --second) {
            const QString timeText = regional.timeText(QTime::fromMSecsSinceStartOfDay(second * 1000));
            for (int i = 0; i < kRelayCount; ++i) {
                if (!looking[i])
                    continue;
                const char edge = evaluateRelay(relays[i], timeText, dateText, kNoEdge);
                if (edge == kNoEdge)
                    continue;
                resumed[i] = edge;
                looking[i] = false;
            }
            if (std::none_of(looking.begin(), looking.end(), [](bool open) { return open; }))
                return resumed;
        }
    }
    return resumed;
}

} // namespace vora
