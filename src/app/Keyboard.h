#pragma once

#include <QKeySequence>
#include <QList>

class QWidget;

namespace vora {

// A menu command's standard key, by the command's object name.
struct MenuShortcut {
    const char* action;
    QKeySequence key;
};

// Open Ctrl+O, Save Ctrl+S, Save As Ctrl+Shift+S, Export Ctrl+E, Print Ctrl+P, Print preview
// Ctrl+Shift+P, History Ctrl+H, MQTT publishing Ctrl+M, WIFI Module settings Ctrl+Shift+W,
// Exit Ctrl+Q, About F1.
const QList<MenuShortcut>& menuShortcuts();

// Gives each menu command of the window its standard key.
void assignMenuShortcuts(QWidget* window);

// Makes Tab run through the panels in the given order, each panel's controls in the order the
// panel created them, and on from the last one to what followed the first.
void chainPanelsTabOrder(const QList<QWidget*>& panels);

} // namespace vora
