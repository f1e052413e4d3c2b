/*
 * Holds the fixed key for each menu command and puts them onto the menu's actions. It also links
 * the Tab order of separate panels into one chain: each panel's reachable controls are gathered in
 * focus-chain order, then joined end to end.
 */
#include "app/Keyboard.h"

#include <QAction>
#include <QWidget>

namespace vora {

// Built once on first call and shared by every later caller.
const QList<MenuShortcut>& menuShortcuts() {
    static const QList<MenuShortcut> shortcuts{
        {MenuCommand::Open, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {MenuCommand::Save, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {MenuCommand::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {MenuCommand::Export, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {MenuCommand::Print, QKeySequence(Qt::CTRL | Qt::Key_P)},
        {MenuCommand::PrintPreview, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
        {MenuCommand::History, QKeySequence(Qt::CTRL | Qt::Key_H)},
        {MenuCommand::MqttPublishing, QKeySequence(Qt::CTRL | Qt::Key_M)},
        // Ctrl+W alone is the usual "close" key elsewhere; Shift keeps it from surprising anyone.
        {MenuCommand::WifiSettings, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)},
        {MenuCommand::Exit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {MenuCommand::About, QKeySequence(Qt::Key_F1)},
    };
    return shortcuts;
}

void assignMenuShortcuts(const std::map<MenuCommand, QAction*>& actions) {
    // A command missing from the map is skipped, and an action whose command is not in the table
    // keeps whatever key it had.
    for (const MenuShortcut& shortcut : menuShortcuts())
        if (const auto found = actions.find(shortcut.command); found != actions.end())
            found->second->setShortcut(shortcut.key);
}

namespace {

// The panel's controls that Tab can reach, in the panel's own focus order.
QList<QWidget*> tabStops(QWidget* panel) {
    QList<QWidget*> stops;
    // The focus chain is circular, so walking from the panel's successor ends back at the panel.
    // Controls outside the panel, or without Tab focus, are passed over.
    for (QWidget* w = panel->nextInFocusChain(); w != panel; w = w->nextInFocusChain()) {
        if (panel->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus))
            stops << w;
    }
    return stops;
}

} // namespace

void chainPanelsTabOrder(const QList<QWidget*>& panels) {
    QList<QWidget*> order;
    for (QWidget* panel : panels)
        order << tabStops(panel);
    // Pairs each control with the next. For panels A (a1, a2) and B (b1) this gives a1→a2 then
    // a2→b1. With fewer than two controls nothing changes.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace vora
