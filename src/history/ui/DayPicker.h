#pragma once

#include <QString>

class QDateEdit;
class QPushButton;
class QWidget;

namespace vora {

// A day chooser as the history's pages show it: a calendar popup, "dd.MM.yyyy".
QDateEdit* makeDayEdit(const QString& objectName, QWidget* parent);

// The "◀" and "▶" buttons that step a period back and forward, named <prefix>Back and
// <prefix>Forward.
struct StepButtons {
    QPushButton* back;
    QPushButton* forward;
};
StepButtons makeStepButtons(const QString& prefix, QWidget* parent);

} // namespace vora
