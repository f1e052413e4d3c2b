#pragma once

#include <QPixmap>
#include <QRectF>

class QPainter;

namespace vora {

// The maker's logo: a sun rising over a solar panel, with the name "VORA".
void drawLogo(QPainter& painter, const QRectF& area);
QPixmap logoPixmap(int size);

} // namespace vora
