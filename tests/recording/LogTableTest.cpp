/*
 * These tests check how the log table grows and how its view behaves while recording. The
 * RecordingRig supplies a recorder, the grid and the file commands. Each CmdTimerTimer(n) records
 * a sample of channel n into column n + 1 at that channel's next row, and sizeForSample decides
 * how the table must grow to hold it. The tests check that growth only adds columns and rows,
 * never resets the model, and keeps loaded cells, and that shrunk rows come back empty. They also
 * check that the view follows the newest row unless scrolled away, repaints just that row, and
 * stays as cheap far down a full table as near its top.
 */
#include "RecordingRig.h"
#include "recording/LogTableGrowth.h"
#include "recording/ui/LogCellDelegate.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "support/PaintCount.h"
#include "support/TestEnv.h"
#include "support/ThreadCpuTime.h"
#include "support/Waiting.h"
#include "widgets/ChannelChart.h"
#include "widgets/Readout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QHeaderView>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vora;
using Kind = ScriptedInteraction::Kind;

namespace {

// Channel n needs column n + 1, and any sample widens the table to all 11 columns. When the row
// reaches the row count, 5000 rows are added; for example, {3,100} with row 100 becomes {11,5100}.
// A table already wide or long enough is kept as it is.
TEST(LogTableGrowth, RoomForEverySample) {
    struct Case {
        const char* what;
        GridSize current;
        int channel;
        int row;
        GridSize needed;
    } cases[] = {
        {"fits", {11, 5000}, 9, 4999, {11, 5000}},
        {"last row reached", {11, 5000}, 1, 5000, {11, 10000}},
        {"loaded small table", {3, 100}, 5, 1, {11, 100}},
        {"both short", {3, 100}, 9, 100, {11, 5100}},
        {"channel 1 has its column", {3, 100}, 1, 2, {3, 100}},
        {"wider table kept", {14, 20}, 9, 3, {14, 20}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sizeForSample(c.current, c.channel, c.row), c.needed) << c.what;
}

class LogTableTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QLatin1StringView(name)); }

    vora::test::TestEnv env;
    QTemporaryDir dir;
    vora::test::RecordingRig rig;
};

// The loaded file has three columns and 100 rows. The first sample of channel 5 must widen the
// table to 11 columns without changing its row count or the loaded cells and headers, and the new
// header cells take the names from the settings.
TEST_F(LogTableTest, AfterALoadShrankTheColumnsTheNextSampleWidensTheTable) {
    WriteSetting(keys::Names, meterNameName(5), QStringLiteral("Battery"));
    WriteSetting(keys::Names, meterNameName(9), QStringLiteral("Wind"));
    const QString file = path("narrow.log");
    ASSERT_TRUE(vora::test::writeAll(file, vora::test::utf16le(QStringLiteral(
                                               "3,100\r\n0,0,Date\r\n1,0,Time\r\n2,0,Sun\r\n2,1,7,5\r\n"))));
    env.ui.openFileAnswers.push_back(file);
    rig.commands->OpenClick();
    ASSERT_EQ(rig.grid().gridColumnCount(), 3);

    rig.show(5, QStringLiteral("12,7"));
    rig.recorder->CmdTimerTimer(5);
    EXPECT_EQ(rig.grid().gridColumnCount(), 11);
    EXPECT_EQ(rig.grid().gridRowCount(), 100);
    EXPECT_EQ(rig.grid().cell(6, 1), QStringLiteral("12,7"));
    EXPECT_EQ(rig.grid().cell(1, 1), QStringLiteral("12:00:00"));
    EXPECT_EQ(rig.grid().cell(2, 1), QStringLiteral("7,5")); // loaded cells stay
    EXPECT_EQ(rig.grid().cell(2, 0), QStringLiteral("Sun"));
    EXPECT_EQ(rig.grid().cell(6, 0), QStringLiteral("Battery"));
    EXPECT_EQ(rig.grid().cell(10, 0), QStringLiteral("Wind"));
    EXPECT_EQ(rig.grid().cell(0, 0), QStringLiteral("Date"));
    EXPECT_TRUE(env.ui.texts(Kind::ErrorReport).isEmpty());
}

// The setting for the meter name holds an integer. The recorder reports that once, still widens
// the table, writes the reading into column 5 and adds a point to the chart.
TEST_F(LogTableTest, AnUnreadableNameCostsNoSample) {
    env.store().setInteger(keys::Names, meterNameName(3), 7);
    rig.grid().resizeGrid(3, 10);
    rig.recorder->CmdTimerTimer(4);
    EXPECT_EQ(rig.grid().gridColumnCount(), 11);
    EXPECT_EQ(rig.grid().cell(5, 1), QStringLiteral("0,0"));
    EXPECT_EQ(rig.channel(4).chart->pointCount(), 1);
    EXPECT_EQ(env.ui.texts(Kind::ErrorReport),
              QStringList{QStringLiteral("Invalid data type for 'Meter3 name'.")});
}

// The table starts with 4 rows. At row 4, sizeForSample grows it to 5004 rows, enough for all 2100
// samples, so exactly one row insertion and no model reset happen.
TEST_F(LogTableTest, GrowingAddsRowsWithoutResettingTheView) {
    LogGrid& grid = rig.grid();
    grid.resizeGrid(11, 4);
    QSignalSpy resets(&grid.cells(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&grid.cells(), &QAbstractItemModel::rowsInserted);
    for (int i = 1; i <= 2100; ++i) {
        rig.show(1, QString::number(i));
        rig.recorder->CmdTimerTimer(1);
    }
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserted.count(), 1);
    // The rows checked sit on either side of 1024 and 2048, where internal row blocks meet, and at
    // the first and last sample.
    for (int row : {1, 3, 4, 1023, 1024, 1025, 2048, 2100})
        EXPECT_EQ(grid.cell(2, row), QString::number(row)) << row;
    EXPECT_EQ(grid.cell(0, 0), QStringLiteral("Date"));
}

TEST_F(LogTableTest, ShrinkingAndGrowingAgainFindsEmptyRows) {
    LogTableModel& cells = rig.grid().cells();
    for (int row = 1; row < 3000; ++row)
        cells.setCell(4, row, QStringLiteral("x"));
    // Shrinking to 1500 rows drops rows 1500 and up. Growing back must show those rows empty, not
    // the cells they held before.
    cells.resize(11, 1500);
    cells.resize(11, 3000);
    EXPECT_EQ(cells.cell(4, 1499), QStringLiteral("x"));
    for (int row : {1500, 1600, 2047, 2048, 2999})
        EXPECT_TRUE(cells.cell(4, row).isEmpty()) << row;
    // Changing the row width to 5 columns keeps column 4, because it lies inside the new width.
    cells.resize(5, 3000); // a new row width keeps every cell inside it
    EXPECT_EQ(cells.cell(4, 1499), QStringLiteral("x"));
    EXPECT_EQ(cells.columnCount(), 5);
}

// The view follows the newest row like a terminal until the user scrolls away from it.
TEST_F(LogTableTest, ViewFollowsTheNewestRowUntilTheUserScrollsAway) {
    LogGrid& grid = rig.grid();
    rig.host.resize(800, 600);
    rig.logs->resize(800, 600);
    rig.host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.host));
    // A row counts as shown only when its whole height lies inside the viewport.
    const auto rowShown = [&](int row) {
        const int top = grid.rowViewportPosition(row);
        return top >= 0 && top + grid.rowHeight(row) <= grid.viewport()->height();
    };
    for (int i = 0; i < 60; ++i)
        rig.recorder->CmdTimerTimer(1);
    EXPECT_TRUE(rowShown(60));
    EXPECT_TRUE(grid.isFollowing());

    // Moving the scroll bar off the newest row stops following, so the next five samples leave the
    // view at the top.
    grid.verticalScrollBar()->setValue(0); // the user scrolls up
    for (int i = 0; i < 5; ++i)
        rig.recorder->CmdTimerTimer(1);
    EXPECT_EQ(grid.verticalScrollBar()->value(), 0);
    EXPECT_FALSE(rowShown(65));

    // Scrolling back to the newest row resumes following, so rows 66 and 67 come into view as they
    // are recorded.
    grid.scrollTo(grid.cells().index(65, 0)); // and back down to the newest row
    rig.recorder->CmdTimerTimer(1);
    rig.recorder->CmdTimerTimer(1);
    EXPECT_TRUE(rowShown(67));

    // The scripted confirmation allows the clear. Afterwards the next sample goes to row 1, and
    // the view follows it there.
    env.ui.confirmAnswers.push_back(true); // the unsaved samples may go
    rig.logs->VrShadowButton2Click();      // cleared: follows again from row 1
    rig.recorder->CmdTimerTimer(1);
    EXPECT_TRUE(rowShown(1));
}

// Recording the next row while following scrolls by that row and paints that row alone, as one
// rectangle; each text is laid out once (texts seen before, such as the date, not again), and
// what is painted shows the texts in their cells and nothing in the empty ones.
TEST_F(LogTableTest, FollowingPaintsOnlyTheNewRowAndLaysEachNewTextOutOnce) {
    LogGrid& grid = rig.grid();
    rig.host.resize(800, 600);
    rig.logs->resize(800, 600);
    rig.host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.host));
    auto* cells = qobject_cast<LogCellDelegate*>(grid.itemDelegate());
    ASSERT_NE(cells, nullptr);
    for (int i = 0; i < 60; ++i)
        rig.recorder->CmdTimerTimer(1);
    // Events are processed twice so that paints still pending from the first 60 rows finish before
    // the paint filter starts counting.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    test::PaintRegions painted;
    grid.viewport()->installEventFilter(&painted);
    const qint64 layoutsBefore = cells->layouts();
    rig.recorder->CmdTimerTimer(1);
    ASSERT_TRUE(test::waitUntil([&] { return !painted.regions.empty(); }));
    QCoreApplication::processEvents();
    QRegion region;
    int mostRects = 0; // in one paint
    for (const QRegion& r : painted.regions) {
        region += r;
        mostRects = std::max(mostRects, r.rectCount());
    }

    const int top = grid.rowViewportPosition(61);
    const int height = grid.rowHeight(61);
    ASSERT_GE(top, 0);
    EXPECT_LE(top + height, grid.viewport()->height()) << "the new row is in view";
    const QRect bounds = region.boundingRect();
    // The painted area may be at most two rows high: the new row and the edge scrolled in beside
    // it.
    EXPECT_LE(bounds.height(), 2 * height) << "no more than the new row and the edge it scrolled in";
    EXPECT_TRUE(bounds.contains(QRect(0, top, grid.columnWidth(0), height))) << "the new row is painted";
    // One rectangle, not the row's cells beside it: a region of several is clipped line by line.
    EXPECT_EQ(mostRects, 1);
    // No more layouts than there are columns: texts laid out before, such as the date, are reused.
    EXPECT_LE(cells->layouts() - layoutsBefore, LogGrid::kDefaultColumns);

    const QImage shown = grid.viewport()->grab().toImage();
    // Counts the dark pixels (lightness below 110) inside one cell of row 61. Viewport coordinates
    // are scaled to the grabbed image, whose size may differ by the device pixel ratio.
    const auto ink = [&](int column) {
        const QRect cell(grid.columnViewportPosition(column), top, grid.columnWidth(column), height);
        int dark = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                dark += shown
                            .pixelColor(x * shown.width() / grid.viewport()->width(),
                                        y * shown.height() / grid.viewport()->height())
                            .lightness() < 110;
        return dark;
    };
    for (int column : {0, 1, 2})
        EXPECT_GT(ink(column), 0) << "column " << column << " shows " << grid.cell(column, 61).toStdString();
    EXPECT_EQ(ink(5), 0) << "an empty cell shows nothing";
}

} // namespace

namespace {

// Counts the row numbers the view asks for.
class CountingCells : public LogTableModel {
public:
    using LogTableModel::LogTableModel;
    // The count is mutable because headerData is const.
    mutable int rowNumberReads = 0;
    // Only the vertical header, which shows the row numbers, is counted.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Vertical)
            ++rowNumberReads;
        return LogTableModel::headerData(section, orientation, role);
    }
};

// The median of a few runs of `work`, in the thread's CPU time.
template <typename Work> qint64 medianCpuNs(int runs, Work work) {
    std::vector<qint64> times;
    for (int i = 0; i < runs; ++i) {
        const qint64 start = test::threadCpuNs();
        work();
        times.push_back(test::threadCpuNs() - start);
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[static_cast<size_t>(runs / 2)];
}

// Growing the table on screen reads the row numbers it paints and the last one, not a sample of
// hundreds of them as the view's own measuring would on every growth.
TEST(LogGridOnScreen, GrowingReadsAboutTheRowNumbersAnOrdinaryRowReads) {
    test::TestEnv env;
    CountingCells cells;
    LogGrid grid(cells);
    grid.resize(700, 400);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    cells.resize(kLogTableColumns, 200000);
    // The table grows by kLogTableGrowRows when the row reaches the row count. The function then
    // writes a cell, follows that row and returns how many row numbers the view read for that
    // step.
    const auto readsFor = [&](int row) {
        QCoreApplication::processEvents();
        cells.rowNumberReads = 0;
        if (row >= cells.gridRowCount())
            cells.resize(kLogTableColumns, row + kLogTableGrowRows);
        cells.setCell(2, row, QStringLiteral("1,5"));
        grid.followRow(row);
        QCoreApplication::processEvents();
        return cells.rowNumberReads;
    };
    // Row 199998 fits and needs no growth, so it gives the ordinary cost. Row 199999 is recorded
    // but not measured, and row 200000 reaches the row count and forces growth.
    const int ordinary = readsFor(199998);
    (void)readsFor(199999);
    const int growing = readsFor(200000);
    EXPECT_GT(ordinary, 0);
    // Growth may read at most about twice the ordinary number of row numbers, plus 20.
    EXPECT_LE(growing, 2 * ordinary + 20) << "ordinary " << ordinary;
    // After growth, the row-number column must be wide enough for the widest new number, "200000".
    EXPECT_GE(grid.verticalHeader()->width(), grid.fontMetrics().horizontalAdvance(QStringLiteral("200000")))
        << "the last number fits";
}

// Following the newest row costs the same near the end of a full table as near its start: the
// view does not walk the rows above the one it scrolls to.
TEST_F(LogTableTest, FollowingTheNewestRowCostsNoMoreFarDownTheTable) {
    rig.host.resize(800, 600);
    rig.logs->resize(800, 600);
    rig.logs->raise();
    rig.host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.host));
    rig.grid().resizeGrid(kLogTableColumns, kLogTableMaxRows);
    const auto tickAt = [&](int row) {
        // Setting the counter to row - 1 makes the next sample land on `row`.
        rig.recorder->setRowCounter(1, row - 1);
        return medianCpuNs(21, [&] {
            rig.recorder->CmdTimerTimer(1);
            QCoreApplication::processEvents();
        });
    };
    const qint64 near = tickAt(1000);
    // The same 21 ticks are measured 100 rows above the end of a full table.
    const qint64 far = tickAt(kLogTableMaxRows - 100);
    // Twenty-one ticks starting at row kLogTableMaxRows - 100 fill up to row kLogTableMaxRows -
    // 80, which shows the far ticks really recorded.
    EXPECT_EQ(rig.grid().cell(2, kLogTableMaxRows - 80), QStringLiteral("0,0"));
    // Far may cost at most four times near, plus 0.2 ms of CPU.
    EXPECT_LT(far, 4 * near + 200'000) << "near " << near << " ns, far " << far << " ns";
}

} // namespace
