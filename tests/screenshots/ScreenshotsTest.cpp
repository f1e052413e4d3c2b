#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The screenshot tool, run as scripts/screenshots runs it: every picture the README shows is
// written, the Energy page shows its bars, and the tool keeps its settings and history in a
// folder of its own, never in the home it was started with.

namespace {

QString tool() {
    return qEnvironmentVariable("VORA_BINARY_DIR") + QStringLiteral("/tools/screenshots/vora-screenshots");
}

// Every file and folder under `root`, relative to it.
QStringList entriesUnder(const QString& root) {
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    return found;
}

// How many pixels of the image have the colour of the Energy page's "in" bars.
int barPixels(const QImage& image) {
    const QRgb bar = QColor(0xf2, 0xb1, 0x34).rgb();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == bar ? 1 : 0;
    return n;
}

} // namespace

TEST(Screenshots, WritesEveryPictureAndLeavesTheCallersHomeAlone) {
    QTemporaryDir home;
    QTemporaryDir out;
    ASSERT_TRUE(home.isValid() && out.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Not the test's own private folders: the tool has to make its own.
    env.remove(QStringLiteral("VORA_TEST_HOME"));
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", ""},
        {"XDG_CONFIG_HOME", "/.config"},
        {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_CACHE_HOME", "/.cache"},
        {"XDG_STATE_HOME", "/.local/state"},
        {"XDG_RUNTIME_DIR", "/run"},
    };
    for (const auto& [variable, folder] : folders)
        env.insert(QString::fromLatin1(variable), home.path() + QString::fromLatin1(folder));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess shots;
    shots.setProcessEnvironment(env);
    shots.setProcessChannelMode(QProcess::MergedChannels);
    shots.start(tool(), {out.path()});
    ASSERT_TRUE(shots.waitForFinished(120000)) << shots.errorString().toStdString();
    const std::string output = shots.readAll().toStdString();
    EXPECT_EQ(shots.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(shots.exitCode(), 0) << output;

    EXPECT_EQ(entriesUnder(home.path()).join(QStringLiteral(", ")).toStdString(), "") << output;

    for (const char* name : {"measures", "settings", "graphs", "logs", "about", "wifi-setup", "energy"}) {
        const QImage image(out.filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
        EXPECT_FALSE(image.isNull()) << name << "\n" << output;
    }
    // A month of daily bars covers a good part of the page; an empty chart has none.
    const QImage energy(out.filePath(QStringLiteral("energy.png")));
    ASSERT_FALSE(energy.isNull());
    EXPECT_GT(barPixels(energy), energy.width() * energy.height() / 10);
}
