#pragma once

#include <QLabel>

namespace vora {

class OwnerLock;

// The status bar's note of this copy's role: "via service" while it watches a VORA service,
// "viewer" while another copy owns the settings folder (records the history and publishes);
// empty and hidden while it is the owner and talks to the device itself.
class RoleIndicator : public QLabel {
    Q_OBJECT
public:
    RoleIndicator(const OwnerLock& lock, QWidget* parent = nullptr);

    void setThroughService(bool on);

private:
    void refresh();

    bool owner_ = false;
    bool throughService_ = false;
};

} // namespace vora
