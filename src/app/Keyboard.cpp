#include "app/Keyboard.h"

#include <QAction>
#include <QWidget>

namespace vora {

const QList<MenuShortcut>& menuShortcuts() {
    static const QList<MenuShortcut> shortcuts{
        {"Open", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"MainSave", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"SaveAs", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"Export", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"Print", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {"PrintPreview", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
        {"History", QKeySequence(Qt::CTRL | Qt::Key_H)},
        {"MqttPublishing", QKeySequence(Qt::CTRL | Qt::Key_M)},
        // Ctrl+W alone is the usual "close" key elsewhere; Shift keeps it from surprising anyone.
        {"Modulesettings1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)},
        {"exit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"About", QKeySequence(Qt::Key_F1)},
    };
    return shortcuts;
}

void assignMenuShortcuts(QWidget* window) {
    for (const MenuShortcut& shortcut : menuShortcuts())
        if (auto* action = window->findChild<QAction*>(QString::fromLatin1(shortcut.action)))
            action->setShortcut(shortcut.key);
}

namespace {

// The panel's controls that Tab can reach, in the panel's own focus order.
QList<QWidget*> tabStops(QWidget* panel) {
    QList<QWidget*> stops;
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
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace vora
