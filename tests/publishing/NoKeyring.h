#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace vora::test {

// No test may reach the desktop keyring of the person running it: while this lives the session
// bus points nowhere, and the previous address comes back however the test ends.
class NoKeyring {
public:
    NoKeyring()
        : previous_(qgetenv("DBUS_SESSION_BUS_ADDRESS")) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vora-test-bus");
    }
    ~NoKeyring() {
        if (previous_.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", previous_);
    }
    NoKeyring(const NoKeyring&) = delete;
    NoKeyring& operator=(const NoKeyring&) = delete;

private:
    QByteArray previous_;
};

} // namespace vora::test
