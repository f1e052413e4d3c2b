// The main window asks before unsaved samples are lost and shows them in its title.
#include "MainWindowFixture.h"

#include "recording/Recorder.h"
#include "recording/ui/LogFileCommands.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vora;
using Kind = ScriptedInteraction::Kind;

namespace {

// The window title with no file name and no unsaved mark; the tests append " - name" and " *" to
// it.
const QString kCaption = QStringLiteral("VORA solar controller v1");

TEST(CloseAndTitle, StarInTheTitleWhileSamplesAreUnsaved) {
    test::MainWindowFixture f;
    TForm10& w = f.create();
    EXPECT_EQ(w.windowTitle(), kCaption);
    // Running the recorder's timer handler adds unsaved samples, which puts " *" after the
    // caption.
    w.recorder().CmdTimerTimer(1);
    EXPECT_EQ(w.windowTitle(), kCaption + QStringLiteral(" *"));
    QTemporaryDir dir;
    // The file dialog's answer is queued first. SaveAsClick takes it, and after the write the
    // title drops the star and names the file.
    f.env.ui.saveFileAnswers.push_back(dir.filePath(QStringLiteral("a.log")));
    w.fileCommands().SaveAsClick();
    EXPECT_EQ(w.windowTitle(), kCaption + QStringLiteral(" - a.log"));
}

// A save says where it went; the title names the file the table was last saved to or loaded from.
TEST(CloseAndTitle, ASaveIsReportedAndTheTitleNamesTheFile) {
    test::MainWindowFixture f;
    TForm10& w = f.create();
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("day one.log"));
    w.recorder().CmdTimerTimer(1);
    f.env.ui.saveFileAnswers.push_back(saved);
    w.findChild<QAction*>(QStringLiteral("MainSave"))->trigger();
    // The status message gives the path with the platform's native separators.
    EXPECT_EQ(w.statusBar()->currentMessage(), QStringLiteral("Saved to ") + QDir::toNativeSeparators(saved));
    EXPECT_EQ(w.windowTitle(), kCaption + QStringLiteral(" - day one.log"));
    w.recorder().CmdTimerTimer(1);
    // A sample taken after the save puts the star back, after the file name.
    EXPECT_EQ(w.windowTitle(), kCaption + QStringLiteral(" - day one.log *"));

    // A cancelled save leaves both as they were.
    w.statusBar()->clearMessage();
    // A nullopt answer stands for the user cancelling the file dialog.
    f.env.ui.saveFileAnswers.push_back(std::nullopt);
    w.findChild<QAction*>(QStringLiteral("SaveAs"))->trigger();
    EXPECT_EQ(w.statusBar()->currentMessage(), QString());
    EXPECT_EQ(w.windowTitle(), kCaption + QStringLiteral(" - day one.log *"));

    const QString other = dir.filePath(QStringLiteral("other.log"));
    // A copy of the saved log is opened so the title must switch to the opened file's name; only
    // the start of the title is checked.
    ASSERT_TRUE(QFile::copy(saved, other));
    f.env.ui.openFileAnswers.push_back(other);
    w.findChild<QAction*>(QStringLiteral("Open"))->trigger();
    EXPECT_TRUE(w.windowTitle().startsWith(kCaption + QStringLiteral(" - other.log")))
        << w.windowTitle().toStdString();
}

// In each case a shown window with unsaved samples is closed through the exit action, and the
// answer to the save question decides the rest. Cancel keeps the window open and writes nothing,
// Discard closes without a file, and Save writes the queued file and then closes.
TEST(CloseAndTitle, ClosingAsksSaveDiscardCancel) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("closing.log"));
    struct Case {
        SaveChoice answer;
        bool closes;
        bool written;
    } cases[] = {{SaveChoice::Cancel, false, false},
                 {SaveChoice::Discard, true, false},
                 {SaveChoice::Save, true, true}};
    for (const Case& c : cases) {
        // Removes the file an earlier case wrote, so each case's written flag stands on its own.
        QFile::remove(file);
        test::MainWindowFixture f;
        TForm10& w = f.create();
        // The window is shown so that isVisible can tell whether it closed.
        w.show();
        w.recorder().CmdTimerTimer(2);
        f.env.ui.saveAnswers.push_back(c.answer);
        // A file answer is queued in every case, though only Save takes it.
        f.env.ui.saveFileAnswers.push_back(file);
        w.findChild<QAction*>(QStringLiteral("exit"))->trigger();
        EXPECT_EQ(f.env.ui.texts(Kind::AskSave), QStringList{QStringLiteral("Save the log before closing?")});
        EXPECT_EQ(w.isVisible(), !c.closes);
        EXPECT_EQ(QFile::exists(file), c.written);
    }
}

TEST(CloseAndTitle, TerminationSignalClosesWithoutAsking) {
    test::MainWindowFixture f;
    TForm10& w = f.create();
    w.show();
    w.recorder().CmdTimerTimer(2);
    // With this property true, close succeeds at once despite unsaved samples, and the save
    // question is never asked.
    w.setProperty(TForm10::kCloseWithoutAsking, true);
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(f.env.ui.texts(Kind::AskSave).isEmpty());
}

TEST(CloseAndTitle, FileMenuOffersPrintPreview) {
    test::MainWindowFixture f;
    TForm10& w = f.create();
    QAction* preview = w.findChild<QAction*>(QStringLiteral("PrintPreview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(QString(preview->text()).remove(u'&'),
              QStringLiteral("Print preview")); // the mnemonic marker aside
    preview->trigger();
    // The preview is recorded by the scripted interaction, exactly once, instead of being shown.
    EXPECT_EQ(f.env.ui.texts(Kind::Preview).size(), 1);
}

// Needs only a TestEnv, no window. The last folder starts empty, and remembering a file path keeps
// that file's folder, returns it and stores it under kFileFolderKey and kFileFolderValue.
TEST(FileFolders, LastFolderIsRememberedPerUser) {
    test::TestEnv env;
    EXPECT_TRUE(lastFileFolder().isEmpty());
    rememberFileFolder(env.dir() + QStringLiteral("/logs/day.log"));
    EXPECT_EQ(lastFileFolder(), env.dir() + QStringLiteral("/logs"));
    EXPECT_EQ(env.stored(kFileFolderKey, kFileFolderValue), env.dir() + QStringLiteral("/logs"));
}

} // namespace
