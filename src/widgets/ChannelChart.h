#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCustomPlot;
class QCPGraph;
class QCPItemLine;
class QCPItemText;
class QCPLayer;
class QCPRange;
class QCPTextElement;

namespace vora {

// One channel's line chart: a title, a bottom axis "Time of day" (minutes since midnight, ticks
// labelled hh:mm), a left axis 0..100 "Voltage" with fixed ranges, white grid on silver, one red
// line series with square markers. Inverted left-axis limits are refused. Repaints are coalesced
// so that adding points stays cheap, and a chart not on screen (another tab shown, the window
// minimised) is not replotted until it is shown again.
//
// What is drawn again is only what changed. The points are decimated to the pixel columns of
// the plot (the first, lowest, highest and last point of each column), which draws the same line
// and markers as all of them: a whole day costs a few thousand points instead of 86,400. The
// finished columns sit on a layer of their own, the newest few columns (where new points land)
// on a layer above it: a new point redraws that small layer alone, every few columns the series'
// layer, and the axes, grid and title are drawn again only when they change.
//
// The bottom axis follows the clock: it shows the last `span` minutes up to the newest point
// (before any point, up to the time of day), with a few pixels of room on the right, kept within
// the day. Dragging pans and the wheel zooms the time axis; either pauses the following, and a
// double click or the Home key resumes it. A small mark in the corner says which mode it is in.
// While following, the axis moves on in steps of a little room ahead of the newest point rather
// than with every point, so most points leave the axes as they are.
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
    // The points the series is drawn from (the decimated ones), in order.
    std::vector<std::pair<double, double>> drawnPoints() const;
    int drawnPointCount() const;

signals:
    // The chart was drawn again: the whole plot, or only its series.
    void drawn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Something besides the series changed (axes, titles, the mark): the next replot is whole.
    void scheduleReplot();
    // Only the series changed: the next replot may redraw its layer alone.
    void scheduleSeriesReplot();
    void replotIfOnScreen();
    // Where the newest layer's points and joint are drawn, in the plot's pixels.
    QRect newestArea() const;
    // Draws the newest layer again and has only the part of the plot it covers (now and before)
    // painted; false when the plot must be replotted as a layer replot does.
    bool redrawNewestArea();
    // Draws the series' layer again into its buffer without having the plot painted; false when
    // the plot must be replotted as a layer replot does.
    bool redrawSeriesBuffer();
    // The series' points again from all points, for the current columns.
    void decimateAll();
    // Adds the point at index i of all_ (the newest, appended) to the decimated series.
    void decimateAppended(std::size_t i);
    // The gathered and the newest column's points and the joint to the series.
    void showNewestColumn();
    // The gathered columns join the series.
    void joinGathered();
    // What the pixel columns of the decimation depend on: the time axis's range and the axis
    // rectangle's place.
    struct Columns {
        double lower = 0, upper = 0;
        int left = 0, width = 0;
        friend bool operator==(const Columns&, const Columns&) = default;
    };
    Columns columns() const;
    long long columnOf(double x) const;
    void decimateIfColumnsMoved();
    // Whether a line from X `from` to X `to` (from <= to) shows within the bottom axis's span.
    bool isWithinShownSpan(double from, double to) const;
    // Off screen (hidden, or its window not exposed) a replot waits until the chart shows (its
    // Show or Paint event): marks it stale and returns true.
    bool putOffWhileHidden();
    void applyLeftRange(double minimum, double maximum);
    // Moves the time axis to end at the newest point (or the time of day) when following.
    void applyFollowedView();
    // A range change that did not come from following: the user panned or zoomed.
    void onBottomRangeChanged(const QCPRange& range);
    void setFollowing(bool following);
    void onMousePress(const QEvent* event);

    QCustomPlot* plot_;
    QCPGraph* series_;
    QCPLayer* seriesLayer_;
    QCPGraph* newest_;      // the newest column's points, drawn as the series is
    QCPItemLine* joint_;    // the line from the series' last point to the newest column's first
    QCPLayer* newestLayer_; // holds newest_ and joint_
    QRect newestShownArea_; // where the newest layer was last drawn
    // How the series' layer changed since the last replot: gathered columns joined it at its end
    // (drawn before on the newest layer, so on screen only where that layer was), or it was
    // decimated anew (everywhere).
    enum class SeriesChange { None, Joined, Redone };
    SeriesChange seriesChange_ = SeriesChange::None;
    // Every point, in order; the series holds the decimated ones.
    struct Point {
        double x;
        double y;
    };
    std::vector<Point> all_;
    // The newest column of the decimation: indexes into all_ of its first, lowest, highest and
    // last point.
    struct Column {
        long long index = 0;
        std::size_t first = 0, low = 0, high = 0, last = 0;
        // The indexes to draw, in the order the points were added.
        std::vector<std::size_t> points() const;
    };
    std::optional<Column> tail_;
    // Finished columns' points (indexes into all_) not yet in the series, drawn with the newest.
    std::vector<std::size_t> gathered_;
    std::size_t gatheredColumns_ = 0;
    Columns decimatedFor_;        // the columns the series was decimated for
    bool decimationStale_ = true; // the series is decimated again before it is next drawn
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
    bool stale_ = false;      // changed while off screen: replot when shown
    bool wholeReplot_ = true; // more than the series changed since the last replot
};

} // namespace vora
