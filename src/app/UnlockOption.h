#pragma once

#include "widgets/LockedControls.h"

#include <QObject>

class QAction;
class QMenu;

namespace vora {

// Setup > "Unlock all controls": a checkable item that enables the locked controls the panels
// hand over (their own handlers then store what the user changes) and is stored under
// "Tavrel\Options".
class UnlockOption : public QObject {
    Q_OBJECT
public:
    UnlockOption(LockedControls controls, QMenu* menu, QObject* parent);

    // Applies the stored choice; locked unless the stored text is "true".
    void restore();
    QAction* action() const { return action_; }
    const LockedControls& controls() const { return controls_; }

private:
    void toggled(bool on);

    LockedControls controls_;
    QAction* action_;
};

} // namespace vora
