#pragma once

#include <QObject>

class QAction;
class QMenu;

namespace vora {

class OutputController;

// Setup > "Resume schedule at start": a checkable item, stored under "Tavrel\Options" ("true" or
// "false"; off when absent, so the relays start at "0" and only a scheduled second switches them).
// When on, the relays take at start the states their schedules gave them over the last 24 hours.
// A change is stored at once and acts at the next start.
class ResumeScheduleOption : public QObject {
    Q_OBJECT
public:
    ResumeScheduleOption(OutputController& outputs, QMenu* menu, QObject* parent);

    // Shows the stored choice and, when it is on, resumes the relay states from the schedules as
    // restored: run it after the schedules are restored.
    void restore();
    QAction* action() const { return action_; }

private:
    void toggled(bool on);

    OutputController& outputs_;
    QAction* action_;
};

} // namespace vora
