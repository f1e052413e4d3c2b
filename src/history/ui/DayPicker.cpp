/*
 * Builds two small widgets the history pages share: a date edit with a calendar popup in
 * day.month.year form, and a pair of arrow buttons whose object names come from one prefix plus
 * Back or Forward.
 */
#include "history/ui/DayPicker.h"

#include <QDateEdit>
#include <QPushButton>

namespace vora {

QDateEdit* makeDayEdit(const QString& objectName, QWidget* parent) {
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(objectName);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return edit;
}

StepButtons makeStepButtons(const QString& prefix, QWidget* parent) {
    StepButtons b{new QPushButton(QStringLiteral("◀"), parent), new QPushButton(QStringLiteral("▶"), parent)};
    b.back->setObjectName(prefix + QStringLiteral("Back"));
    b.forward->setObjectName(prefix + QStringLiteral("Forward"));
    return b;
}

} // namespace vora
