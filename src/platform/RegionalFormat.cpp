#include "platform/RegionalFormat.h"

#include <QLocale>
#include <QRegularExpression>

namespace vora {

QString RegionalFormat::dateText(const QDate& d) const {
    return QLocale::c().toString(d, shortDateFormat);
}

QString RegionalFormat::timeText(const QTime& t) const {
    return QLocale::c().toString(t, longTimeFormat);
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
