/*
 * Drives the log window's file commands through the fixture's recording rig. Every file, confirm
 * and print question is answered from queues in the test environment's scripted interaction, and
 * the files written are read back from a temporary folder. Samples come from the fixture's
 * record(), which writes channel n into column n + 1 of that channel's next row and moves the fake
 * clock on by one second. Each test checks the table, the files and the error reports together.
 * The tests treat an empty answer queue as a cancelled question.
 */
#include "LogCommandsFixture.h"
#include "support/TestEnv.h"
#include "widgets/Readout.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <unistd.h>

using namespace vora;
using vora::test::readAll;
using vora::test::utf16le;
using vora::test::writeAll;
using Kind = ScriptedInteraction::Kind;

namespace {

class LogFileCommandsTest : public test::LogCommandsFixture {};

// Each dialog's options are compared field by field against one row of the table. Only the save
// dialog asks before overwriting, and none of the three demands an existing file.
TEST_F(LogFileCommandsTest, DialogsOfferTheirFileTypes) {
    struct Case {
        FileDialogOptions options;
        const char* filter;
        const char* suffix;
        bool mustExist;
        bool confirmOverwrite;
    } cases[] = {
        {LogFileCommands::openDialogOptions(), "Log files (*.log)", "log", false, false},
        {LogFileCommands::saveDialogOptions(), "Log files (*.log)", "log", false, true},
        {LogFileCommands::exportDialogOptions(), "Excel files(.xls), every cell as text (*.xls)", "xls",
         false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.options.filter, QLatin1StringView(c.filter));
        EXPECT_EQ(c.options.defaultSuffix, QLatin1StringView(c.suffix));
        EXPECT_EQ(c.options.fileMustExist, c.mustExist);
        EXPECT_EQ(c.options.confirmOverwrite, c.confirmOverwrite);
    }
}

TEST_F(LogFileCommandsTest, NewAndSaveAsWriteTheTableAndKeepIt) {
    // One sample of channel 1 lands in row 1, column 2, so the saved file ends with row 1's date,
    // time and this value.
    record(1, QStringLiteral("12,5"));
    using Handler = void (LogFileCommands::*)();
    // Both handlers run through the same steps by member pointer. Each one overwrites the same
    // file, which starts with other content so that a kept tail would show.
    for (Handler handler : {&LogFileCommands::NewClick, &LogFileCommands::SaveAsClick}) {
        const QString target = path("saved.log");
        ASSERT_TRUE(writeAll(target, "old"));
        env.ui.saveFileAnswers.push_back(target);
        (rig.commands.get()->*handler)();
        const QByteArray bytes = readAll(target);
        // The file starts with the counts line and the first width line, as a fresh table does.
        EXPECT_TRUE(bytes.startsWith(utf16le(QStringLiteral("11,5000\r\ncw 0,112\r\n"))));
        // The tail is compared without its first two bytes, the byte order mark that utf16le puts
        // in front, since that mark is not at the end of the file.
        EXPECT_TRUE(
            bytes.endsWith(utf16le(QStringLiteral("0,1,14.03.2026\r\n1,1,12:00:00\r\n2,1,12,5\r\n")).mid(2)));
        // Writing the file leaves the table's cells as they were.
        EXPECT_EQ(rig.grid().cell(2, 1), QStringLiteral("12,5"));
        EXPECT_EQ(env.ui.fileDialogOptions.back().filter, QStringLiteral("Log files (*.log)"));
    }
    EXPECT_TRUE(env.ui.texts(Kind::ErrorReport).isEmpty());

    // Cancelled: nothing written.
    rig.commands->SaveAsClick();
    // No save answer is queued this time, so the dialog is cancelled and the folder still holds
    // only the earlier file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("saved.log")});
}

TEST_F(LogFileCommandsTest, SaveWithoutAnOpenedFileAsksForAName) {
    const QString first = path("first.log");
    // Only one save name is queued, so a second question would find the queue empty.
    env.ui.saveFileAnswers.push_back(first);
    rig.commands->MainSaveClick();
    EXPECT_EQ(env.ui.texts(Kind::SaveFile).size(), 1);
    EXPECT_TRUE(QFile::exists(first));
    // The name chosen in the dialog becomes the open file's name.
    EXPECT_EQ(rig.commands->openFileName(), first);

    // From then on "Save " asks nothing.
    record(2, QStringLiteral("3,3"));
    // Channel 2's first sample goes into row 1, column 3. This save reuses the stored name, so the
    // dialog count stays at one and the file ends with that cell.
    rig.commands->MainSaveClick();
    EXPECT_EQ(env.ui.texts(Kind::SaveFile).size(), 1);
    EXPECT_TRUE(readAll(first).endsWith(utf16le(QStringLiteral("3,1,3,3\r\n")).mid(2)));
    EXPECT_TRUE(env.ui.texts(Kind::ErrorReport).isEmpty());

    // Cancelling the question saves nothing and keeps no name.
    vora::test::RecordingRig other;
    // A second rig has no stored name and no queued answer, so its save is cancelled.
    other.commands->MainSaveClick();
    EXPECT_TRUE(other.commands->openFileName().isEmpty());
}

TEST_F(LogFileCommandsTest, SaveWritesToTheNameLastConfirmedInTheOpenDialog) {
    const QString missing = path("new.log");
    env.ui.openFileAnswers.push_back(missing);
    rig.commands->OpenClick();
    // Opening a name that does not exist is reported, yet the name is still kept, so the next Save
    // writes there without a dialog.
    EXPECT_EQ(env.ui.texts(Kind::ErrorReport), QStringList{QStringLiteral("File does not exist.")});
    EXPECT_EQ(rig.commands->openFileName(), missing);

    rig.commands->MainSaveClick();
    EXPECT_TRUE(env.ui.texts(Kind::SaveFile).isEmpty());
    // The file is a whole table written from scratch, starting with its counts line.
    EXPECT_TRUE(readAll(missing).startsWith(utf16le(QStringLiteral("11,5000\r\n"))));
}

TEST_F(LogFileCommandsTest, CommaAndLineBreaksRoundTrip) {
    // The cells hold commas, CR LF and a lone CR; they are saved and then opened in a second rig.
    rig.grid().setCell(4, 1, QStringLiteral("a,b,,c"));
    rig.grid().setCell(5, 2, QStringLiteral("first\r\nsecond"));
    rig.grid().setCell(6, 3, QStringLiteral("tab\rhere"));
    const QString file = path("round.log");
    env.ui.saveFileAnswers.push_back(file);
    rig.commands->SaveAsClick();

    vora::test::RecordingRig other;
    env.ui.openFileAnswers.push_back(file);
    other.commands->OpenClick();
    EXPECT_TRUE(env.ui.texts(Kind::ErrorReport).isEmpty()) << env.ui.allTexts().join('|').toStdString();
    // Commas in the text survive, because only the first two fields of a cell line are split off.
    EXPECT_EQ(other.grid().cell(4, 1), QStringLiteral("a,b,,c"));
    // Text after a CR LF does not come back, and a lone CR comes back as a tab, as the escape
    // tests in the format's own tests also show.
    EXPECT_EQ(other.grid().cell(5, 2), QStringLiteral("first"));
    EXPECT_EQ(other.grid().cell(6, 3), QStringLiteral("tab\there"));
}

TEST_F(LogFileCommandsTest, FileOf100RowsShrinksTheTable) {
    // A cell far below the row count the file will set.
    rig.grid().setCell(3, 200, QStringLiteral("gone"));
    const QString file = path("short.log");
    // The file asks for 100 rows. It holds one cell inside that range and one beyond it.
    ASSERT_TRUE(
        writeAll(file, utf16le(QStringLiteral("11,100\r\ncw 2,80\r\n3,50,fifty\r\n3,150,beyond\r\n"))));
    env.ui.openFileAnswers.push_back(file);
    rig.commands->OpenClick();
    EXPECT_TRUE(env.ui.texts(Kind::ErrorReport).isEmpty());
    // The row count follows the file, the column count stays at eleven, and the header row is kept
    // although the file does not carry it.
    EXPECT_EQ(rig.grid().gridRowCount(), 100);
    EXPECT_EQ(rig.grid().gridColumnCount(), 11);
    EXPECT_EQ(rig.grid().gridColumnWidth(2), 80);
    EXPECT_EQ(rig.grid().cell(3, 50), QStringLiteral("fifty"));
    EXPECT_EQ(rig.grid().cell(0, 0), QStringLiteral("Date"));
}

TEST_F(LogFileCommandsTest, LoadingOverNewerRowsKeepsThemAndTheCounters) {
    // Rows 1 to 3 of column 2 are recorded and then saved.
    for (int i = 1; i <= 3; ++i)
        record(1, QStringLiteral("old%1").arg(i));
    const QString file = path("earlier.log");
    env.ui.saveFileAnswers.push_back(file);
    rig.commands->SaveAsClick();

    // After the save the table moves on: one saved cell changes and rows 4 and 5 are added.
    rig.grid().setCell(2, 2, QStringLiteral("changed"));
    for (int i = 4; i <= 5; ++i)
        record(1, QStringLiteral("new%1").arg(i));

    env.ui.openFileAnswers.push_back(file);
    // Loading writes the file's cells over the table without clearing it first.
    rig.commands->OpenClick();
    EXPECT_TRUE(env.ui.texts(Kind::ErrorReport).isEmpty());
    // The saved value wins in row 2, and rows the file lacks stay.
    EXPECT_EQ(rig.grid().cell(2, 2), QStringLiteral("old2"));
    EXPECT_EQ(rig.grid().cell(2, 4), QStringLiteral("new4"));
    EXPECT_EQ(rig.grid().cell(2, 5), QStringLiteral("new5"));
    // Channel 1's counter stays at 5, so the next sample lands in row 6.
    EXPECT_EQ(rig.recorder->rowCounter(1), 5);
    record(1, QStringLiteral("next"));
    EXPECT_EQ(rig.grid().cell(2, 6), QStringLiteral("next"));
}

TEST_F(LogFileCommandsTest, ClearLogKeepsHeadersAndRestartsAtRowOne) {
    rig.grid().setCell(3, 0, QStringLiteral("Battery"));
    // Channel 1 fills row 1, and channel 2 fills rows 1 and 2.
    for (int n : {1, 2, 2})
        record(n, QStringLiteral("v"));
    env.ui.confirmAnswers.push_back(true); // the samples were not saved: it asks first
    // The window's button is clicked directly rather than its handler called.
    rig.logs->findChild<QPushButton*>(QStringLiteral("VrShadowButton2"))->click();
    // Every cell of the sample rows is emptied across all eleven columns.
    for (int r = 1; r <= 2; ++r)
        for (int c = 0; c < 11; ++c)
            EXPECT_TRUE(rig.grid().cell(c, r).isEmpty()) << c << "," << r;
    // The header row keeps both an edited header and the default ones.
    EXPECT_EQ(rig.grid().cell(3, 0), QStringLiteral("Battery"));
    EXPECT_EQ(rig.grid().cell(10, 0), QStringLiteral("m9"));
    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(rig.recorder->rowCounter(n), 0);
    record(2, QStringLiteral("again"));
    EXPECT_EQ(rig.grid().cell(3, 1), QStringLiteral("again"));
}

TEST_F(LogFileCommandsTest, MissingBrokenAndUnreadableFilesChangeNothing) {
    rig.grid().setCell(2, 1, QStringLiteral("keep"));
    const QString broken = path("broken.log");
    // The size line asks for 20 rows, but the third line's row field is not a number.
    ASSERT_TRUE(writeAll(broken, utf16le(QStringLiteral("11,20\r\n2,1,x\r\n2,zz,y\r\n"))));
    const QString folder = path("folder.log");
    // A folder with a log name is reported like a missing file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.log")));
    struct Case {
        QString file;
        QString report;
    } cases[] = {
        {path("nowhere.log"), QStringLiteral("File does not exist.")},
        {folder, QStringLiteral("File does not exist.")},
        {broken,
         QStringLiteral("Invalid log file \"%1\": line 3: 'zz' is not a valid integer value.").arg(broken)},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty interaction record, so the report list holds only this
        // open's report.
        env.ui.clear();
        env.ui.openFileAnswers.push_back(c.file);
        rig.commands->OpenClick();
        EXPECT_EQ(env.ui.texts(Kind::ErrorReport), QStringList{c.report});
        // The broken file's size line is not applied: the table keeps its 5000 rows and the kept
        // cell.
        EXPECT_EQ(rig.grid().gridRowCount(), 5000);
        EXPECT_EQ(rig.grid().cell(2, 1), QStringLiteral("keep"));
        // The loading flag is off again after each failure.
        EXPECT_FALSE(rig.commands->loading());
    }
    if (geteuid() != 0) { // root reads any file
        const QString locked = path("locked.log");
        ASSERT_TRUE(writeAll(locked, utf16le(QStringLiteral("11,20\r\n"))));
        // Removing every permission makes the file unreadable to its owner.
        QFile::setPermissions(locked, {});
        env.ui.clear();
        env.ui.openFileAnswers.push_back(locked);
        rig.commands->OpenClick();
        ASSERT_EQ(env.ui.texts(Kind::ErrorReport).size(), 1);
        // Only the start of the report is fixed; the rest carries the system's reason.
        EXPECT_TRUE(env.ui.texts(Kind::ErrorReport)[0].startsWith(
            QStringLiteral("Cannot open file \"%1\". ").arg(locked)));
        EXPECT_EQ(rig.grid().gridRowCount(), 5000);
    }
}

TEST_F(LogFileCommandsTest, FailedSaveIsReportedAndTheTableStays) {
    // The folder in this path does not exist, so the file cannot be created.
    const QString target = path("nofolder/x.log");
    env.ui.saveFileAnswers.push_back(target);
    rig.commands->SaveAsClick();
    const QStringList reports = env.ui.texts(Kind::ErrorReport);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(target)))
        << reports[0].toStdString();
    // The report still ends as a sentence after the system's reason.
    EXPECT_TRUE(reports[0].endsWith(u'.'));
    // The table still has its header row.
    EXPECT_EQ(rig.grid().cell(0, 0), QStringLiteral("Date"));
}

TEST_F(LogFileCommandsTest, CommandsWaitForARunningLoad) {
    // A long file lets events run while it loads; a command arriving meanwhile does nothing.
    QString text = QStringLiteral("11,5000\r\n");
    // There are 4999 cell lines, one per row below the header, enough for the load to let queued
    // events run.
    for (int r = 1; r < 5000; ++r)
        text += QStringLiteral("2,%1,v\r\n").arg(r);
    const QString file = path("long.log");
    ASSERT_TRUE(writeAll(file, utf16le(text)));
    bool sawLoading = false;
    // The zero-time single shot runs when the load lets events through, so it sees loading() set.
    QTimer::singleShot(0, rig.commands.get(), [&] {
        sawLoading = rig.commands->loading();
        env.ui.saveFileAnswers.push_back(path("during.log"));
        // A Save As during the load writes nothing, though the sample after it is still recorded.
        rig.commands->SaveAsClick();
        record(3, QStringLiteral("tick"));
    });
    env.ui.openFileAnswers.push_back(file);
    rig.commands->OpenClick();
    EXPECT_TRUE(sawLoading);
    EXPECT_FALSE(rig.commands->loading());
    EXPECT_FALSE(QFile::exists(path("during.log")));
    // The load still finishes to its last row, and channel 3's sample sits in column 4, row 1.
    EXPECT_EQ(rig.grid().cell(2, 4999), QStringLiteral("v"));
    EXPECT_EQ(rig.grid().cell(4, 1), QStringLiteral("tick"));
}

} // namespace
