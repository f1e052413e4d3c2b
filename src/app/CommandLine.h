#pragma once

#include <QString>
#include <QStringList>

namespace vora {

// What the command line asks of the program, decided before any window or settings exist.
struct StartRequest {
    bool run = true;  // false: print the texts below and end with exitCode
    int exitCode = 0; // 0 for --help and --version, 2 for a command line that is not understood
    QString standardOutput;
    QString standardError;
    bool connect = false; // --connect: connect to the stored address once the window is up
};

// Parses the program's arguments (the first one is the program's path). Qt's own display
// options (-platform, -display, -style and the like) are accepted and left to Qt.
StartRequest parseCommandLine(const QStringList& arguments);

// "vora 1.0 (Qt 6.4.2)": the program's and the running Qt library's versions.
QString versionLine(const QString& program);

// True when Qt can reach a display: DISPLAY or WAYLAND_DISPLAY is set, QT_QPA_PLATFORM names a
// platform, or the arguments choose one with -platform.
bool displayAvailable(const QStringList& arguments);

// The one line printed when no display can be reached.
QString noDisplayMessage();

} // namespace vora
