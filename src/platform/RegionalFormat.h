#pragma once

#include <QDate>
#include <QString>
#include <QTime>

namespace vora {

// The user's regional formats: how dates, times and numbers become text.
// Formats use Qt's pattern letters (dd.MM.yyyy, HH:mm:ss).
struct RegionalFormat {
    QString shortDateFormat = QStringLiteral("dd.MM.yyyy");
    QString longTimeFormat = QStringLiteral("HH:mm:ss");
    QChar decimalSeparator = u',';

    QString dateText(const QDate& d) const;
    QString timeText(const QTime& t) const;
    // A date written in the short date format; invalid when the text does not match it. A
    // two-digit year is one of 2000 to 2099: no log of this program is older.
    QDate readDate(const QString& text) const;

    // Taken from the system locale: short date, long time without time zone, decimal separator.
    static RegionalFormat fromSystem();
    // The fixed profile tests pin.
    static RegionalFormat testProfile() { return {}; }
};

} // namespace vora
