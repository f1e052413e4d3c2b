#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString builtFile(const QString& relative) {
    return QDir(qEnvironmentVariable("VORA_BINARY_DIR")).filePath(relative);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The unit as configured for this build, checked by systemd's own reader.
TEST(Packaging, UnitPassesSystemdAnalyzeVerify) {
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed";
    QByteArray unit = readAll(builtFile(QStringLiteral("packaging/vora.service")));
    ASSERT_FALSE(unit.isEmpty());
    for (const char* line : {"Type=notify\n", "WatchdogSec=30\n", "Restart=on-failure\n", "DynamicUser=yes\n",
                             "StateDirectory=vora\n", "ProtectSystem=strict\n", "NoNewPrivileges=yes\n",
                             "PrivateTmp=yes\n", "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6\n",
                             "LoadCredential=mqtt-password:/etc/vora/mqtt-password\n"})
        EXPECT_TRUE(unit.contains(line)) << line;

    // systemd-analyze also wants the program to exist: the built service where it is, else this
    // test program stands in for it.
    QString program = builtFile(QStringLiteral("src/service/vora-service"));
    if (!QFileInfo(program).isExecutable())
        program = QCoreApplication::applicationFilePath();
    const qsizetype start = unit.indexOf("ExecStart=");
    ASSERT_GE(start, 0);
    unit.replace(start, unit.indexOf('\n', start) - start, "ExecStart=" + program.toLocal8Bit());
    QTemporaryDir dir;
    QFile out(dir.filePath(QStringLiteral("vora.service")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(unit);
    out.close();

    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(analyze, {QStringLiteral("verify"), out.fileName()});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray said = p.readAll();
    EXPECT_EQ(p.exitCode(), 0) << said.toStdString();
    // Warnings do not fail the command: none may mention our unit.
    EXPECT_FALSE(said.contains("vora.service")) << said.toStdString();
}
