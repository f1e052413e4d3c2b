/*
 * Builds the checkable "Unlock all controls" menu item and uses it to enable or disable the locked
 * controls handed over. The choice is stored under the options key as the text "true" or "false".
 * restore() reads that text and applies it; toggled() applies and stores each change the user
 * makes. Both run their work inside guarded.
 */
#include "app/UnlockOption.h"

#include "platform/ErrorReport.h"
#include "settings/Settings.h"

#include <QAction>
#include <QMenu>

#include <utility>

namespace vora {

namespace {
const QString kOptionsKey = QStringLiteral("Tavrel\\Options");
const QString kUnlockName = QStringLiteral("Unlock all controls");
} // namespace

UnlockOption::UnlockOption(LockedControls controls, QMenu* menu, QObject* parent)
    : QObject(parent)
    , controls_(std::move(controls))
    , action_(menu->addAction(QStringLiteral("&Unlock all controls"))) { // the stored name without "&"
    //) {
    action_->setObjectName(QStringLiteral("UnlockControls"));
    action_->setCheckable(true);
    action_->setToolTip(QStringLiteral("Lets you change the controls that are otherwise shown greyed out"));
    connect(action_, &QAction::toggled, this, &UnlockOption::toggled);
}

void UnlockOption::restore() {
    guarded([&] {
        const bool on = ReadSetting(kOptionsKey, kUnlockName) == QStringLiteral("true");
        // Blocking the action's signals keeps restoring from calling toggled(), which would write
        // the setting straight back.
        const QSignalBlocker quiet(action_);
        action_->setChecked(on);
        controls_.setEnabled(on);
    });
}

void UnlockOption::toggled(bool on) {
    guarded([&] {
        controls_.setEnabled(on);
        WriteSetting(kOptionsKey, kUnlockName, on ? QStringLiteral("true") : QStringLiteral("false"));
    });
}

} // namespace vora
