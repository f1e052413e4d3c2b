#pragma once

#include <QKeySequence>
#include <QList>

#include <map>

class QAction;
class QWidget;

namespace vora {

// The menu commands that have a standard key.
enum class MenuCommand {
    Open,
    Save,
    SaveAs,
    Export,
    Print,
    PrintPreview,
    History,
    MqttPublishing,
    WifiSettings,
    Exit,
    About
};

// A menu command's standard key.
struct MenuShortcut {
    MenuCommand command;
    QKeySequence key;
};

// Open Ctrl+O, Save Ctrl+S, Save As Ctrl+Shift+S, Export Ctrl+E, Print Ctrl+P, Print preview
// Ctrl+Shift+P, History Ctrl+H, MQTT publishing Ctrl+M, WIFI Module settings Ctrl+Shift+W,
// Exit Ctrl+Q, About F1.
const QList<MenuShortcut>& menuShortcuts();

// Gives each menu command its standard key: the menu hands over its actions by command.
void assignMenuShortcuts(const std::map<MenuCommand, QAction*>& actions);

// Makes Tab run through the panels in the given order, each panel's controls in the order the
// panel created them, and on from the last one to what followed the first.
void chainPanelsTabOrder(const QList<QWidget*>& panels);

} // namespace vora
