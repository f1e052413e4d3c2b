/*
 * Tests the log printout. paginate splits the rows below the header into pages of half-open row
 * ranges, and page number and date texts are formatted separately. LogPrinter draws a table into a
 * QPrinter set to write a PDF file. Page counts are checked against the page objects in that PDF,
 * and the print command is driven through the rig with a scripted dialog answer.
 */
#include "recording/ui/LogPrinter.h"
#include "RecordingRig.h"
#include "recording/LogGridTable.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace vora;
using Kind = ScriptedInteraction::Kind;

namespace {

int pdfPageCount(const QByteArray& pdf) {
    // Matches each page object's type but not the page tree's /Pages, so the count equals the
    // pages in the document.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    return static_cast<int>(QString::fromLatin1(pdf).count(page));
}

void toPdf(QPrinter& printer, const QString& file) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageSize(QPageSize(QPageSize::A4));
}

TEST(LogPrinterLayout, PagesDateAndNumbers) {
    using P = PrintPage;
    // At 70 rows per page, 4999 data rows need 72 pages. The last page holds rows 4971 to 4999,
    // since each range ends before its second number.
    EXPECT_EQ(paginate(5000, 70).size(), 72u); // 4999 rows below the header
    EXPECT_EQ(paginate(5000, 70).back(), (P{4971, 5000}));
    EXPECT_EQ(paginate(11, 5), (std::vector<P>{{1, 6}, {6, 11}}));
    EXPECT_EQ(paginate(12, 5), (std::vector<P>{{1, 6}, {6, 11}, {11, 12}}));
    EXPECT_EQ(paginate(1, 5), (std::vector<P>{{1, 1}})); // the header row alone: one page
    // A page size of 0 still puts one row on each page.
    EXPECT_EQ(paginate(3, 0), (std::vector<P>{{1, 2}, {2, 3}}));
    EXPECT_EQ(pageNumberText(3, 72), QStringLiteral("3/72"));
    // The date is written as day and month with two digits each, then the year, joined by slashes.
    EXPECT_EQ(printDateText(QDate(2026, 3, 4)), QStringLiteral("04/03/2026"));
}

TEST(LogPrinterOutput, WholeTableOnPages) {
    vora::test::TestEnv env;
    QTemporaryDir dir;
    LogTableModel cells;
    LogGrid grid(cells);
    for (int r = 1; r < grid.gridRowCount(); ++r)
        grid.setCell(2, r, QStringLiteral("%1").arg(r));
    const LogGridTable table(grid);
    QPrinter printer(QPrinter::HighResolution);
    const QString file = dir.filePath(QStringLiteral("log.pdf"));
    toPdf(printer, file);
    const int pages = LogPrinter(table).print(printer, QDate(2026, 3, 14));
    // The page count depends on fonts and page layout, so only a range is checked.
    EXPECT_GT(pages, 40);
    EXPECT_LT(pages, 200);
    EXPECT_EQ(pdfPageCount(vora::test::readAll(file)), pages);

    // Shrinking the grid to the header row still prints one page, since the table reads the grid
    // as it is at print time.
    grid.resizeGrid(11, 1);
    toPdf(printer, dir.filePath(QStringLiteral("header.pdf")));
    EXPECT_EQ(LogPrinter(table).print(printer, QDate(2026, 3, 14)), 1);
}

TEST(LogPrinterOutput, PrintCommandUsesThePrintDialog) {
    vora::test::TestEnv env;
    QTemporaryDir dir;
    vora::test::RecordingRig rig;
    rig.grid().resizeGrid(11, 300);
    const QString file = dir.filePath(QStringLiteral("printed.pdf"));
    // The scripted dialog points the printer at a PDF file and accepts.
    env.ui.printAnswers.push_back([&](QPrinter& printer) {
        toPdf(printer, file);
        return true;
    });
    rig.commands->PrintClick();
    EXPECT_TRUE(env.ui.texts(Kind::ErrorReport).isEmpty()) << env.ui.allTexts().join('|').toStdString();
    // Rows without samples are not printed.
    EXPECT_EQ(pdfPageCount(vora::test::readAll(file)), 1);

    // Cancelled: nothing printed.
    QFile::remove(file);
    // No answer is queued this time, so the dialog is cancelled and no file appears, though the
    // dialog still counts as shown.
    rig.commands->PrintClick();
    EXPECT_EQ(env.ui.texts(Kind::Print).size(), 2);
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
