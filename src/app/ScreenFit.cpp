/*
 * Fits a window's client area into a screen's free area and centres it, gives a default frame for
 * windows not yet shown, and wraps page content in a frameless scroll area that resizes with the
 * page.
 */
#include "app/ScreenFit.h"

#include <QScrollArea>

#include <algorithm>

namespace vora {

QRect placeWindow(QSize wantedClient, QMargins frame, QRect available) {
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    // std::max(1, …) keeps the room positive even when the frame alone is larger than the free
    // area.
    const QSize room(std::max(1, available.width() - frameWidth),
                     std::max(1, available.height() - frameHeight));
    const QSize client = wantedClient.boundedTo(room);
    const QSize framed(client.width() + frameWidth, client.height() + frameHeight);
    // E.g. wanted 1000x800, frame 2/32/2/2, area 1920x1040 at 0,0: framed 1004x834, left 458, top
    // 103, client placed at 460,135.
    const int left = available.left() + std::max(0, (available.width() - framed.width()) / 2);
    const int top = available.top() + std::max(0, (available.height() - framed.height()) / 2);
    return {QPoint(left + frame.left(), top + frame.top()), client};
}

QMargins expectedWindowFrame() {
    return {2, 32, 2, 2};
}

QScrollArea* scrollablePage(QWidget* content, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setObjectName(content->objectName().isEmpty() ? QStringLiteral("PageScroll")
                                                        : content->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(content);
    return area;
}

} // namespace vora
