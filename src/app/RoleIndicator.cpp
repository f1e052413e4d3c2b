/*
 * Shows this copy's role in the status bar and keeps it current. The lock gives the starting
 * ownership, and its becameOwner signal later turns a viewer into the owner; setThroughService
 * switches between talking to the device itself and watching a service. Each change calls refresh,
 * which picks the text and tooltip, and hides the label only when this copy owns the settings and
 * is not working through a service.
 */
#include "app/RoleIndicator.h"

#include "platform/OwnerLock.h"

namespace vora {

RoleIndicator::RoleIndicator(const OwnerLock& lock, QWidget* parent)
    : QLabel(parent)
    , owner_(lock.owner()) {
    setObjectName(QStringLiteral("Role"));
    connect(&lock, &OwnerLock::becameOwner, this, [this] {
        owner_ = true;
        refresh();
    });
    refresh();
}

void RoleIndicator::setThroughService(bool on) {
    throughService_ = on;
    refresh();
}

void RoleIndicator::refresh() {
    if (throughService_) {
        setText(QStringLiteral("via service"));
        setToolTip(QStringLiteral("This window watches a VORA service: the service switches the relays, "
                                  "records the history and publishes."));
    } else {
        // The owner gets an empty text; it is hidden in that case anyway.
        setText(owner_ ? QString() : QStringLiteral("viewer"));
        setToolTip(QStringLiteral("Another copy of the program owns these settings: it records the history "
                                  "and publishes. This copy takes over when that one ends."));
    }
    setVisible(throughService_ || !owner_);
}

} // namespace vora
