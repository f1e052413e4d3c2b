/*
 * Runs the built programs as child processes from the folder named by VORA_BINARY_DIR, each with a
 * fresh settings folder as XDG_CONFIG_HOME, and checks their exit codes and output. The table test
 * covers help, version, bad arguments and a missing display for the main program, plus the version
 * output of the two tools. A second test starts the main program on a bad stored setting, so that
 * it waits on an error box, and checks that SIGTERM still ends it normally.
 */
#include "settings/Catalogue.h"
#include "settings/SettingNames.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

using namespace vora;

namespace {

QString binary(const QString& relative) {
    return qEnvironmentVariable("VORA_BINARY_DIR") + QLatin1Char('/') + relative;
}

struct Outcome {
    // A run that does not finish keeps these values, -1 and CrashExit, so it fails both the status
    // check and the code check.
    int code = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

// Runs a built program with a private settings folder and the given display variables.
Outcome run(const QString& program, const QStringList& args, const QString& configHome,
            const QMap<QString, QString>& display) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Every display variable inherited from the shell is removed, so only `display` decides
    // whether a display is found.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    for (auto it = display.begin(); it != display.end(); ++it)
        env.insert(it.key(), it.value());
    // A private settings folder keeps the child away from the user's own settings and lets the
    // test check that the folder stays empty.
    env.insert("XDG_CONFIG_HOME", configHome);
    p.setProcessEnvironment(env);
    p.start(binary(program), args);
    Outcome r;
    // The child gets 5 s to start and 20 s to finish. Past either limit it is killed, and the
    // outcome keeps its defaults, with "did not finish" in err.
    if (!p.waitForStarted(5000) || !p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        r.err = "did not finish";
        return r;
    }
    r.code = p.exitCode();
    r.status = p.exitStatus();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Offscreen rendering lets the main program run without a real display.
const QMap<QString, QString> kOffscreen{{"QT_QPA_PLATFORM", "offscreen"}};
// The platform variable is set but empty; with DISPLAY and WAYLAND_DISPLAY removed as well, the
// main program finds no display.
const QMap<QString, QString> kNoDisplay{{"QT_QPA_PLATFORM", ""}};

} // namespace

TEST(CommandLine, EachCaseGivesItsExitCodeAndText) {
    const QString version = QStringLiteral(VORA_VERSION);
    struct Case {
        const char* what;
        QString program;
        QStringList args;
        QMap<QString, QString> display;
        int code;
        QString outHas;
        QString errHas;
    };
    // Help and version exit with 0, argument errors with 2 and a missing display with 1. Help and
    // version still work with no display, so they are handled before any display is needed.
    const Case cases[] = {
        {"help", "vora", {"--help"}, kOffscreen, 0, "Usage: vora [options]", ""},
        {"help without a display", "vora", {"--help"}, kNoDisplay, 0, "--connect", ""},
        {"version", "vora", {"--version"}, kNoDisplay, 0, "vora " + version + " (Qt " + qVersion() + ")", ""},
        {"unknown option", "vora", {"--bogus"}, kOffscreen, 2, "", "Unknown option 'bogus'"},
        {"unknown option shows the usage", "vora", {"--bogus"}, kOffscreen, 2, "", "Usage: vora [options]"},
        {"stray argument", "vora", {"extra"}, kOffscreen, 2, "", "unexpected argument 'extra'"},
        {"no display",
         "vora",
         {},
         kNoDisplay,
         1,
         "",
         "no display found: set DISPLAY or WAYLAND_DISPLAY, or run under xvfb-run\n"},
        {"settings tool version",
         "tools/settings/vora-settings",
         {"--version"},
         kNoDisplay,
         0,
         "vora-settings " + version,
         ""},
        {"simulator version",
         "tools/device-sim/vora-device-sim",
         {"--version"},
         kNoDisplay,
         0,
         "vora-device-sim " + version,
         ""},
    };
    for (const Case& c : cases) {
        QTemporaryDir config;
        const Outcome r = run(c.program, c.args, config.path(), c.display);
        // Every case, failing ones included, must end by returning an exit code rather than by
        // crashing.
        EXPECT_EQ(r.status, QProcess::NormalExit) << c.what;
        EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(c.outHas)) << c.what << ": " << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.errHas)) << c.what << ": " << r.err.toStdString();
        // Output goes to stdout only on success: a zero code must print something there, and any
        // other code must leave stdout empty.
        EXPECT_EQ(r.out.isEmpty(), c.code != 0) << c.what << ": " << r.out.toStdString();
        // Nothing ran far enough to create the settings store.
        EXPECT_TRUE(QDir(config.path()).isEmpty()) << c.what;
    }
}

// A stored port that is not a number opens the restore's error report before the main loop
// runs; SIGTERM then closes the box and ends the program normally.
TEST(CommandLine, TerminationSignalClosesAnOpenMessageBox) {
    test::TestEnv env;
    // The child's XDG_CONFIG_HOME points at this environment's folder, so it reads the store
    // prepared here: first-run defaults, then a port that is not a number.
    runFirstRunInitialisation();
    env.store().setText(keys::Root, names::Port, "not a port");
    QProcess p;
    QProcessEnvironment penv = QProcessEnvironment::systemEnvironment();
    penv.insert("XDG_CONFIG_HOME", env.dir());
    penv.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(penv);
    p.start(binary("vora"), {});
    ASSERT_TRUE(p.waitForStarted(5000));
    // Time to reach the restore and open its report; the box waits for an answer forever.
    EXPECT_FALSE(p.waitForFinished(2500)) << p.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // The program ends with exit code 0 after SIGTERM, the same as after an ordinary close.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}
