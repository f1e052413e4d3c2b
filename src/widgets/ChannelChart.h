#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

class QCustomPlot;
class QCPGraph;
class QCPTextElement;

namespace vora {

// One channel's line chart: a title, a bottom axis 0..60 "Minutes" (minutes since midnight,
// ticks labelled hh:mm), a left axis 0..100 "Voltage" with fixed ranges, white grid on silver,
// one red line series with square markers. Inverted left-axis limits are refused. Repaints are
// coalesced so that adding points stays cheap, and a chart not on screen (another tab shown, the
// window minimised) is not replotted until it is shown again.
class ChannelChart : public QWidget {
    Q_OBJECT
public:
    // How the mouse zooms: the wheel alone, or also by dragging a rectangle. A double click
    // returns to the set ranges (bottom 0 to the bottom maximum, left the channel's range).
    enum class Zoom { Wheel, WheelAndRectangle };

    explicit ChannelChart(QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    QString leftAxisTitle() const;
    void setLeftAxisTitle(const QString& title);

    double leftMinimum() const;
    double leftMaximum() const;
    // Refuses a minimum above the current maximum: "Axis Minimum Value must be <= Maximum".
    void setLeftMinimum(double value);
    // Refuses a maximum below the current minimum: "Axis Maximum Value must be >= Minimum".
    void setLeftMaximum(double value);
    // Both limits at once; refuses minimum > maximum with the minimum's message.
    void setLeftRange(double minimum, double maximum);

    double bottomMaximum() const;
    // The bottom axis runs from 0 to value.
    void setBottomMaximum(double value);

    void setZoom(Zoom zoom);
    Zoom zoom() const { return zoom_; }
    // Back from a mouse zoom to the set ranges.
    void resetZoom();

    // A point goes after every point with a smaller or equal X.
    void addPoint(double x, double y);
    void clearPoints();
    int pointCount() const;
    // The points in order, for inspection.
    std::vector<std::pair<double, double>> points() const;

    QCustomPlot* plot() const { return plot_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleReplot();
    void replotIfOnScreen();
    // Whether a line from X `from` to X `to` (from <= to) shows within the bottom axis's span.
    bool isWithinShownSpan(double from, double to) const;
    bool isOnScreen() const;
    void applyLeftRange(double minimum, double maximum);

    QCustomPlot* plot_;
    QCPGraph* series_;
    QCPTextElement* title_;
    QTimer replotTimer_;
    double leftMin_ = 0;
    double leftMax_ = 100;
    double bottomMax_ = 60;
    Zoom zoom_ = Zoom::WheelAndRectangle;
    bool stale_ = false; // changed while off screen: replot when shown
};

} // namespace vora
