#pragma once

#include <QLabel>

namespace vora {

// A one-line label that never asks for more room than a short name needs: a longer text is
// elided to the width it gets, and its tooltip then shows the text in full. text() is always
// the full text.
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidingLabel(const QString& text = {}, QWidget* parent = nullptr);

    // The text as drawn at the current width.
    QString shownText() const;
    bool isElided() const { return shownText() != text(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Widest preferred width, in average characters.
    static constexpr int kPreferredChars = 16;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vora
