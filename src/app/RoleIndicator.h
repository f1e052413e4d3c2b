#pragma once

#include <QLabel>

namespace vora {

class OwnerLock;

// The status bar's note that this copy of the program is only a viewer (another copy owns the
// settings folder, records the history and publishes); empty and hidden while it is the owner.
class RoleIndicator : public QLabel {
    Q_OBJECT
public:
    RoleIndicator(const OwnerLock& lock, QWidget* parent = nullptr);

private:
    void show(bool owner);
};

} // namespace vora
