#include "widgets/Readout.h"

#include "widgets/GlyphText.h"
#include "widgets/RepaintLimiter.h"

#include <QEvent>
#include <QPainter>

namespace vora {

namespace {

class ReadoutFace final : public QWidget {
public:
    ReadoutFace(const QString& text, const bool& alarmMark, QWidget* parent)
        : QWidget(parent)
        , text_(text)
        , alarmMark_(alarmMark)
        , repaint_(new RepaintLimiter(this)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    RepaintLimiter& repaint() const { return *repaint_; }

protected:
    void paintEvent(QPaintEvent*) override {
        repaint_->painted();
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Base));
        p.setPen(palette().color(QPalette::Text));
        const QRect area = rect().adjusted(3, 0, -4, 0);
        glyphs_.setFont(font());
        if (glyphs_.prepare(text_) && glyphs_.width() <= area.width()) {
            // Right-aligned and centred as the general text path would place it.
            glyphs_.draw(
                p, QPointF(area.left() + area.width() - glyphs_.width(), glyphs_.baselineCentredIn(area)));
        } else {
            p.drawText(area, Qt::AlignRight | Qt::AlignVCenter, text_);
        }
        if (alarmMark_) {
            p.setPen(QPen(QColor(220, 0, 0), 2));
            p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }

private:
    const QString& text_; // the read-out's own text
    const bool& alarmMark_;
    RepaintLimiter* repaint_;
    GlyphText glyphs_; // the number's glyphs, looked up once per character
};

} // namespace

Readout::Readout(const QString& text, QWidget* parent)
    : QFrame(parent)
    , text_(text) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    // Opaque, so that what moves beneath it (a meter's needle: the read-out sits in the meter's
    // corner) is painted around it, and it is not painted again over each move.
    setAutoFillBackground(true);
    auto* face = new ReadoutFace(text_, alarmMark_, this);
    face_ = face;
    repaint_ = &face->repaint();
    face_->setGeometry(contentsRect());
}

void Readout::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    repaint_->request();
    emit textChanged(text_);
}

void Readout::setAlarmMark(bool marked) {
    if (marked == alarmMark_)
        return;
    alarmMark_ = marked;
    face_->update();
}

QSize Readout::sizeHint() const {
    const QFontMetrics m(font());
    return {m.horizontalAdvance(QStringLiteral("00000,0")) + 2 * frameWidth() + 8,
            m.height() + 2 * frameWidth() + 4};
}

void Readout::resizeEvent(QResizeEvent* event) {
    face_->setGeometry(contentsRect());
    QFrame::resizeEvent(event);
}

void Readout::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ContentsRectChange && face_)
        face_->setGeometry(contentsRect());
    QFrame::changeEvent(event);
}

} // namespace vora
