#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace vora {

// Controls created disabled for good, which the "Unlock all controls" option enables. Each panel
// locks its own controls as it creates them, so which controls are locked is said in one place:
// where the control is made.
class LockedControls {
public:
    // Disables the control and keeps it in the list.
    void lock(QWidget* control) {
        control->setEnabled(false);
        controls_ << control;
    }
    void append(const LockedControls& other) { controls_ << other.controls_; }
    // Enables or disables every listed control still alive.
    void setEnabled(bool enabled) const {
        for (const QPointer<QWidget>& control : controls_)
            if (control)
                control->setEnabled(enabled);
    }
    QStringList names() const {
        QStringList list;
        for (const QPointer<QWidget>& control : controls_)
            if (control)
                list << control->objectName();
        return list;
    }
    qsizetype size() const { return controls_.size(); }

private:
    QList<QPointer<QWidget>> controls_;
};

} // namespace vora
