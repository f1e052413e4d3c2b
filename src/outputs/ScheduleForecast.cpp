/*
 * Tells, without any widgets, whether typed schedule texts can ever equal what the clock and date
 * labels show, and predicts a relay's next switch. exactTime and exactDate accept a text only when
 * formatting its parsed value gives back the same text. checkTime and checkDate turn a failure
 * into a hint: they reparse the text with looser spellings and show what the labels would print
 * for it. ruleProblem gives the first reason a rule can never fire. nextSwitch replays
 * evaluateRelay, in time order, at each future moment a valid rule could fire, and reports the
 * first moment that changes the state.
 */
#include "outputs/ScheduleForecast.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace vora {

namespace {

// These are the reasons ruleProblem returns; nextSwitch puts them after "never: ".
const QString kTimeFormatProblem = QStringLiteral("the time format is not the one the clock shows");
const QString kDateFormatProblem = QStringLiteral("the date format is not the one the date label shows");
const QString kDatePassedProblem = QStringLiteral("the date has passed");

// Looser spellings of a time, tried to find what a text that does not match probably meant.
const QStringList kLooseTimes{QStringLiteral("H:m:s"), QStringLiteral("H:m"),      QStringLiteral("H.m.s"),
                              QStringLiteral("H.m"),   QStringLiteral("h:m:s AP"), QStringLiteral("h:m AP")};

// Looser spellings of a date in the day, month and year order of `format`: one-digit fields,
// two- or four-digit years and the common separators. None when the format names its months.
QStringList looseDates(const QString& format) {
    // A format with month names gives no numeric variants to try, so no loose date hint is
    // offered.
    if (format.contains(QStringLiteral("MMM")))
        return {};
    QStringList order;
    // Keeps the first letter of each run of d, M or y: "dd.MM.yyyy" gives d, M, y.
    static const QRegularExpression fields(QStringLiteral("d+|M+|y+"));
    for (auto it = fields.globalMatch(format); it.hasNext();)
        order << it.next().captured().left(1);
    // A format without exactly three such runs is not guessed at.
    if (order.size() != 3)
        return {};
    QStringList formats;
    // Eight spellings come from two year widths times four separators, for example d.M.yyyy and
    // d/M/yy; single d and M accept one or two digits.
    for (const QString& year : {QStringLiteral("yyyy"), QStringLiteral("yy")})
        for (const QChar separator : {u'.', u'/', u'-', u' '}) {
            QStringList parts;
            for (const QString& field : order)
                parts << (field == u'y' ? year : field);
            formats << parts.join(separator);
        }
    return formats;
}

} // namespace

ScheduleForecast::ScheduleForecast(RegionalFormat formats)
    : formats_(std::move(formats)) {}

std::optional<QTime> ScheduleForecast::exactTime(const QString& text) const {
    const QTime time = QLocale::c().toTime(text, formats_.longTimeFormat);
    // A text that parses but prints back with other padding or spacing can never equal the clock
    // label, so it is rejected.
    if (!time.isValid() || formats_.timeText(time) != text)
        return std::nullopt;
    return time;
}

std::optional<QDate> ScheduleForecast::exactDate(const QString& text) const {
    const QDate date = QLocale::c().toDate(text, formats_.shortDateFormat);
    if (!date.isValid() || formats_.dateText(date) != text)
        return std::nullopt;
    return date;
}

ScheduleForecast::Check ScheduleForecast::checkTime(const QString& text) const {
    // An exact text gives the default Check, which can match and has no problem.
    if (exactTime(text))
        return {};
    // Only the loose attempts trim blanks; the exact path takes the text as it is.
    const QString trimmed = text.trimmed();
    for (const QString& loose : kLooseTimes) {
        // The first loose format that parses wins, so the order of kLooseTimes decides between
        // readings.
        const QTime meant = QLocale::c().toTime(trimmed, loose);
        if (meant.isValid())
            return {false, QStringLiteral("Never matches: the clock shows this time as \"%1\".")
                               .arg(formats_.timeText(meant))};
    }
    // With no loose reading, a sample time of 07:30:00 is printed in the clock's own format.
    return {false, QStringLiteral("Never matches: the clock shows times like \"%1\".")
                       .arg(formats_.timeText(QTime(7, 30, 0)))};
}

ScheduleForecast::Check ScheduleForecast::checkDate(const QString& text, const QDate& today) const {
    // An empty date means every day, so it can always match.
    if (text.isEmpty())
        return {};
    if (const auto date = exactDate(text)) {
        // A well-formed date before `today` can never come again; today itself still can.
        if (*date < today)
            return {false, QStringLiteral("Never matches: that day has passed.")};
        return {};
    }
    const QString trimmed = text.trimmed();
    for (const QString& loose : looseDates(formats_.shortDateFormat)) {
        QDate meant = QLocale::c().toDate(trimmed, loose);
        if (!meant.isValid())
            continue;
        // Without a four-digit year, a year before 2000 is moved on a century.
        if (!loose.contains(QStringLiteral("yyyy")) && meant.year() < 2000)
            meant = meant.addYears(100); // "yy" reads 26 as 1926
        return {false, QStringLiteral("Never matches: the date label shows this date as \"%1\".")
                           .arg(formats_.dateText(meant))};
    }
    // A fixed sample day is used only when `today` is invalid.
    return {false, QStringLiteral("Never matches: the date label shows dates like \"%1\"; leave it empty "
                                  "for every day.")
                       .arg(formats_.dateText(today.isValid() ? today : QDate(2026, 3, 14)))};
}

QString ScheduleForecast::ruleProblem(const QString& time, const QString& date, const QDate& today) const {
    // The time is checked first, so a bad time is reported even when the date is also wrong.
    if (!exactTime(time))
        return kTimeFormatProblem;
    if (date.isEmpty())
        return {};
    const auto day = exactDate(date);
    if (!day)
        return kDateFormatProblem;
    if (*day < today)
        return kDatePassedProblem;
    return {};
}

QString ScheduleForecast::nextSwitch(const RelaySchedule& relay, char state, const QDateTime& now) const {
    if (!relay.enabled)
        return QStringLiteral("never: the output is not enabled");
    const QDate today = now.date();
    // The moments at which a rule can fire: each rule's time on its date, or today and
    // tomorrow when it has none (a day-by-day rule that changes the state does so within them).
    const QDateTime second(today, QTime(now.time().hour(), now.time().minute(), now.time().second()));
    struct Moment {
        QDateTime at;
        bool onRule;
        bool operator<(const Moment& other) const { return at < other.at; }
    };
    std::vector<Moment> moments;
    for (const bool onRule : {true, false}) {
        const QString& time = onRule ? relay.timeOn : relay.timeOff;
        const QString& date = onRule ? relay.dateOn : relay.dateOff;
        // A rule that can never fire adds no moments; its reason is given below if it is the one
        // needed.
        if (!ruleProblem(time, date, today).isEmpty())
            continue;
        // ruleProblem came back empty, so exactTime here, and exactDate below, both succeed.
        const QTime at = *exactTime(time);
        // For a daily rule, today and tomorrow are enough: if today's time has passed, tomorrow's
        // is still ahead.
        const std::vector<QDate> days = date.isEmpty() ? std::vector<QDate>{today, today.addDays(1)}
                                                       : std::vector<QDate>{*exactDate(date)};
        for (const QDate& day : days)
            if (QDateTime(day, at) > second)
                moments.push_back({QDateTime(day, at), onRule});
    }
    // For equal times, the on rule's entry stays first; each moment evaluates both rules anyway,
    // so equal on and off texts give off at both.
    std::stable_sort(moments.begin(), moments.end());
    // Each moment evaluated as the timer would, with the texts the labels show then.
    char s = state;
    for (const Moment& m : moments) {
        // The state is carried forward and only the first change is reported. Example: state '0',
        // on at 07:30 and off at 18:00 daily, now 10:00. Today 18:00 keeps '0' and is skipped, and
        // tomorrow 07:30 gives '1', so the result is "on at 07:30:00 tomorrow".
        const char next = evaluateRelay(relay, timeText(m.at.time()), dateText(m.at.date()), s);
        if (next == s)
            continue;
        const QDate day = m.at.date();
        const QString when = day == today              ? QStringLiteral("today")
                             : day == today.addDays(1) ? QStringLiteral("tomorrow")
                                                       : QStringLiteral("on ") + dateText(day);
        return QStringLiteral("%1 at %2 %3")
            .arg(next == kRelayOn ? QStringLiteral("on") : QStringLiteral("off"), timeText(m.at.time()),
                 when);
    }
    // Nothing ahead changes the state: say what keeps the rule that would change it from firing.
    const bool wantOn = state != kRelayOn;
    QString problem = wantOn ? ruleProblem(relay.timeOn, relay.dateOn, today)
                             : ruleProblem(relay.timeOff, relay.dateOff, today);
    if (problem.isEmpty()) {
        // If a valid wanted rule has a moment ahead yet nothing changed, it can only be the on
        // rule undone by an off rule with the same texts. If it has no moment ahead, its dated
        // time today has already gone by.
        const bool ahead =
            std::any_of(moments.begin(), moments.end(), [&](const Moment& m) { return m.onRule == wantOn; });
        problem = !ahead ? QStringLiteral("the %1 time has passed").arg(wantOn ? u"on" : u"off")
                         : QStringLiteral("the off rule matches at the same moment");
    }
    return QStringLiteral("never: ") + problem;
}

} // namespace vora
