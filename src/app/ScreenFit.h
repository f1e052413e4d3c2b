#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QScrollArea;
class QWidget;

namespace vora {

// Where a window opens: its client area gets the wanted size when the free area of the screen
// has room for it and its frame, otherwise as much as fits; the framed window is centred and
// never starts above or left of the free area, so its title bar stays on screen. Returns the
// client area's geometry.
QRect placeWindow(QSize wantedClient, QMargins frame, QRect available);

// The frame a window manager is expected to put around the window before the window has one:
// a title bar and thin borders.
QMargins expectedWindowFrame();

// Wraps one tab's content so that it scrolls when the window is smaller than the content's
// minimum size, and stretches with the window otherwise.
QScrollArea* scrollablePage(QWidget* content, QWidget* parent);

} // namespace vora
