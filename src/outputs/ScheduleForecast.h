#pragma once

#include "outputs/ScheduleEvaluation.h"
#include "platform/RegionalFormat.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vora {

// How the schedule texts meet the clock: the evaluation compares them as whole texts with the
// clock and date labels, so a text in another format than the labels show never matches. This
// tells, without any widget, whether a typed time or date can ever match, which text the labels
// would show for what was probably meant, and when a relay next switches.
class ScheduleForecast {
public:
    explicit ScheduleForecast(RegionalFormat formats);

    // Whether a text can match; when it cannot, `problem` says why in a short sentence.
    struct Check {
        bool canMatch = true;
        QString problem;
    };
    // A time text: it must be one the clock label shows.
    Check checkTime(const QString& text) const;
    // A date text: empty (every day) or one the date label shows, and not before `today`.
    Check checkDate(const QString& text, const QDate& today) const;

    // The texts the labels show, which a picker writes.
    QString timeText(const QTime& time) const { return formats_.timeText(time); }
    QString dateText(const QDate& date) const { return formats_.dateText(date); }

    // The relay's next change of state from `now` on, as the evaluation would make it:
    // "on at 07:30:00 today", "off at 18:00:00 tomorrow", "on at 07:30:00 on 16.03.2026", or
    // "never: " and the reason ("never: the date format is not the one the date label shows").
    QString nextSwitch(const RelaySchedule& relay, char state, const QDateTime& now) const;

private:
    // The time a text stands for when the clock label would show exactly that text.
    std::optional<QTime> exactTime(const QString& text) const;
    std::optional<QDate> exactDate(const QString& text) const;
    // Why a rule of the relay never fires; empty when it can.
    QString ruleProblem(const QString& time, const QString& date, const QDate& today) const;

    RegionalFormat formats_;
};

} // namespace vora
