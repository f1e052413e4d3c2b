#pragma once

#include <QObject>
#include <QStringList>

class QAction;
class QMenu;
class QWidget;

namespace vora {

// Object names of the controls the main window creates disabled for good: the enable boxes of
// channels 4, 5, 8 and 9, channel 9's unit selector, the nine sampling-rate edits, the six
// output enables and the eight triac edits.
const QStringList& lockedControlNames();

// Enables or disables the locked controls found under the window.
void setLockedControlsEnabled(QWidget* window, bool enabled);

// Setup > "Unlock all controls": a checkable item that enables the locked controls (their own
// handlers then store what the user changes) and is stored under "Tavrel\Options".
class UnlockOption : public QObject {
    Q_OBJECT
public:
    UnlockOption(QWidget* window, QMenu* menu);

    // Applies the stored choice; locked unless the stored text is "true".
    void restore();
    QAction* action() const { return action_; }

private:
    void toggled(bool on);

    QWidget* window_;
    QAction* action_;
};

} // namespace vora
