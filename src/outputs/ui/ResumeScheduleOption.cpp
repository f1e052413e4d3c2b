/*
 * Keeps the "Resume schedule at start" menu item in step with its stored option. restore reads the
 * stored word and, only when it is exactly "true", checks the item and asks the output controller
 * to resume the relay states. Toggling the item stores "true" or "false" at once.
 */
#include "outputs/ui/ResumeScheduleOption.h"

#include "outputs/OutputController.h"
#include "platform/ErrorReport.h"
#include "settings/Settings.h"

#include <QAction>
#include <QMenu>

namespace vora {

namespace {
const QString kOptionsKey = QStringLiteral("Tavrel\\Options");
const QString kResumeName = QStringLiteral("Resume schedule at start");
} // namespace

ResumeScheduleOption::ResumeScheduleOption(OutputController& outputs, QMenu* menu, QObject* parent)
    : QObject(parent)
    , outputs_(outputs)
    , action_(menu->addAction(QStringLiteral("&Resume schedule at start"))) {
    action_->setObjectName(QStringLiteral("ResumeSchedule"));
    action_->setCheckable(true);
    action_->setToolTip(QStringLiteral("At the next start, each relay takes the state its schedule gave it "
                                       "over the last 24 hours instead of starting off"));
    connect(action_, &QAction::toggled, this, &ResumeScheduleOption::toggled);
}

void ResumeScheduleOption::restore() {
    guarded([&] {
        // Any stored text other than "true" reads as off.
        const bool on = ReadSetting(kOptionsKey, kResumeName) == QStringLiteral("true");
        // Blocking signals keeps this restore from writing the setting straight back through
        // toggled.
        const QSignalBlocker quiet(action_);
        action_->setChecked(on);
        if (on)
            outputs_.resumeSchedule();
    });
}

void ResumeScheduleOption::toggled(bool on) {
    guarded([&] {
        // The choice is written at once but acts only at the next restore.
        WriteSetting(kOptionsKey, kResumeName, on ? QStringLiteral("true") : QStringLiteral("false"));
    });
}

} // namespace vora
