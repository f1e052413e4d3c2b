/*
 * Runs the demo script under xvfb-run in a fresh temporary folder, waits until the simulator's log
 * shows relay command lines, then stops the program by its recorded process id and expects a
 * normal exit with code zero.
 */
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

// The demo under a virtual display: the program connects to the simulator, the simulator
// receives relay command lines, and the program ends cleanly when asked to close.
TEST(Demo, ProgramConnectsToTheSimulatorAndExitsCleanly) {
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    QTemporaryDir dir;
    QProcess demo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VORA_BUILD_DIR", qEnvironmentVariable("VORA_BINARY_DIR"));
    env.insert("VORA_DEMO_DIR", dir.path());
    env.insert("VORA_DEMO_NO_BUILD", "1");
    // With the platform and display variables gone, the program can only use the virtual display
    // that xvfb-run sets up for it.
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    demo.setProcessEnvironment(env);
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start("xvfb-run", {"-a", QStringLiteral(VORA_SOURCE_DIR) + "/scripts/demo"});
    ASSERT_TRUE(demo.waitForStarted(5000));

    QByteArray log;
    // Polls up to 200 times at 100 ms, about 20 seconds, reading the whole log again each time,
    // until "CMD0000" appears at least twice.
    for (int i = 0; i < 200 && log.count("CMD0000") < 2; ++i) {
        QTest::qWait(100);
        QFile f(dir.path() + "/simulator.log");
        if (f.open(QIODevice::ReadOnly))
            log = f.readAll();
    }
    EXPECT_GE(log.count("CMD0000"), 2) << log.toStdString() << demo.readAll().toStdString();

    QFile pidFile(dir.path() + "/vora.pid");
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const qint64 pid = pidFile.readAll().trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    ASSERT_TRUE(demo.waitForFinished(15000));
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(demo.exitCode(), 0) << demo.readAll().toStdString();
}
