/*
 * Gives each schedule edit two input aids: a tool button whose pop-up picks a time or a date and
 * writes it back as the text the clock or date label shows, and a marker that tints an edit whose
 * text cannot match. The picker builds its pop-up on first open, seeds it from the edit's text or
 * from the clock, and on Use formats the choice through a ScheduleForecast made from the regional
 * formats. showScheduleCheck keeps its last verdict in a dynamic property on the edit, which
 * isMarkedNeverMatching reads back.
 */
#include "outputs/ui/ScheduleTextAids.h"

#include "platform/Clock.h"
#include "platform/Services.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace vora {

namespace {

// Name of the dynamic property holding the edit's last verdict; before the first check it is
// absent, so property() returns an invalid QVariant.
const char* const kNeverMatches = "neverMatches";

// Built anew on each use from the regional formats installed at that moment, so a picked value is
// written in the formats the labels use now.
ScheduleForecast forecast() {
    return ScheduleForecast(services().regional);
}

} // namespace

ScheduleTextPicker::ScheduleTextPicker(QLineEdit* edit, Kind kind, QWidget* parent)
    : QToolButton(parent)
    , edit_(edit)
    , kind_(kind) {
    // The picker and its pop-up take names derived from the edit's, so each can be found by name
    // next to the edit it serves.
    setObjectName(edit->objectName() + QStringLiteral("Pick"));
    setText(QStringLiteral("…"));
    setToolTip(kind == Kind::Time ? QStringLiteral("Pick a time as the clock shows it")
                                  : QStringLiteral("Pick a date as the date label shows it"));
    setFocusPolicy(Qt::NoFocus); // Tab runs from edit to edit as before
    connect(this, &QToolButton::clicked, this, &ScheduleTextPicker::openPopup);
}

void ScheduleTextPicker::build() {
    // Qt::Popup closes the frame when the user clicks outside it; parenting it to the button ties
    // its lifetime to the button's.
    popup_ = new QFrame(this, Qt::Popup);
    popup_->setObjectName(edit_->objectName() + QStringLiteral("Popup"));
    popup_->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(popup_);
    auto* buttons = new QHBoxLayout;
    if (kind_ == Kind::Time) {
        time_ = new QTimeEdit(popup_);
        time_->setObjectName(QStringLiteral("PickedTime"));
        time_->setDisplayFormat(services().regional.longTimeFormat);
        column->addWidget(time_);
    } else {
        calendar_ = new QCalendarWidget(popup_);
        calendar_->setObjectName(QStringLiteral("PickedDate"));
        column->addWidget(calendar_);
        auto* everyDay = new QPushButton(QStringLiteral("Every day"), popup_);
        everyDay->setObjectName(QStringLiteral("EveryDay"));
        everyDay->setToolTip(QStringLiteral("Leaves the date empty: the rule holds every day"));
        connect(everyDay, &QPushButton::clicked, this, &ScheduleTextPicker::useEveryDay);
        buttons->addWidget(everyDay);
    }
    buttons->addStretch(1);
    auto* use = new QPushButton(QStringLiteral("Use"), popup_);
    use->setObjectName(QStringLiteral("Use"));
    use->setDefault(true);
    connect(use, &QPushButton::clicked, this, &ScheduleTextPicker::usePicked);
    buttons->addWidget(use);
    column->addLayout(buttons);
}

void ScheduleTextPicker::openPopup() {
    if (!popup_)
        build();
    // Starts from the edit's value when it is one the labels show, else from now.
    const RegionalFormat& formats = services().regional;
    const QDateTime now = services().clock->now();
    if (time_) {
        // The C locale parses by the format string alone, so the result does not depend on the
        // user's locale names.
        const QTime typed = QLocale::c().toTime(edit_->text(), formats.longTimeFormat);
        // Text that does not parse in the long time format falls back to now without seconds: at
        // 14:05:37 the editor starts at 14:05:00.
        time_->setTime(typed.isValid() ? typed : QTime(now.time().hour(), now.time().minute()));
    } else {
        const QDate typed = QLocale::c().toDate(edit_->text(), formats.shortDateFormat);
        calendar_->setSelectedDate(typed.isValid() ? typed : now.date());
    }
    popup_->adjustSize();
    // Opens just below the button, at its left edge, in screen coordinates.
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
    if (time_)
        time_->setFocus();
    else
        calendar_->setFocus();
}

void ScheduleTextPicker::usePicked() {
    const ScheduleForecast f = forecast();
    // Which widget exists tells the kind: time_ is built only for Kind::Time and calendar_ only
    // for Kind::Date.
    edit_->setText(time_ ? f.timeText(time_->time()) : f.dateText(calendar_->selectedDate()));
    popup_->hide();
}

void ScheduleTextPicker::useEveryDay() {
    // An empty date text is how a rule holds every day.
    edit_->clear();
    popup_->hide();
}

void showScheduleCheck(QLineEdit* edit, const QString& hint, const ScheduleForecast::Check& check) {
    const bool never = !check.canMatch;
    // Unchanged verdict already shown: the palette stays, and a never-matching edit only gets its
    // tooltip again, since the problem text can differ between checks.
    if (isMarkedNeverMatching(edit) == never && edit->property(kNeverMatches).isValid()) {
        if (never)
            edit->setToolTip(hint + u'\n' + check.problem);
        return;
    }
    // The first call on an edit always gets here because the property is still invalid, so every
    // checked edit has its palette and tooltip set once.
    edit->setProperty(kNeverMatches, never);
    if (never) {
        QPalette tinted = edit->palette();
        tinted.setColor(QPalette::Base, QColor(255, 214, 214));
        tinted.setColor(QPalette::Text, QColor(128, 0, 0));
        edit->setPalette(tinted);
        edit->setToolTip(hint + u'\n' + check.problem);
    } else {
        // A default-constructed palette drops the tint, so the edit takes its colours from the
        // window again.
        edit->setPalette(QPalette()); // back to the window's colours
        edit->setToolTip(hint);
    }
}

bool isMarkedNeverMatching(const QLineEdit* edit) {
    // An edit never checked has no property, which reads as false: not marked.
    return edit->property(kNeverMatches).toBool();
}

} // namespace vora
