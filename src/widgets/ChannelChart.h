#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QCustomPlot;
class QCPGraph;
class QCPItemText;
class QCPRange;
class QCPTextElement;

namespace vora {

// One channel's line chart: a title, a bottom axis "Time of day" (minutes since midnight, ticks
// labelled hh:mm), a left axis 0..100 "Voltage" with fixed ranges, white grid on silver, one red
// line series with square markers. Inverted left-axis limits are refused. Repaints are coalesced
// so that adding points stays cheap, and a chart not on screen (another tab shown, the window
// minimised) is not replotted until it is shown again.
//
// The bottom axis follows the clock: it shows the last `span` minutes up to the newest point
// (before any point, up to the time of day), with a few pixels of room on the right, kept within
// the day. Dragging pans and the wheel zooms the time axis; either pauses the following, and a
// double click or the Home key resumes it. A small mark in the corner says which mode it is in.
class ChannelChart : public QWidget {
    Q_OBJECT
public:
    // How the mouse zooms: the wheel alone (time axis), or also by dragging a rectangle with
    // Shift held (both axes). A plain drag pans the time axis. A double click returns to the
    // followed view and the channel's range.
    enum class Zoom { Wheel, WheelAndRectangle };

    // The day's reach of the time axis, in minutes.
    static constexpr double kDayMinutes = 1440;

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

    double bottomMinimum() const;
    double bottomMaximum() const;
    // How many minutes the followed view shows.
    double span() const { return span_; }
    void setSpan(double minutes);
    // Where the time of day comes from while the chart holds no point (minutes since midnight);
    // without one the empty view starts at midnight.
    void setTimeOfDaySource(std::function<double()> minutesNow);

    void setZoom(Zoom zoom);
    Zoom zoom() const { return zoom_; }
    // Back from panning or zooming to the followed view and the channel's range.
    void follow();
    bool isFollowing() const { return following_; }
    // The mark in the chart's corner: "following" or "paused".
    QString modeMark() const;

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
    // Moves the time axis to end at the newest point (or the time of day) when following.
    void applyFollowedView();
    // A range change that did not come from following: the user panned or zoomed.
    void onBottomRangeChanged(const QCPRange& range);
    void setFollowing(bool following);
    void onMousePress(const QEvent* event);

    QCustomPlot* plot_;
    QCPGraph* series_;
    QCPTextElement* title_;
    QTimer replotTimer_;
    double leftMin_ = 0;
    double leftMax_ = 100;
    double span_ = 60;
    std::optional<double> newestX_; // X of the point added last (the newest sample, wherever it sorts)
    std::function<double()> minutesNow_;
    QTimer emptyFollowTimer_; // moves an empty followed view along with the clock
    QCPItemText* mark_;
    bool following_ = true;
    bool settingBottom_ = false; // the chart itself moves the time axis
    Zoom zoom_ = Zoom::WheelAndRectangle;
    bool stale_ = false; // changed while off screen: replot when shown
};

} // namespace vora
