#pragma once

#include <QFrame>
#include <QString>

namespace vora {

class RepaintLimiter;

// A digital read-out: a sunken box showing one line of text, right-aligned. It only stores
// and paints its text, so a new value costs next to nothing (an edit would lay the text out
// again on every change).
class Readout : public QFrame {
    Q_OBJECT
public:
    explicit Readout(const QString& text = {}, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void clear() { setText({}); }

    QSize sizeHint() const override;

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    RepaintLimiter* repaint_; // value changes repaint at most once a screen frame
};

} // namespace vora
