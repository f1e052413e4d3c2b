#include "platform/RegionalFormat.h"

#include <QLocale>
#include <QRegularExpression>

#include <optional>

namespace vora {

namespace {

// The text last made of a key in a format, kept per thread (so that no lock is needed): asked
// again for the same, it is not made anew.
template <typename Key> class KeptText {
public:
    template <typename Make> const QString& get(const Key& key, const QString& format, Make make) {
        if (!key_ || *key_ != key || format != format_) {
            text_ = make();
            key_ = key;
            format_ = format;
        }
        return text_;
    }

private:
    std::optional<Key> key_;
    QString format_;
    QString text_;
};

} // namespace

QString RegionalFormat::dateText(const QDate& d) const {
    // Asked for every second, the date changes once a day.
    thread_local KeptText<QDate> kept;
    return kept.get(d, shortDateFormat, [&] { return QLocale::c().toString(d, shortDateFormat); });
}

QString RegionalFormat::timeText(const QTime& t) const {
    // Asked by each channel's recording in the same second: kept until the time shows
    // differently, at the second or, where the format shows them, at the millisecond.
    const bool showsMs = longTimeFormat.contains(u'z');
    const int shown = !t.isValid() ? -1
                      : showsMs    ? t.msecsSinceStartOfDay()
                                   : t.msecsSinceStartOfDay() / 1000;
    thread_local KeptText<int> kept;
    return kept.get(shown, longTimeFormat, [&] { return QLocale::c().toString(t, longTimeFormat); });
}

namespace {

// Whether a date pattern writes the year with two digits ("yy" not part of "yyyy"), outside
// quoted text.
bool hasTwoDigitYear(const QString& pattern) {
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size();) {
        if (pattern[i] == u'\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == pattern[i])
            ++run;
        if (!quoted && pattern[i] == u'y' && run == 2)
            return true;
        i += run;
    }
    return false;
}

// A two-digit year read as 1900 to 1999 by Qt, moved to 2000 to 2099. Qt cannot read 29
// February of "00" at all (1900 was no leap year): for that one, every standalone pair of
// digits is tried as the year, written out in full, and the reading that writes back to the
// same text is taken.
QDate centuryOf2000(const QString& text, const QString& pattern, const QDate& read) {
    if (read.isValid())
        return read.addYears(100);
    QString fullPattern = pattern;
    fullPattern.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    for (qsizetype i = 0; i + 2 <= text.size(); ++i) {
        const bool pair = text[i].isDigit() && text[i + 1].isDigit() && (i == 0 || !text[i - 1].isDigit()) &&
                          (i + 2 == text.size() || !text[i + 2].isDigit());
        if (!pair)
            continue;
        const QDate d = QDate::fromString(text.left(i) + QStringLiteral("20") + text.mid(i), fullPattern);
        if (d.isValid() && d.year() >= 2000 && d.year() < 2100 && QLocale::c().toString(d, pattern) == text)
            return d;
    }
    return {};
}

} // namespace

QDate RegionalFormat::readDate(const QString& text) const {
    const QDate read = QDate::fromString(text, shortDateFormat);
    if (!hasTwoDigitYear(shortDateFormat))
        return read;
    return centuryOf2000(text, shortDateFormat, read);
}

RegionalFormat RegionalFormat::fromSystem() {
    const QLocale locale = QLocale::system();
    RegionalFormat f;
    f.shortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    QString time = locale.timeFormat(QLocale::LongFormat);
    // Drop the time zone: the time text never carries one.
    time.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
    f.longTimeFormat = time.trimmed();
    if (!f.longTimeFormat.contains(u's'))
        f.longTimeFormat = QStringLiteral("HH:mm:ss");
    const QString decimal = locale.decimalPoint();
    f.decimalSeparator = decimal.isEmpty() ? QChar(u'.') : decimal.front();
    return f;
}

} // namespace vora
