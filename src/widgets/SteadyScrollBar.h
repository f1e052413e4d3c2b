#pragma once

#include <QRect>
#include <QRegion>
#include <QScrollBar>

class QAbstractItemView;

namespace vora {

// A scroll bar that repaints only when what it draws changes. A view following the newest line
// of a growing log moves its range and value every second while the handle stays put at the
// end; the plain bar would repaint each time, and, not being opaque, the frame and splitter
// behind it with it. When only the handle moves, only where it was and is is painted.
class SteadyScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Gives the view steady bars in place of its own, both ways, still wired to the view as
    // its own were.
    static void install(QAbstractItemView& view);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What a paint shows that range and value decide: the handle's place and whether either
    // end is reached (a style may draw an arrow disabled there).
    struct Look {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    // What must be painted again for the bar to show `now`: nothing, the handle's old and new
    // places, or the whole bar.
    QRegion changedArea(const Look& now) const;
    void repaintIfChanged();

    Look painted_;
    bool paintedOnce_ = false;
    bool checkPending_ = false;
};

} // namespace vora
