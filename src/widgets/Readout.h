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

    // An active alarm of the channel shown: a red border inside the box.
    void setAlarmMark(bool marked);
    bool alarmMark() const { return alarmMark_; }

    QSize sizeHint() const override;

signals:
    void textChanged(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString text_;
    bool alarmMark_ = false;
    // The box's inside, an opaque child: a new text repaints only it, not the frame and not
    // what lies behind the read-out.
    QWidget* face_ = nullptr;
    RepaintLimiter* repaint_ = nullptr; // value changes repaint at most once a screen frame
};

} // namespace vora
