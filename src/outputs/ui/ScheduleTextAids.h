#pragma once

#include "outputs/ScheduleForecast.h"

#include <QToolButton>

class QCalendarWidget;
class QFrame;
class QLineEdit;
class QTimeEdit;

namespace vora {

// A small button beside a schedule edit that opens a time or date picker; the chosen value is
// written into the edit as the exact text the clock or date label shows, so it can match.
class ScheduleTextPicker : public QToolButton {
    Q_OBJECT
public:
    enum class Kind { Time, Date };
    ScheduleTextPicker(QLineEdit* edit, Kind kind, QWidget* parent);

    // The picker's pop-up, built on first use; null before.
    QFrame* popup() const { return popup_; }
    void openPopup();
    // Writes the pop-up's choice into the edit and closes it.
    void usePicked();
    // Empties a date edit: the rule then holds every day.
    void useEveryDay();

private:
    void build();

    QLineEdit* edit_;
    Kind kind_;
    QFrame* popup_ = nullptr;
    QTimeEdit* time_ = nullptr;
    QCalendarWidget* calendar_ = nullptr;
};

// Shows on a schedule edit whether its text can match: a tinted box and the reason under the
// edit's own hint when it cannot, the hint alone when it can.
void showScheduleCheck(QLineEdit* edit, const QString& hint, const ScheduleForecast::Check& check);

// Whether showScheduleCheck last marked the edit as never matching.
bool isMarkedNeverMatching(const QLineEdit* edit);

} // namespace vora
