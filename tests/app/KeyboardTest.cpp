/*
 * Checks the main window's keyboard use. Every menu item must carry one mnemonic letter that is
 * unique within its menu. Each shortcut listed by menuShortcuts must trigger its own action and no
 * other, and must ask through the scripted interaction only what its case expects. Tab on the
 * Settings tab must pass through the panels in order. The window is shown and made active before
 * keys are sent, so that the key events reach it.
 */
#include "app/Keyboard.h"
#include "MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace vora;
using Kind = ScriptedInteraction::Kind;

namespace {

// An ASSERT here returns from showActive only, not from the calling test.
void showActive(QWidget& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

} // namespace

TEST(Keyboard, MenusCarryMnemonicsAndKeepTheirCaptions) {
    test::MainWindowFixture f;
    TForm10& w = f.create();
    QStringList titles;
    for (QAction* menu : w.menuBar()->actions())
        titles << menu->text();
    // The top-level captions must match exactly, ampersands included.
    EXPECT_EQ(titles, QStringList({"&File", "&Setup", "&View", "&Help"}));
    // Every item of every menu has one mnemonic letter, none used twice in its menu.
    for (QAction* menu : w.menuBar()->actions()) {
        QSet<QChar> letters;
        for (QAction* item : menu->menu()->actions()) {
            if (item->isSeparator())
                continue;
            const QString text = item->text();
            // For "&File" the marker is at 0 and the letter is 'f'; the ASSERT_LT rejects a
            // caption that ends in "&".
            const qsizetype marker = text.indexOf(u'&');
            ASSERT_GE(marker, 0) << text.toStdString();
            ASSERT_LT(marker + 1, text.size()) << text.toStdString();
            EXPECT_EQ(text.count(u'&'), 1) << text.toStdString();
            // Lower-cased, so "O" and "o" count as the same letter within a menu.
            const QChar letter = text.at(marker + 1).toLower();
            EXPECT_TRUE(letter.isLetter()) << text.toStdString();
            EXPECT_FALSE(letters.contains(letter)) << text.toStdString() << " repeats its menu's letter";
            letters.insert(letter);
        }
    }
}

// Each key, pressed on the shown window, runs its menu command and nothing else.
TEST(Keyboard, EveryShortcutTriggersItsCommand) {
    struct Case {
        const char* action;
        QKeySequence key;
        std::optional<Kind> asks; // what the command asks through the user interaction
    };
    const Case cases[] = {
        {"Open", QKeySequence("Ctrl+O"), Kind::OpenFile},
        {"MainSave", QKeySequence("Ctrl+S"), Kind::SaveFile},
        {"SaveAs", QKeySequence("Ctrl+Shift+S"), Kind::SaveFile},
        {"Export", QKeySequence("Ctrl+E"), Kind::SaveFile},
        {"Print", QKeySequence("Ctrl+P"), Kind::Print},
        {"PrintPreview", QKeySequence("Ctrl+Shift+P"), Kind::Preview},
        {"History", QKeySequence("Ctrl+H"), std::nullopt},
        {"MqttPublishing", QKeySequence("Ctrl+M"), Kind::Dialog},
        {"Modulesettings1", QKeySequence("Ctrl+Shift+W"), std::nullopt},
        {"About", QKeySequence("F1"), std::nullopt},
        {"exit", QKeySequence("Ctrl+Q"), std::nullopt},
    };
    // The table must be as long as the list of shortcuts, so a shortcut added without a case fails
    // here.
    ASSERT_EQ(menuShortcuts().size(), std::size(cases));
    test::MainWindowFixture f;
    TForm10& w = f.create();
    QWidget about;
    // F1 should show this widget, and its visibility is checked after the loop.
    w.setAboutWindow(&about);
    QList<QAction*> commands;
    for (const Case& c : cases)
        commands << f.find<QAction>(c.action);
    for (const Case& c : cases) {
        // The window is shown and activated again before every key, since the command run for the
        // previous case may have moved focus away.
        showActive(w);
        // New spies for each case, so every count starts at zero.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (QAction* a : commands)
            spies.push_back(std::make_unique<QSignalSpy>(a, &QAction::triggered));
        f.env.ui.clear();
        // Each case queues one cancelling answer per kind of question: no file to open, no file to
        // save, and a refused print.
        f.env.ui.openFileAnswers.push_back(std::nullopt);
        f.env.ui.saveFileAnswers.push_back(std::nullopt);
        f.env.ui.printAnswers.push_back([](QPrinter&) { return false; });
        QTest::keySequence(&w, c.key);
        // Every action is checked, so a key that fires a second command fails as well as one that
        // fires none.
        for (int i = 0; i < commands.size(); ++i)
            EXPECT_EQ(spies[i]->count(), commands[i]->objectName() == c.action ? 1 : 0)
                << c.action << " pressed, seen by " << commands[i]->objectName().toStdString();
        EXPECT_EQ(f.find<QAction>(c.action)->shortcut(), c.key) << c.action;
        if (c.asks) {
            ASSERT_EQ(f.env.ui.shown.size(), 1u) << c.action;
            EXPECT_EQ(f.env.ui.shown.front().kind, *c.asks) << c.action;
        } else {
            EXPECT_TRUE(f.env.ui.shown.empty()) << c.action;
        }
    }
    EXPECT_TRUE(about.isVisible()) << "F1 shows About";
    // "exit" is the last case in the table, so closing the window comes after every other key has
    // been tested.
    EXPECT_FALSE(w.isVisible()) << "Ctrl+Q closes the window";
}

// Tab on the Settings tab runs through the panels as they stand: names and ranges, rates and the
// network panel down the left, then the schedule on the right; each panel is passed once.
TEST(Keyboard, SettingsTabOrderFollowsThePanels) {
    test::MainWindowFixture f;
    TForm10& w = f.create();
    // Index 1 of PageControl1 is the Settings tab, whose panels are walked below.
    f.find<QTabWidget>("PageControl1")->setCurrentIndex(1);
    showActive(w);
    const QList<QWidget*> panels{f.find<QWidget>("RenameAndRange"), f.find<QWidget>("MeasureTime"),
                                 f.find<QWidget>("IpConnection"), f.find<QWidget>("TimingsAndStates")};
    auto panelOf = [&](QWidget* focus) {
        for (int i = 0; i < panels.size(); ++i)
            if (panels[i]->isAncestorOf(focus))
                return i;
        return -1;
    };
    // The walk starts at the first widget after RadioGroup1 in the focus chain that takes Tab
    // focus and is enabled.
    QWidget* first = f.find<QWidget>("RadioGroup1")->nextInFocusChain();
    while (!(first->focusPolicy() & Qt::TabFocus) || !first->isEnabled())
        first = first->nextInFocusChain();
    first->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), first);
    // Panel indices are recorded only when the panel changes; panelOf gives -1 for a widget
    // outside every panel, such as the tab bar.
    QList<int> visited{0};
    QSet<QWidget*> seen{first};
    // Stops when focus comes back to a widget already seen, which closes the cycle, or after 400
    // presses.
    for (int step = 0; step < 400; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (seen.contains(now))
            break;
        seen.insert(now);
        if (visited.last() != panelOf(now))
            visited << panelOf(now);
    }
    // Out of the last panel, Tab leaves the page (tab bar) and comes back to the first panel.
    ASSERT_GE(visited.size(), 4);
    EXPECT_EQ(visited.mid(0, 4), QList<int>({0, 1, 2, 3}));
    // Panel 2 occurs once in the list of changes, so focus never leaves the network panel and then
    // comes back to it.
    EXPECT_EQ(visited.count(2), 1) << "the network panel is visited in one piece";
    // More than 20 distinct widgets were reached, so the walk did not end early.
    EXPECT_GT(seen.size(), 20);
}
