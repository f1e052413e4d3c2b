/*
 * Checks that the main window fits the screen it opens on. A table first checks the pure placement
 * function against free areas of several sizes. A disabled test then shows the real window on one
 * offscreen screen, whose size it reads from VORA_SCREEN_SIZE, and walks every tab in a normal and
 * then a maximised window using the two helpers in the anonymous namespace. The last test runs
 * that disabled test in a child copy of this executable, once for each common screen size.
 */
#include "app/ScreenFit.h"
#include "MainWindowFixture.h"
#include "widgets/AnalogMeter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vora;

TEST(ScreenFit, PlacementKeepsTheTitleBarOnTheFreeArea) {
    // These margins make the outer size 1297 x 974. For the first case, x = (1920 - 1297) / 2 =
    // 311 and y = (1080 - 974) / 2 = 53, and the margins then move the client to 313, 85.
    const QMargins frame(2, 32, 2, 2);
    const QSize wanted(1293, 940);
    struct Case {
        const char* what;
        QRect available;
        QRect client;
    };
    // Where the outer height 974 exceeds the free height, the client loses the 34 of top and
    // bottom margin: 768 - 34 = 734. Where the outer width 1297 exceeds 1280, the client gets 1280
    // - 4 = 1276 at x = 0. The free area's offset carries into the result.
    const Case cases[] = {
        {"room to spare: wanted size, centred", {0, 0, 1920, 1080}, {311 + 2, 53 + 32, 1293, 940}},
        {"laptop: fitted to the free area", {0, 0, 1366, 768}, {34 + 2, 0 + 32, 1293, 768 - 34}},
        {"narrow and tall: fitted width, centred height", {0, 0, 1280, 1024}, {0 + 2, 25 + 32, 1276, 940}},
        {"panel on top: starts below it", {0, 40, 1366, 728}, {34 + 2, 40 + 32, 1293, 728 - 34}},
        {"second screen to the right", {1920, 0, 1366, 768}, {1920 + 34 + 2, 32, 1293, 734}},
    };
    for (const Case& c : cases) {
        const QRect placed = placeWindow(wanted, frame, c.available);
        EXPECT_EQ(placed, c.client) << c.what;
        // Besides the exact rectangle, the whole frame, title bar included, must lie inside the
        // free area.
        EXPECT_TRUE(c.available.contains(placed.marginsAdded(frame))) << c.what;
    }
}

namespace {

// Every control of the current tab lies inside what can be seen or scrolled to, and none is
// squeezed below the size it needs to show its text.
void expectEveryControlReachable(QMainWindow& window, const QString& where) {
    const QRect windowRect = window.rect();
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisible() || w->isWindow())
            continue;
        const QString name = where + " " + w->metaObject()->className() + " " + w->objectName();
        // The nearest scroll area's content widget that holds w, if any.
        QWidget* content = nullptr;
        // The walk starts at w itself, so a scroll area's own content widget finds itself and
        // skips both position checks below. A QScrollArea holds its widget inside its viewport,
        // which is why the grandparent is tested.
        for (QWidget* p = w; p && p != &window && !content; p = p->parentWidget()) {
            QWidget* viewport = p->parentWidget();
            auto* area = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
            if (area && area->widget() == p)
                content = p;
        }
        // Scrolling can bring anything within the content into view, so only the content bound
        // applies. Widgets outside any scroll area must lie within the window.
        if (content && content != w) {
            const QRect inContent(w->mapTo(content, QPoint(0, 0)), w->size());
            EXPECT_TRUE(content->rect().contains(inContent)) << name.toStdString();
        } else if (!content) {
            const QRect inWindow(w->mapTo(&window, QPoint(0, 0)), w->size());
            EXPECT_TRUE(windowRect.contains(inWindow)) << name.toStdString();
        }
        const bool textControl = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                                 qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w);
        // Controls whose height follows their width, such as word-wrapped labels, are exempt. For
        // the rest, the needed size is capped at the maximum size, so a control deliberately held
        // below its hint still passes.
        if (textControl && !w->sizePolicy().hasHeightForWidth()) {
            const QSize needed = w->minimumSizeHint();
            EXPECT_GE(w->width(), std::min(needed.width(), w->maximumWidth())) << name.toStdString();
            EXPECT_GE(w->height(), std::min(needed.height(), w->maximumHeight())) << name.toStdString();
        }
    }
}

void expectGridArrangement(test::MainWindowFixture& f) {
    auto centre = [&](int n) {
        QWidget* m = f.find<AnalogMeter>(QString("Meter%1").arg(n));
        return m->mapTo(f.window.get(), m->rect().center());
    };
    // Meters run row by row in three columns. Each one outside the last column lies left of the
    // next, and each in the first two rows lies above the one three further on; for example,
    // Meter2 is left of Meter3 and above Meter5.
    for (int n = 1; n <= 9; ++n) {
        if (n % 3 != 0) {
            EXPECT_LT(centre(n).x(), centre(n + 1).x()) << n;
        }
        if (n <= 6) {
            EXPECT_LT(centre(n).y(), centre(n + 3).y()) << n;
        }
    }
}

} // namespace

// Runs in a child process whose offscreen screen has the size named in VORA_SCREEN_SIZE.
TEST(ScreenFit, DISABLED_AtTheGivenScreen) {
    const QStringList size = qEnvironmentVariable("VORA_SCREEN_SIZE").split('x');
    ASSERT_EQ(size.size(), 2);
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->size(), QSize(size[0].toInt(), size[1].toInt()));
    const QRect available = screen->availableGeometry();

    test::MainWindowFixture f;
    TForm10& w = f.create();
    w.show();
    QApplication::processEvents();
    EXPECT_TRUE(available.contains(w.frameGeometry())) << "title bar and frame on screen";
    auto* pages = f.find<QTabWidget>("PageControl1");
    const int menu = w.menuBar()->height();
    // The tab widget must have exactly 1293 x 915 only where the free area holds that size plus
    // the menu bar and these extra 4 and 34.
    const bool room = available.width() >= 1293 + 4 && available.height() >= 915 + menu + 34;
    if (room) {
        EXPECT_EQ(pages->size(), QSize(1293, 915));
    }
    // boundedTo takes the smaller of each dimension, so equality means the minimum size fits the
    // free area in both directions.
    EXPECT_EQ(w.minimumSize().boundedTo(available.size()), w.minimumSize()) << "can be made to fit";
    EXPECT_FALSE(w.windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_LT(w.minimumHeight(), w.maximumHeight());

    for (const bool maximised : {false, true}) {
        if (maximised) {
            w.showMaximized();
            QApplication::processEvents();
        }
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            QApplication::processEvents();
            expectEveryControlReachable(
                w, QString("%1 tab %2%3").arg(size.join('x')).arg(i).arg(maximised ? " maximised" : ""));
            EXPECT_TRUE(qobject_cast<QScrollArea*>(pages->widget(i))) << i;
        }
        pages->setCurrentIndex(0);
        QApplication::processEvents();
        expectGridArrangement(f);
    }
}

// The window at three common screen sizes, each in a process of its own with an offscreen screen
// of that size.
TEST(ScreenFit, EveryControlReachableOnCommonScreens) {
    for (const char* size : {"1366x768", "1280x1024", "1920x1080"}) {
        const QStringList wh = QString::fromLatin1(size).split('x');
        // The offscreen platform reads its screens from this JSON file when the child's
        // application starts, so every size needs a process of its own.
        QTemporaryDir dir;
        QFile config(dir.filePath("screen.json"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QString(R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": %1, "height": %2,)"
                             R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                         .arg(wh[0], wh[1])
                         .toUtf8());
        config.close();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName());
        env.insert("VORA_SCREEN_SIZE", size);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(
            QCoreApplication::applicationFilePath(),
            {"--gtest_filter=ScreenFit.DISABLED_AtTheGivenScreen", "--gtest_also_run_disabled_tests"});
        ASSERT_TRUE(child.waitForFinished(60000)) << size;
        const QString out = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << size << "\n" << out.toStdString();
        // An exit code of 0 alone would also follow from a filter that matched no test, so the
        // output must also show that one test passed.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << size << "\n" << out.toStdString();
    }
}
