/*
 * Decides a relay's state and the reason shown for it, and works out when a manual override stops.
 * nextScheduleEdge accepts a rule's time text only when the regional clock would print exactly
 * that text, then walks forward day by day from `after` to find the earliest on or off moment.
 * overrideEnd caps the override's minutes by that edge, searching only the days those minutes
 * span. decideRelay takes an alarm hold first, then an override that has not ended, then the
 * schedule character. The override-minutes setting is read from and written to the store under the
 * outputs key, and falls back to the default when it is missing or bad.
 */
#include "outputs/RelayDecision.h"

#include "platform/HiveStore.h"
#include "platform/Services.h"
#include "platform/StrictInt.h"
#include "settings/SettingNames.h"

#include <QLocale>

namespace vora {

namespace {

// The time a rule's text names, only when the clock shows exactly that text at that time.
std::optional<QTime> ruleTime(const QString& text, const RegionalFormat& regional) {
    // An empty time text names no time, so that rule gives no edge.
    if (text.isEmpty())
        return std::nullopt;
    const QTime t = QLocale::c().toTime(text, regional.longTimeFormat);
    // The round trip rejects a text that parses but that timeText would print differently, since
    // such a text can never equal the clock.
    if (!t.isValid() || regional.timeText(t) != text)
        return std::nullopt;
    return t;
}

void earliestEdge(const QString& timeText, const QString& dateText, const QDateTime& after,
                  const RegionalFormat& regional, int horizonDays, std::optional<QDateTime>& best) {
    const auto time = ruleTime(timeText, regional);
    if (!time)
        return;
    const QDate first = after.date();
    // Day 0 is `after`'s own day, so a horizon of 8 looks at nine days.
    for (int i = 0; i <= horizonDays; ++i) {
        const QDate day = first.addDays(i);
        // An empty rule date matches every day; otherwise only days whose date text equals it are
        // tried.
        if (!dateText.isEmpty() && regional.dateText(day) != dateText)
            continue;
        // Starting from a copy of `after` keeps its time spec for the candidate.
        QDateTime candidate = after;
        candidate.setDate(day);
        candidate.setTime(*time);
        // The clock shows the text during the whole second (or minute) that starts here.
        if (candidate.isValid() && candidate > after && (!best || candidate < *best))
            best = candidate;
        // Once the best edge is on or before this day, later days can only give later times, so
        // the walk stops; this also covers a best already found by the other rule's call.
        if (best && best->date() <= day)
            return;
    }
}

} // namespace

std::optional<QDateTime> nextScheduleEdge(const RelaySchedule& schedule, const QDateTime& after,
                                          const RegionalFormat& regional, int horizonDays) {
    if (!schedule.enabled)
        return std::nullopt;
    std::optional<QDateTime> best;
    // Both rules share `best`, so the off rule only replaces an earlier on edge if it comes
    // sooner, and it stops at once on days after that edge.
    earliestEdge(schedule.timeOn, schedule.dateOn, after, regional, horizonDays, best);
    earliestEdge(schedule.timeOff, schedule.dateOff, after, regional, horizonDays, best);
    return best;
}

QDateTime overrideEnd(const ManualOverride& manual, const RelaySchedule& schedule,
                      const RegionalFormat& regional) {
    // Widening before the multiplication keeps large minute counts from overflowing int.
    const QDateTime byMinutes = manual.setAt.addSecs(qint64(manual.minutes) * 60);
    // The horizon counts calendar days: an override set at 23:50 for 60 minutes ends at 00:50 the
    // next day, which gives a horizon of 1.
    const int horizon = int(manual.setAt.date().daysTo(byMinutes.date()));
    const auto edge = nextScheduleEdge(schedule, manual.setAt, regional, horizon);
    // An edge exactly at byMinutes is not earlier, so the minutes' end is used, which is the same
    // instant.
    return edge && *edge < byMinutes ? *edge : byMinutes;
}

RelayDecision decideRelay(const std::optional<RelayHold>& alarm, const std::optional<ManualOverride>& manual,
                          const RelaySchedule& schedule, char scheduleState, const QDateTime& now,
                          const RegionalFormat& regional) {
    // An alarm hold wins even over an override that is still running.
    if (alarm)
        return {alarm->on, RelaySource::Alarm,
                QStringLiteral("held %1 by alarm: %2")
                    .arg(alarm->on ? QStringLiteral("on") : QStringLiteral("off"), alarm->cause)};
    if (manual) {
        const QDateTime end = overrideEnd(*manual, schedule, regional);
        // At `now` equal to the end, the override has ended and the schedule state applies.
        if (now < end) {
            QString until = regional.timeText(end.time());
            // The date is put in front of the time only when the end falls on a day other than
            // today.
            if (end.date() != now.date())
                until = regional.dateText(end.date()) + u' ' + until;
            return {manual->on, RelaySource::Override, QStringLiteral("manual override until ") + until};
        }
    }
    // Any character other than kRelayOn counts as off.
    return {scheduleState == kRelayOn, RelaySource::Schedule, QStringLiteral("schedule")};
}

int readOverrideMinutes(QStringList* problems) {
    HiveStore* store = services().store;
    // Without a store the default is returned and no problem is reported.
    const auto v = store ? store->value(keys::Outputs, kOverrideMinutesName) : std::nullopt;
    if (!v)
        return kDefaultOverrideMinutes;
    const QString text = v->isText() ? v->textUpToNul().trimmed() : QString();
    // Blank or whitespace-only text counts as unset, so the default is used without a report.
    if (v->isText() && text.isEmpty())
        return kDefaultOverrideMinutes;
    int minutes = 0;
    // The accepted range is 1 to kMaxOverrideMinutes, which is one week of minutes.
    if (v->isText() && tryStrictToInt(text, minutes) && minutes >= 1 && minutes <= kMaxOverrideMinutes)
        return minutes;
    // This is reached for a value that is not text, is not a whole number, or is out of range;
    // only these cases are described.
    if (problems) {
        const QString why = v->isText()
                                ? QStringLiteral(" = '%1' is ignored: must be a whole number of minutes "
                                                 "from 1 to %2.")
                                      .arg(text)
                                      .arg(kMaxOverrideMinutes)
                                : QStringLiteral(" is ignored: it is not stored as text.");
        *problems << QStringLiteral("Output setting '%1'").arg(kOverrideMinutesName) + why;
    }
    return kDefaultOverrideMinutes;
}

bool writeOverrideMinutes(int minutes) {
    HiveStore* store = services().store;
    // Returns false when there is no store, and otherwise the store's own result; the value is not
    // range-checked here.
    return store && store->setText(keys::Outputs, kOverrideMinutesName, QString::number(minutes));
}

} // namespace vora
