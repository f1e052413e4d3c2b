#include "app/RoleIndicator.h"

#include "platform/OwnerLock.h"

namespace vora {

RoleIndicator::RoleIndicator(const OwnerLock& lock, QWidget* parent)
    : QLabel(parent) {
    setObjectName(QStringLiteral("Role"));
    setToolTip(QStringLiteral("Another copy of the program owns these settings: it records the history and "
                              "publishes. This copy takes over when that one ends."));
    connect(&lock, &OwnerLock::becameOwner, this, [this] { show(true); });
    show(lock.owner());
}

void RoleIndicator::show(bool owner) {
    setText(owner ? QString() : QStringLiteral("viewer"));
    setVisible(!owner);
}

} // namespace vora
