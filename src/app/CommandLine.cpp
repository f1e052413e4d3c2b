/*
 * Turns the program's argument list into a StartRequest before any window exists: run normally, or
 * print help, the version or an error and exit. Qt's own display options are registered as hidden
 * options so the parser accepts them and leaves them for the application object. Help wins over
 * version, and both over the check for stray positional arguments. The display check and its
 * message are separate calls for the caller to make.
 */
#include "app/CommandLine.h"

#include "platform/Version.h"

#include <QCommandLineParser>

namespace vora {

namespace {

// Options Qt's application object takes for itself; each takes a value.
const char* const kQtOptionsWithValue[] = {"platform",    "display",         "style",
                                           "stylesheet",  "qwindowgeometry", "qwindowtitle",
                                           "qwindowicon", "platformtheme",   "plugin"};

// Replaces the help text's first line with a fixed usage line and keeps the option list that
// follows.
QString usageText(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    // The parser names the program after its path only when an application object exists.
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    return QStringLiteral("Usage: vora [options]") + text.mid(lineEnd);
}

} // namespace

// Uses the Qt version the program runs against, not the one it was built with.
QString versionLine(const QString& program) {
    return QStringLiteral("%1 %2 (Qt %3)").arg(program, programVersion(), QString::fromLatin1(qVersion()));
}

StartRequest parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Without this mode "-platform" would be read as the single-letter options p, l, a and so on,
    // and parsing would fail.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("VORA solar controller: shows the live measurements of your VORA WiFi solar\n"
                       "controller, records and logs them, and keeps its relay schedule."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the program's and Qt's versions and exit."));
    const QCommandLineOption connect(
        QStringLiteral("connect"),
        QStringLiteral("Connect to the stored controller address as soon as the window is up."));
    parser.addOptions({help, version, connect});
    // Each is hidden and takes a value, so "-style fusion" consumes "fusion" instead of leaving it
    // as a positional argument.
    for (const char* name : kQtOptionsWithValue) {
        QCommandLineOption qtOption(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }

    StartRequest request;
    // An option the parser does not know ends with exit code 2, the parser's message and then the
    // usage text, all on standard error.
    if (!parser.parse(arguments)) {
        request.run = false;
        request.exitCode = 2;
        request.standardError = QStringLiteral("vora: %1\n\n%2").arg(parser.errorText(), usageText(parser));
        return request;
    }
    // Exit code stays 0, and the usage goes to standard output.
    if (parser.isSet(help)) {
        request.run = false;
        request.standardOutput = usageText(parser);
        return request;
    }
    if (parser.isSet(version)) {
        request.run = false;
        request.standardOutput = versionLine(QStringLiteral("vora")) + QLatin1Char('\n');
        return request;
    }
    // Only the first stray argument is named in the message, however many there are.
    if (!parser.positionalArguments().isEmpty()) {
        request.run = false;
        request.exitCode = 2;
        request.standardError = QStringLiteral("vora: unexpected argument '%1'\n\n%2")
                                    .arg(parser.positionalArguments().constFirst(), usageText(parser));
        return request;
    }
    request.connect = parser.isSet(connect);
    return request;
}

// An empty variable counts as unset. Only the exact words "-platform" and "--platform" count among
// the arguments; the option's value is not looked at.
bool displayAvailable(const QStringList& arguments) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    for (const QString& a : arguments)
        if (a == QStringLiteral("-platform") || a == QStringLiteral("--platform"))
            return true;
    return false;
}

QString noDisplayMessage() {
    return QStringLiteral("no display found: set DISPLAY or WAYLAND_DISPLAY, or run under xvfb-run");
}

} // namespace vora
