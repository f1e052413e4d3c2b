#include "widgets/Readout.h"

#include "widgets/RepaintLimiter.h"

#include <QEvent>
#include <QPainter>

namespace vora {

namespace {

class ReadoutFace final : public QWidget {
public:
    ReadoutFace(const QString& text, QWidget* parent)
        : QWidget(parent)
        , text_(text)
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
        p.drawText(rect().adjusted(3, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, text_);
    }

private:
    const QString& text_; // the read-out's own text
    RepaintLimiter* repaint_;
};

} // namespace

Readout::Readout(const QString& text, QWidget* parent)
    : QFrame(parent)
    , text_(text) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    auto* face = new ReadoutFace(text_, this);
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
