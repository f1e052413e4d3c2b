// Exports under a full folder keep the old file, the written workbook is read back before it
// takes its name, and the .csv and .xlsx hold what a spreadsheet user needs.
#include "RecordingRig.h"
#include "recording/XlsxCheck.h"
#include "support/FullFolder.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace vora;
using Kind = ScriptedInteraction::Kind;

namespace {

QString python(const QString& script, const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

struct ExportFixture : ::testing::Test {
    QString exportAs(const QString& file) {
        env.ui.saveFileAnswers.push_back(file);
        rig.commands->ExportClick();
        return file;
    }
    // Channel 1 recorded `samples` times, showing 12,5 and more.
    void record(int samples) {
        for (int i = 0; i < samples; ++i) {
            rig.showValue(1, 12.5 + i);
            rig.recorder->CmdTimerTimer(1);
        }
    }
    // Every row of the 5000-row table holding a sample in every channel.
    void fillTable() {
        LogTableModel& table = rig.recorder->table();
        for (int r = 1; r < table.gridRowCount(); ++r)
            for (int c = 0; c < table.columnCount(); ++c)
                table.setCell(c, r,
                              c == 0 ? QStringLiteral("14.03.2026") : QStringLiteral("%1,%2").arg(r).arg(c));
    }

    test::TestEnv env;
    QTemporaryDir dir;
    test::RecordingRig rig;
};

// The .csv and .xlsx end at the last row holding a sample; the .csv writes dates as yyyy-mm-dd
// whatever the regional format the table's text is in, and both read back as dates and numbers.
TEST_F(ExportFixture, CsvAndXlsxEndAtTheLastSampleWithDatesAsDates) {
    services().regional.shortDateFormat = QStringLiteral("d MMM yyyy");
    record(3);
    ASSERT_EQ(rig.grid().cell(0, 1), QStringLiteral("14 Mar 2026"));
    const QString csv = exportAs(dir.filePath(QStringLiteral("log.csv")));
    const QString xlsx = exportAs(dir.filePath(QStringLiteral("log.xlsx")));
    EXPECT_TRUE(env.ui.texts(Kind::ErrorReport).isEmpty()) << env.ui.allTexts().join('|').toStdString();
    const QString got = python(QStringLiteral(R"(
import sys, csv, io, datetime, openpyxl
rows = list(csv.reader(io.StringIO(open(sys.argv[1], 'rb').read().decode('utf-8-sig'), newline=''), delimiter=';'))
print(len(rows), [datetime.date.fromisoformat(r[0]).isoformat() for r in rows[1:]], rows[-1][2])
ws = openpyxl.load_workbook(sys.argv[2]).active
print(ws.max_row, [ws.cell(r, 1).value.date().isoformat() for r in range(2, ws.max_row + 1)], ws.cell(4, 3).value)
)"),
                               {csv, xlsx});
    EXPECT_EQ(got, QStringLiteral("4 ['2026-03-14', '2026-03-14', '2026-03-14'] 14,5\n"
                                  "4 ['2026-03-14', '2026-03-14', '2026-03-14'] 14.5"));
}

// The export dialog says which type keeps what.
TEST_F(ExportFixture, TheDialogSaysWhichTypeHasNumbers) {
    const FileDialogOptions options = LogFileCommands::exportDialogOptions();
    EXPECT_EQ(options.filter, QStringLiteral("Excel files(.xls), every cell as text (*.xls)"));
    ASSERT_EQ(options.moreTypes.size(), 2u);
    EXPECT_EQ(options.moreTypes[0].first, QStringLiteral("Excel workbook, dates and numbers (*.xlsx)"));
    EXPECT_EQ(options.moreTypes[1].first, QStringLiteral("CSV, dates and numbers (*.csv)"));
}

// A workbook is read back before it takes its name: one whose worksheet was cut (as a full
// temporary folder cut it without an error) or whose end is missing is refused.
TEST_F(ExportFixture, AWorkbookCutShortIsFoundByReadingItBack) {
    fillTable();
    const QString good = exportAs(dir.filePath(QStringLiteral("good.xlsx")));
    ASSERT_TRUE(env.ui.texts(Kind::ErrorReport).isEmpty()) << env.ui.allTexts().join('|').toStdString();
    EXPECT_EQ(xlsxDamage(good), QString());

    const QString cut = dir.filePath(QStringLiteral("cut.xlsx"));
    python(QStringLiteral(R"(
import sys, zipfile
src = zipfile.ZipFile(sys.argv[1])
with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as dst:
    for info in src.infolist():
        data = src.read(info.filename)
        if info.filename == 'xl/worksheets/sheet1.xml':
            data = data[:65536]
        dst.writestr(info, data)
)"),
           {good, cut});
    EXPECT_EQ(xlsxDamage(cut), QStringLiteral("part xl/worksheets/sheet1.xml is cut short"));

    QFile whole(good);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString half = dir.filePath(QStringLiteral("half.xlsx"));
    ASSERT_TRUE(test::writeAll(half, bytes.left(bytes.size() / 2)));
    EXPECT_EQ(xlsxDamage(half), QStringLiteral("its end record is missing: the file is cut short"));
    EXPECT_EQ(xlsxDamage(dir.filePath(QStringLiteral("none.xlsx"))).left(24),
              QStringLiteral("it cannot be read back: "));
}

// Under a folder with room for 64 KiB, every export of a full table fails with its cause, the
// file exported before stays byte for byte and no temporary file is left.
TEST_F(ExportFixture, ExportsIntoAFullFolderKeepTheOldFileAndSayWhy) {
    test::FullFolder full(dir.filePath(QStringLiteral("full")));
    ASSERT_TRUE(full.ready());
    record(2);
    for (const char* name : {"old.xlsx", "old.csv", "old.xls"}) {
        SCOPED_TRACE(name);
        const QString file = exportAs(full.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(env.ui.texts(Kind::ErrorReport).isEmpty()) << env.ui.allTexts().join('|').toStdString();
    }
    std::map<QString, QByteArray> before;
    for (const QString& name : full.files())
        before[name] = test::readAll(full.filePath(name));
    ASSERT_EQ(before.size(), 3u);

    fillTable();
    for (const char* name : {"old.xlsx", "old.csv", "old.xls"}) {
        SCOPED_TRACE(name);
        env.ui.shown.clear();
        const QString file = exportAs(full.filePath(QString::fromLatin1(name)));
        const QStringList reports = env.ui.texts(Kind::ErrorReport);
        ASSERT_EQ(reports.size(), 1) << env.ui.allTexts().join('|').toStdString();
        EXPECT_TRUE(reports[0].startsWith(QStringLiteral("Cannot write file \"%1\". ").arg(file)) ||
                    reports[0].startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(file)))
            << reports[0].toStdString();
        const QString cause = reports[0].section(QStringLiteral("\". "), 1);
        EXPECT_TRUE(cause.contains(QStringLiteral("No space left on device")) ||
                    cause.contains(QStringLiteral("File too large")) ||
                    cause.contains(QStringLiteral("refused")))
            << cause.toStdString();
        for (const auto& [kept, bytes] : before)
            EXPECT_EQ(test::readAll(full.filePath(kept)), bytes) << kept.toStdString();
        EXPECT_EQ(full.files().size(), 3) << full.files().join(' ').toStdString();
    }
}

} // namespace
