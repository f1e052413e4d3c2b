#include "app/UnlockOption.h"

#include "channels/ChannelCount.h"
#include "platform/ErrorReport.h"
#include "settings/Settings.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace vora {

namespace {
const QString kOptionsKey = QStringLiteral("Tavrel\\Options");
const QString kUnlockName = QStringLiteral("Unlock all controls");
} // namespace

const QStringList& lockedControlNames() {
    static const QStringList names = [] {
        QStringList list{QStringLiteral("EnDis4"), QStringLiteral("EnDis5"), QStringLiteral("EnDis8"),
                         QStringLiteral("EnDis9"), QStringLiteral("Meter9DropDown")};
        for (int n = 1; n <= kChannelCount; ++n)
            list << QStringLiteral("Meter%1Timing").arg(n);
        for (int r = 1; r <= 4; ++r)
            list << QStringLiteral("Rel%1CheckBox").arg(r);
        list << QStringLiteral("Triac1Check") << QStringLiteral("Triac2Check");
        for (const char* edit : {"Triac1On", "Triac2On", "Triac1Off", "Triac2Off", "Triac1DateON",
                                 "Triac2DateOn", "Triac1OfDate", "Triac2OfDate"})
            list << QString::fromLatin1(edit);
        return list;
    }();
    return names;
}

void setLockedControlsEnabled(QWidget* window, bool enabled) {
    for (const QString& name : lockedControlNames())
        if (auto* control = window->findChild<QWidget*>(name))
            control->setEnabled(enabled);
}

UnlockOption::UnlockOption(QWidget* window, QMenu* menu)
    : QObject(window)
    , window_(window)
    , action_(menu->addAction(kUnlockName)) {
    action_->setObjectName(QStringLiteral("UnlockControls"));
    action_->setCheckable(true);
    action_->setToolTip(QStringLiteral("Lets you change the controls that are otherwise shown greyed out"));
    connect(action_, &QAction::toggled, this, &UnlockOption::toggled);
}

void UnlockOption::restore() {
    guarded([&] {
        const bool on = ReadSetting(kOptionsKey, kUnlockName) == QStringLiteral("true");
        const QSignalBlocker quiet(action_);
        action_->setChecked(on);
        setLockedControlsEnabled(window_, on);
    });
}

void UnlockOption::toggled(bool on) {
    guarded([&] {
        setLockedControlsEnabled(window_, on);
        WriteSetting(kOptionsKey, kUnlockName, on ? QStringLiteral("true") : QStringLiteral("false"));
    });
}

} // namespace vora
