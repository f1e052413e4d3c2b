#pragma once

#include <QString>
#include <qcustomplot.h>

namespace vora {

// "hh:mm" for a position on an axis counted in minutes since midnight (1440 reads "24:00").
QString timeOfDayLabel(double minutes);

// Ticks for an axis counted in minutes since midnight: steps of whole minutes or hours that
// read well on a clock (1, 2, 5, 10, 15, 30 minutes, 1, 2, 3, 4, 6, 12 hours), labelled hh:mm.
class TimeOfDayTicker : public QCPAxisTicker {
protected:
    double getTickStep(const QCPRange& range) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;
};

} // namespace vora
