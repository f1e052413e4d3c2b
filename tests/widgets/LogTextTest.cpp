#include "widgets/LogText.h"
#include "support/Sanitizers.h"
#include "support/TestEnv.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>

#include <malloc.h>

using namespace vora;

namespace {

constexpr int kLines = 20000;

QString lineNumber(int i) {
    return QStringLiteral("13.12.2026 10:%1:%2  ->   Meter3 = %3,5 V")
        .arg(i / 60 % 60, 2, 10, QChar(u'0'))
        .arg(i % 60, 2, 10, QChar(u'0'))
        .arg(i);
}

qint64 heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<qint64>(info.uordblks + info.hblkhd);
}

// Twenty thousand recorded lines, shown and scrolled through, take at most 200 bytes each.
TEST(LogTextMemory, TwentyThousandShownLinesTakeAtMost200BytesEach) {
    test::TestEnv env;
    const qint64 before = heapInUse();
    {
        LogText log(kLines);
        log.resize(500, 300);
        log.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&log));
        for (int i = 0; i < kLines + 500; ++i) {
            log.appendLine(lineNumber(i));
            if (i % 1000 == 0)
                QCoreApplication::processEvents(); // on screen: drawn as they come
        }
        EXPECT_EQ(log.lineCount(), kLines);
        log.verticalScrollBar()->setValue(log.verticalScrollBar()->maximum() / 2);
        QCoreApplication::processEvents();
        const double perLine = static_cast<double>(heapInUse() - before) / kLines;
        if (!test::kUnderSanitizers) {
            EXPECT_LE(perLine, 200.0);
        }
        EXPECT_LE(log.lines().bytesHeld(), 200 * kLines);
        EXPECT_EQ(log.text().section(u'\n', 0, 0), lineNumber(500));
    }
}

// The view stays with the newest line while scrolled to the end, and keeps its place once the
// user scrolled up; selected lines are copied as text, one per line, in their order.
TEST(LogTextView, FollowsTheNewestLineAndCopiesTheSelectedLines) {
    test::TestEnv env;
    LogText log(100);
    log.resize(400, 200);
    log.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&log));
    for (int i = 0; i < 150; ++i)
        log.appendLine(lineNumber(i));
    ASSERT_TRUE(test::waitUntil([&] { return log.waitingLines() == 0; }));
    QScrollBar* bar = log.verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the newest line is in sight";

    bar->setValue(0); // the user scrolls up
    log.appendLine(lineNumber(150));
    log.flush();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(log.lineCount(), 100);

    log.selectionModel()->select(log.model()->index(7, 0), QItemSelectionModel::Select);
    log.selectionModel()->select(log.model()->index(3, 0), QItemSelectionModel::Select);
    log.setFocus();
    QTest::keySequence(&log, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), lineNumber(54) + u'\n' + lineNumber(58));
    log.selectAll();
    EXPECT_EQ(log.selectedText(), log.text());
}

// Counts the lines the view draws.
class CountingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        ++drawn;
        QStyledItemDelegate::paint(painter, option, index);
    }
    mutable int drawn = 0;
};

// The window as it is on screen (what was drawn and moved), and as drawn afresh.
QImage onScreen(QWidget& w) {
    return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}
QImage drawnAfresh(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Following the newest line moves what is on screen and draws only the lines that came into
// view, before the text is full and once it drops its oldest line for each new one; what is on
// screen is then what drawing the whole view afresh gives.
TEST(LogTextView, FollowingDrawsOnlyTheNewLines) {
    struct Case {
        const char* what;
        int capacity;
        int before; // lines taken before counting
    };
    const Case cases[] = {{"filling", 1000, 200}, {"full", 100, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestEnv env;
        LogText log(c.capacity);
        auto* counter = new CountingDelegate(&log);
        log.setItemDelegate(counter);
        log.resize(400, 300);
        log.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&log));
        for (int i = 0; i < c.before; ++i)
            log.appendLine(lineNumber(i));
        log.flush();
        ASSERT_TRUE(test::waitUntil([&] { return counter->drawn > 0; }));
        QCoreApplication::processEvents();
        const int shown = log.viewport()->height() / log.visualRect(log.model()->index(0, 0)).height();
        ASSERT_GT(shown, 8);
        for (int i = c.before; i < c.before + 5; ++i) {
            counter->drawn = 0;
            log.appendLine(lineNumber(i));
            ASSERT_TRUE(test::waitUntil([&] { return counter->drawn > 0; })) << "the new line is drawn";
            QCoreApplication::processEvents();
            EXPECT_LE(counter->drawn, 2) << "of " << shown << " lines in sight";
            const QModelIndex newest = log.model()->index(log.model()->rowCount() - 1, 0);
            EXPECT_EQ(log.indexAt(log.visualRect(newest).center()), newest);
            EXPECT_LE(log.visualRect(newest).bottom(), log.viewport()->height());
        }
        const QImage screen = onScreen(log);
        ASSERT_FALSE(screen.isNull());
        EXPECT_EQ(screen, drawnAfresh(log));
    }
}
