// Big, broken and unsaved logs: limits, cut-off files, cancelling, full disks, printing what is there.
#include "LogCommandsFixture.h"
#include "platform/VoraError.h"
#include "recording/LogFileReader.h"
#include "recording/LogGridTable.h"
#include "recording/ui/LogPrinter.h"
#include "support/Sanitizers.h"
#include "support/TestEnv.h"
#include "support/ThreadCpuTime.h"
#include "widgets/Readout.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <iostream>

#include <sys/mount.h>
#include <unistd.h>

using namespace vora;
using vora::test::readAll;
using vora::test::threadCpuTime;
using vora::test::utf16le;
using vora::test::writeAll;
using Kind = ScriptedInteraction::Kind;

namespace {

// Adds to the shared fixture a helper that drives the Open command with a scripted file answer, so
// each case can load a file and read back only the reports that load produced.
class LogSafetyTest : public test::LogCommandsFixture {
protected:
    // Loads through the "Open " command; returns the error reports shown.
    QStringList open(const QString& file) {
        // Earlier steps may leave answers and shown texts in the scripted interaction; clearing
        // first makes the returned reports belong to this open alone.
        env.ui.clear();
        // The next open-file question is answered with this name.
        env.ui.openFileAnswers.push_back(file);
        rig.commands->OpenClick();
        return env.ui.texts(Kind::ErrorReport);
    }
};

// The counts line declares 11 columns and 10 rows, so columns 0 to 10 and rows 0 to 9 exist. Width
// lines for columns -1 and 40 and the cell lines with a negative column or row, column 11 or row
// 10 all fall outside and are dropped without an error, while "cw 2,70" and the cell at 3,9 land.
TEST_F(LogSafetyTest, CellsOutsideTheTableAreSkippedNotRefused) {
    const QString file = path("outside.log");
    ASSERT_TRUE(writeAll(
        file, utf16le(QStringLiteral("11,10\r\ncw -1,50\r\ncw 40,50\r\ncw 2,70\r\n"
                                     "-1,2,neg\r\n2,-3,neg\r\n11,1,wide\r\n2,10,deep\r\n3,9,in\r\n"))));
    EXPECT_TRUE(open(file).isEmpty());
    // The row count comes from the counts line, not from the highest row a cell line names.
    EXPECT_EQ(rig.grid().gridRowCount(), 10);
    EXPECT_EQ(rig.grid().gridColumnWidth(2), 70);
    EXPECT_EQ(rig.grid().cell(3, 9), QStringLiteral("in"));
    // Rows 1 to 8 of every column stay empty, which shows that no outside line was clamped onto an
    // edge: "-1,2" did not land in column 0, and "2,-3" did not land in row 0 or row 1.
    for (int c = 0; c < 11; ++c)
        for (int r = 1; r < 9; ++r)
            EXPECT_TRUE(rig.grid().cell(c, r).isEmpty()) << c << "," << r;
}

// A file that fails anywhere must leave the table as it stood: the same row count, the cell set
// here, and nothing from lines that parsed before the failure.
TEST_F(LogSafetyTest, BrokenAndCutOffFilesLeaveTheTableAsItWas) {
    rig.grid().setCell(2, 1, QStringLiteral("keep"));
    struct Case {
        const char* label;
        QByteArray bytes;
        const char* problem;
    } cases[] = {
        {"cut mid-line", utf16le(QStringLiteral("11,20\r\n2,3,56,78\r\n2,4,")),
         "line 3: the file ends inside this line: it was cut off"},
        {"odd byte count", utf16le(QStringLiteral("11,20\r\n2,3,56,78\r\n")) + QByteArray(1, '7'),
         "line 3: the file ends inside a character (odd byte count): it was cut off"},
        {"too many rows", utf16le(QStringLiteral("11,1000001\r\n2,3,x\r\n")),
         "line 1: 1000001 rows are too many (at most 1000000)"},
        {"too many columns", utf16le(QStringLiteral("1001,20\r\n")),
         "line 1: 1001 columns are too many (at most 1000)"},
    };
    // Every case reuses one file name, so each write replaces the previous case's bytes.
    for (const Case& c : cases) {
        const QString file = path("broken.log");
        ASSERT_TRUE(writeAll(file, c.bytes));
        // The report names the file and the problem, including the line number counted from 1. The
        // odd case is a UTF-16 file with one stray byte at the end.
        EXPECT_EQ(open(file),
                  QStringList{
                      QStringLiteral("Invalid log file \"%1\": %2.").arg(file, QLatin1StringView(c.problem))})
            << c.label;
        // The row count stays at what the fixture started with, not at the 20 rows the broken file
        // declared.
        EXPECT_EQ(rig.grid().gridRowCount(), 5000) << c.label;
        EXPECT_EQ(rig.grid().cell(2, 1), QStringLiteral("keep")) << c.label;
        // "2,3,56,78" is a complete line before the failure, so its absence shows that cells are
        // only applied once the whole file has parsed.
        EXPECT_TRUE(rig.grid().cell(2, 3).isEmpty()) << c.label;
    }
}

// The counts line asks for 2,000,000 rows, twice the limit, and is followed by 40 << 20 =
// 41,943,040 bytes of filler.
TEST_F(LogSafetyTest, OversizedCountsAreRefusedBeforeTheRestIsRead) {
    // 40 MB of cell lines behind a counts line that asks for too much: only the first piece is read.
    QByteArray bytes = utf16le(QStringLiteral("11,2000000\r\n"));
    bytes += QByteArray(40 << 20, 'x');
    const QString file = path("huge.log");
    ASSERT_TRUE(writeAll(file, bytes));
    LogGridTable table(rig.grid());
    int pieces = 0;
    // The callback counts each piece it is told about and always returns true, so only the check
    // on the counts line can end this load. The throw must come from that check.
    EXPECT_THROW(loadLogFile(file, table, [&](qint64, qint64) { return ++pieces > 0; }), VoraError);
    // At most one piece may have been read, so the 40 MB behind the counts line are never read.
    EXPECT_LE(pieces, 1);
}

// The whole buffer is parsed once as a reference. The same bytes are then fed to the incremental
// parser in slices of 1, 2, 3 and 7 bytes, and both results must match.
TEST_F(LogSafetyTest, PiecesOfAnySizeGiveTheSameContent) {
    QString text = QStringLiteral("11,30\r\ncw 1,80\r\n");
    for (int r = 1; r < 30; ++r)
        text += QStringLiteral("%1,%2,\u20ac%2,5\u00e9\r\n").arg(r % 11).arg(r);
    // The same text is tried as UTF-16LE and as UTF-8 behind the UTF-8 byte order mark.
    for (const QByteArray& bytes : {utf16le(text), QByteArray("\xEF\xBB\xBF") + text.toUtf8()}) {
        const LogFileContent whole = parseLogFile(bytes, QStringLiteral("f"));
        for (int piece : {1, 2, 3, 7}) {
            LogFileContent pieces;
            LogFileContentSink sink(pieces);
            LogFileParser parser(QStringLiteral("f"), sink);
            for (qsizetype at = 0; at < bytes.size(); at += piece)
                parser.feed(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(piece, bytes.size() - at)));
            // finish() is called only after the last slice, so a line or character left open at
            // the end is judged once all bytes are in.
            parser.finish();
            EXPECT_EQ(pieces.size, whole.size) << piece;
            EXPECT_EQ(pieces.entries, whole.entries) << piece;
        }
    }
}

// Rows 1 to kLogTableMaxRows - 1 each get one cell, because row 0 holds the headers. Each line is
// at most "2,999999,999999\r\n", 17 characters.
TEST_F(LogSafetyTest, AMillionRowLoadShowsProgressAndCancelLeavesTheTable) {
    // The biggest table recording can make, with one sample a row.
    QString text = QStringLiteral("11,1000000\r\n");
    // Reserving 24 << 20 characters up front covers about a million such lines, so the string does
    // not regrow while it is built.
    text.reserve(24 << 20);
    for (int r = 1; r < kLogTableMaxRows; ++r)
        text += QStringLiteral("2,%1,%1\r\n").arg(r);
    const QString file = path("million.log");
    ASSERT_TRUE(writeAll(file, utf16le(text)));
    // The source text is freed before the load so that it does not sit in memory beside the table.
    text.clear();
    rig.grid().setCell(2, 1, QStringLiteral("keep"));

    // The scripted progress view is told to cancel after its third update. The test expects one
    // progress view to have been shown, four updates to be recorded and the view to be closed. A
    // cancel reports no error and leaves the fixture's 5000 rows and the kept cell in place.
    env.ui.cancelAfterUpdates = 3;
    EXPECT_TRUE(open(file).isEmpty());
    EXPECT_EQ(env.ui.texts(Kind::Progress).size(), 1);
    EXPECT_EQ(env.ui.progressUpdates.size(), 4u);
    EXPECT_EQ(env.ui.progressViewsOpen, 0);
    EXPECT_EQ(rig.grid().gridRowCount(), 5000);
    EXPECT_EQ(rig.grid().cell(2, 1), QStringLiteral("keep"));
    EXPECT_TRUE(rig.grid().cell(2, 2).isEmpty());

    // Not cancelled, it loads whole, and the counts line's size is the recording limit.
    env.ui.cancelAfterUpdates = -1;
    env.ui.progressUpdates.clear();
    EXPECT_TRUE(open(file).isEmpty());
    ASSERT_FALSE(env.ui.progressUpdates.empty());
    // The last progress update reports done equal to total.
    EXPECT_EQ(env.ui.progressUpdates.back().first, env.ui.progressUpdates.back().second);
    // The counts line's 1000000 matches kLogTableMaxRows exactly, so the largest recordable table
    // is accepted, while the 1000001 case above is refused.
    EXPECT_EQ(rig.grid().gridRowCount(), kLogTableMaxRows);
    EXPECT_EQ(rig.grid().cell(2, kLogTableMaxRows - 1), QString::number(kLogTableMaxRows - 1));
}

// A timer that should fire every 5 ms, watched while `work` runs: the longest stretch between two
// of its turns, as the thread's CPU time (the work that held the window up) and on the wall clock
// (what a user would see, on this machine as loaded as it is now).
struct Stalls {
    // The longest CPU stretch between two turns of the timer.
    std::chrono::nanoseconds cpu{0};
    // The longest wall-clock stretch between two turns, in milliseconds.
    qint64 wallMs = 0;
    // How many times the timer fired while the work ran.
    int turns = 0;
};
// The work runs on this thread, so the timer can only fire when the work itself lets events run. A
// load that never yields gives zero turns and one stretch as long as the whole load.
Stalls watchTurns(const std::function<void()>& work) {
    Stalls stalls;
    QTimer turn;
    // Qt::PreciseTimer keeps the 5 ms interval at millisecond accuracy instead of letting it drift
    // coarser.
    turn.setTimerType(Qt::PreciseTimer);
    turn.setInterval(5);
    QElapsedTimer wall;
    std::chrono::nanoseconds cpuBefore{};
    // Each turn measures the gap since the previous turn, or since the start for the first one,
    // and keeps the largest.
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const std::chrono::nanoseconds cpu = threadCpuTime();
        stalls.cpu = std::max(stalls.cpu, cpu - cpuBefore);
        stalls.wallMs = std::max(stalls.wallMs, wall.restart());
        cpuBefore = cpu;
        ++stalls.turns;
    });
    // The wall clock and the CPU baseline are taken just before the work starts, so the first gap
    // covers only the work.
    turn.start();
    wall.start();
    cpuBefore = threadCpuTime();
    work();
    // The stretch from the last turn to the end of the work counts too.
    stalls.cpu = std::max(stalls.cpu, threadCpuTime() - cpuBefore);
    stalls.wallMs = std::max(stalls.wallMs, wall.elapsed());
    return stalls;
}

// Resident memory of this process in bytes: now, and the peak since resetPeak().
qint64 statusBytes(const char* field) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').front().toLongLong() * 1024;
    return -1;
}
// Writing "5" to /proc/self/clear_refs resets VmHWM, the peak resident size, to the current size.
// It returns false where that write is not allowed.
bool resetPeak() {
    QFile f("/proc/self/clear_refs");
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// Writes, piece by piece, the log file the program saves after recording all nine channels every
// second for a million rows: date, time and nine readings a row.
bool writeRecordedMillion(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    std::u16string text = u"\uFEFF"
                          u"11,1000000\r\n";
    for (int c = 0; c < 11; ++c)
        text += u"cw " + QString::number(c).toStdU16String() + u",112\r\n";
    // Appends n with at least `digits` digits. Digits are collected from the lowest up and then
    // appended in reverse; for example, number(5, 2) collects '5','0' and appends "05". Twelve
    // slots hold any non-negative int.
    const auto number = [&](int n, int digits) {
        char16_t buf[12];
        int i = 0;
        do {
            buf[i++] = static_cast<char16_t>(u'0' + n % 10);
            n /= 10;
        } while (n > 0 || i < digits);
        while (i > 0)
            text += buf[--i];
    };
    for (int r = 1; r < kLogTableMaxRows; ++r) {
        const int second = r % 86400;
        for (int c = 0; c < 11; ++c) {
            number(c, 1);
            text += u',';
            number(r, 1);
            text += u',';
            if (c == 0) {
                text += u"13.12.2026";
            } else if (c == 1) {
                // For row 3661 the time is 3661 / 3600 = 1, 3661 / 60 % 60 = 1 and 3661 % 60 = 1,
                // giving "01:01:01".
                number(second / 3600, 2), text += u':', number(second / 60 % 60, 2), text += u':';
                number(second % 60, 2);
            } else {
                // For row 5 in column 2 this gives 7 % 1000 = 7 and 5 % 97 = 5 padded to "05", so
                // the cell reads "7,05".
                number((r + c) % 1000, 1), text += u',', number(r % 97, 2);
            }
            text += u"\r\n";
        }
        // The buffer is written out once it passes 1 << 20 code units (2 MiB) and after the last
        // row, which keeps memory bounded while the file is built.
        if (text.size() > (1 << 20) || r == kLogTableMaxRows - 1) {
            const auto bytes = static_cast<qint64>(text.size() * sizeof(char16_t));
            if (f.write(reinterpret_cast<const char*>(text.data()), bytes) != bytes)
                return false;
            text.clear();
        }
    }
    // The flush result is the only report of a failed final write.
    return f.flush();
}

// A log of a million rows as the program saves it after recording every channel every second:
// the window keeps turning while it loads (no stretch of its own work over 100 ms), and the load
// takes at most twice the memory of the table it fills.
TEST_F(LogSafetyTest, AMillionRowLoadNeverHoldsTheWindowUp) {
    ASSERT_TRUE(writeRecordedMillion(path("million.log")));
    env.ui.openFileAnswers.push_back(path("million.log"));
    // The peak is only trusted when it could be reset just before the load.
    const bool measuresPeak = resetPeak();
    const qint64 before = statusBytes("VmRSS:");
    const Stalls stalls = watchTurns([&] { rig.commands->OpenClick(); });
    const qint64 peak = statusBytes("VmHWM:");

    EXPECT_TRUE(env.ui.texts(Kind::ErrorReport).isEmpty());
    ASSERT_EQ(rig.grid().gridRowCount(), kLogTableMaxRows);
    EXPECT_EQ(rig.grid().cell(0, 7), QStringLiteral("13.12.2026"));
    EXPECT_EQ(rig.grid().cell(1, 3661), QStringLiteral("01:01:01"));
    // These expected texts follow from the writer's formulas; see the worked values there.
    EXPECT_EQ(rig.grid().cell(2, 5), QStringLiteral("7,05"));
    EXPECT_EQ(rig.grid().cell(10, kLogTableMaxRows - 1),
              QStringLiteral("9,%1").arg((kLogTableMaxRows - 1) % 97));
    std::cout << "longest stretch without a turn: " << stalls.cpu.count() / 1000000 << " ms of CPU, "
              << stalls.wallMs << " ms on the wall clock; " << stalls.turns << " turns; peak "
              << (peak - before) / 1000000 << " MB over " << before / 1000000 << " MB\n";
    // More than ten turns means the load yielded to the event loop repeatedly instead of once at
    // the end.
    EXPECT_GT(stalls.turns, 10);
    // test::kSlowdown scales the 100 ms bound on the longest CPU stretch.
    EXPECT_LT(stalls.cpu, test::kSlowdown * std::chrono::milliseconds(100));
    // The table's own cells: every block of 256 rows of 11 cells of 24 bytes was written.
    const qint64 table = qint64((kLogTableMaxRows + 255) / 256) * 256 * 11 * 24;
    // The memory bound is only checked when both readings and the peak reset worked and no
    // sanitizer inflates memory use.
    if (measuresPeak && before > 0 && peak > 0 && !test::kUnderSanitizers) {
        EXPECT_LE(peak - before, 2 * table) << "peak " << peak << " before " << before;
    }
}

// Staged compactly, every text comes back as it was: plain, accented, beyond 16 bits of length,
// a lone surrogate; cells beyond any table are left out.
TEST_F(LogSafetyTest, EveryKindOfCellTextIsAppliedAsRead) {
    // At 70000 characters, the text's length does not fit in 16 bits.
    const QString longText(70000, QChar('z'));
    const QString accented = QStringLiteral("\u20ac5,5\u00e9");
    // A high surrogate with no low surrogate after it.
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("x");
    ASSERT_TRUE(writeAll(path("kinds.log"),
                         utf16le(QStringLiteral("11,20\r\n2,1,plain\r\n3,1,") + accented + "\r\n4,1," +
                                 longText + "\r\n5,1," + lone + "\r\n70000,1,far\r\n6,1,after\r\n")));
    env.ui.openFileAnswers.push_back(path("kinds.log"));
    rig.commands->OpenClick();
    EXPECT_TRUE(env.ui.texts(Kind::ErrorReport).isEmpty());
    EXPECT_EQ(rig.grid().cell(2, 1), QStringLiteral("plain"));
    EXPECT_EQ(rig.grid().cell(3, 1), accented);
    EXPECT_EQ(rig.grid().cell(4, 1), longText);
    EXPECT_EQ(rig.grid().cell(5, 1), lone);
    EXPECT_EQ(rig.grid().cell(6, 1), QStringLiteral("after"));
}

// A tiny file may declare the biggest table: it costs nothing until cells are written.
TEST_F(LogSafetyTest, ADeclaredMillionRowsAreTakenLazily) {
    // Only one cell is written, in the last row, 999999.
    ASSERT_TRUE(writeAll(path("declared.log"), utf16le(QStringLiteral("11,1000000\r\n2,999999,x\r\n"))));
    env.ui.openFileAnswers.push_back(path("declared.log"));
    const qint64 before = statusBytes("VmRSS:");
    const Stalls stalls = watchTurns([&] { rig.commands->OpenClick(); });
    const qint64 after = statusBytes("VmRSS:");
    EXPECT_TRUE(env.ui.texts(Kind::ErrorReport).isEmpty());
    EXPECT_EQ(rig.grid().gridRowCount(), kLogTableMaxRows);
    EXPECT_EQ(rig.grid().cell(2, 999999), QStringLiteral("x"));
    EXPECT_LT(stalls.cpu, test::kSlowdown * std::chrono::milliseconds(100));
    if (before > 0 && after > 0 && !test::kUnderSanitizers) {
        // 32 << 20 = 33,554,432 bytes is the most resident growth allowed, far below the 264 MB a
        // fully written table takes.
        EXPECT_LT(after - before, 32 << 20) << "the 264 MB of a million rows are not taken";
    }
}

// Two requests past the limit are each cut to kLogTableMaxRows, and the limit is announced once,
// not once per request.
TEST_F(LogSafetyTest, RecordingStopsAtTheRowLimitAndSaysSoOnce) {
    QSignalSpy status(rig.commands.get(), &LogFileCommands::statusMessage);
    // Recording grows the table a block at a time; the growth stops at the limit.
    rig.grid().resizeGrid(11, kLogTableMaxRows);
    EXPECT_EQ(rig.grid().gridRowCount(), kLogTableMaxRows);
    rig.grid().resizeGrid(11, kLogTableMaxRows + 5000);
    rig.grid().resizeGrid(11, kLogTableMaxRows + 10000);
    EXPECT_EQ(rig.grid().gridRowCount(), kLogTableMaxRows);
    // Any queued signal is let through before the status messages are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(status.count(), 1);
    const QStringList messages = env.ui.texts(Kind::Message);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("save the log and clear it")))
        << messages[0].toStdString();
    // A write past the last row is not kept.
    EXPECT_FALSE(rig.grid().cells().setCell(2, kLogTableMaxRows, QStringLiteral("x")));
}

TEST_F(LogSafetyTest, UnsavedSamplesAreTrackedAndClearAsksOnlyForThem) {
    QSignalSpy unsaved(rig.commands.get(), &LogFileCommands::unsavedChanged);
    EXPECT_FALSE(rig.commands->hasUnsavedSamples());
    // Row 0 holds headers, so writing there leaves nothing unsaved.
    rig.grid().setCell(3, 0, QStringLiteral("Battery")); // a header is not a sample
    EXPECT_FALSE(rig.commands->hasUnsavedSamples());
    QPushButton* clear = rig.logs->findChild<QPushButton*>(QStringLiteral("VrShadowButton2"));
    clear->click();
    // With nothing unsaved, clearing asks for no confirmation.
    EXPECT_TRUE(env.ui.texts(Kind::Confirm).isEmpty());

    // A sample from channel 1 lands in column 2, row 1.
    record(1, QStringLiteral("1,5"));
    EXPECT_TRUE(rig.commands->hasUnsavedSamples());
    clear->click(); // answered No
    EXPECT_EQ(env.ui.texts(Kind::Confirm).size(), 1);
    EXPECT_EQ(rig.grid().cell(2, 1), QStringLiteral("1,5"));

    env.ui.saveFileAnswers.push_back(path("saved.log"));
    rig.commands->SaveAsClick();
    EXPECT_FALSE(rig.commands->hasUnsavedSamples());
    clear->click();
    // After the save the confirmation count stays at 1, so the second clear asked nothing and
    // emptied the table.
    EXPECT_EQ(env.ui.texts(Kind::Confirm).size(), 1);
    EXPECT_TRUE(rig.grid().cell(2, 1).isEmpty());

    record(1, QStringLiteral("2,5"));
    env.ui.saveFileAnswers.push_back(path("export.csv"));
    rig.commands->ExportClick(); // an export counts as a save
    EXPECT_FALSE(rig.commands->hasUnsavedSamples());
    // There are four changes: false to true at the first sample, true to false on save, false to
    // true at the second sample, and true to false on export.
    EXPECT_EQ(unsaved.count(), 4);
}

TEST_F(LogSafetyTest, ClosePromptSaveDiscardCancel) {
    // With nothing unsaved, closing is allowed without a question.
    EXPECT_TRUE(rig.commands->confirmClose()); // nothing unsaved: nothing asked
    EXPECT_TRUE(env.ui.texts(Kind::AskSave).isEmpty());
    record(2, QStringLiteral("7,5"));

    env.ui.saveAnswers.push_back(SaveChoice::Cancel);
    EXPECT_FALSE(rig.commands->confirmClose());
    EXPECT_EQ(env.ui.texts(Kind::AskSave), QStringList{QStringLiteral("Save the log before closing?")});

    env.ui.saveAnswers.push_back(SaveChoice::Discard);
    EXPECT_TRUE(rig.commands->confirmClose());

    // Save asks for a name; a cancelled name keeps the window open.
    env.ui.saveAnswers.push_back(SaveChoice::Save);
    // No file name is queued, so the name question is cancelled and closing is refused.
    EXPECT_FALSE(rig.commands->confirmClose());
    env.ui.saveAnswers.push_back(SaveChoice::Save);
    env.ui.saveFileAnswers.push_back(path("closing.log"));
    EXPECT_TRUE(rig.commands->confirmClose());
    // A sample from channel 2 lands in column 3, row 1, so the saved file ends with that cell
    // line. The check drops the first two bytes of utf16le's output before comparing the end.
    EXPECT_TRUE(readAll(path("closing.log")).endsWith(utf16le(QStringLiteral("3,1,7,5\r\n")).mid(2)));
    EXPECT_FALSE(rig.commands->hasUnsavedSamples());
}

// A 64 KiB tmpfs holds the 20000-byte old file but not 4999 rows of "value r" in UTF-16, so both
// the save and the export run out of space.
TEST_F(LogSafetyTest, SaveToAFullDiskKeepsTheOldFileAndNamesTheCause) {
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    QTemporaryDir mountPoint;
    const QByteArray where = QFile::encodeName(mountPoint.path());
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    const QString target = mountPoint.filePath(QStringLiteral("full.log"));
    const QByteArray old(20000, 'o');
    ASSERT_TRUE(writeAll(target, old));
    for (int r = 1; r < 5000; ++r)
        rig.grid().setCell(2, r, QStringLiteral("value %1").arg(r));
    for (const char* name : {"full.log", "full.csv"}) {
        env.ui.clear();
        const QString file = mountPoint.filePath(QLatin1StringView(name));
        env.ui.saveFileAnswers.push_back(file);
        if (QLatin1StringView(name).endsWith(QLatin1StringView(".log")))
            rig.commands->SaveAsClick();
        else
            rig.commands->ExportClick();
        // Each attempt must give exactly one report carrying the system's own cause.
        const QStringList reports = env.ui.texts(Kind::ErrorReport);
        ASSERT_EQ(reports.size(), 1) << name;
        EXPECT_TRUE(reports[0].contains(QStringLiteral("No space left on device")))
            << reports[0].toStdString();
    }
    // The old .log content is unchanged, no .csv exists and no other file remains in the
    // directory, so a failed write leaves neither a partial target nor a stray file beside it.
    EXPECT_EQ(readAll(target), old);
    EXPECT_FALSE(QFile::exists(mountPoint.filePath(QStringLiteral("full.csv"))));
    EXPECT_EQ(QDir(mountPoint.path()).entryList(QDir::Files), QStringList{QStringLiteral("full.log")});
    ::umount(where.constData());
}

// 36 samples at 5 s each cover 180 s, three minutes, on channels 1 to 9. The values run "10n,i %
// 10"; for example, n = 9 and i = 5 give "109,5".
TEST_F(LogSafetyTest, ThreeMinutesPrintOnOnePageWithUncutDates) {
    // Three minutes at the default 5 s on all nine channels.
    for (int i = 0; i < 36; ++i)
        for (int n = 1; n <= 9; ++n)
            record(n, QStringLiteral("%1,%2").arg(100 + n).arg(i % 10));
    const QString file = path("three.pdf");
    // The scripted print dialog points the printer at an A4 PDF file and accepts.
    env.ui.printAnswers.push_back([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPageSize(QPageSize(QPageSize::A4));
        return true;
    });
    rig.commands->PrintClick();
    ASSERT_TRUE(env.ui.texts(Kind::ErrorReport).isEmpty()) << env.ui.allTexts().join('|').toStdString();
    QProcess p;
    // pdftotext with -layout writes the PDF text to standard output ("-"), ending each page with a
    // form feed.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(text.count(u'\f'), 1) << "pages"; // one form feed per page
    EXPECT_TRUE(text.contains(QStringLiteral("Date"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("m9")));
    // The date column must come out whole, not clipped by a narrow column.
    EXPECT_TRUE(text.contains(QStringLiteral("14.03.2026"))) << text.toStdString();
    // The time in channel 9's last row must be printed, which shows that the last recorded row is
    // on the page.
    EXPECT_TRUE(text.contains(rig.grid().cell(1, rig.recorder->rowCounter(9))));
    EXPECT_TRUE(text.contains(QStringLiteral("109,5")));

    // The preview paints the same pages.
    int painted = 0;
    // The preview answer paints into a high-resolution PDF printer once, and the file must come
    // out non-empty.
    env.ui.previewAnswer = [&](QPrinter&, const std::function<void(QPrinter&)>& paint) {
        QPrinter pdf(QPrinter::HighResolution);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        pdf.setOutputFileName(path("preview.pdf"));
        paint(pdf);
        ++painted;
    };
    rig.commands->PrintPreviewClick();
    EXPECT_EQ(painted, 1);
    EXPECT_GT(QFileInfo(path("preview.pdf")).size(), 0);
}

TEST(LogPrintRows, UpToTheLastRowHoldingText) {
    vora::test::TestEnv env;
    LogTableModel cells;
    LogGrid grid(cells);
    const LogGridTable table(grid);
    // An empty table still prints one row, the header row.
    EXPECT_EQ(printedRowCount(table), 1);
    grid.setCell(10, 40, QStringLiteral("x"));
    grid.setCell(0, 3, QStringLiteral("y"));
    // The highest row holding text is 40, so rows 0 to 40 are printed, 41 in all, whichever column
    // that text is in.
    EXPECT_EQ(printedRowCount(table), 41);
}

} // namespace
