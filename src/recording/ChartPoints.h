#pragma once

#include <QObject>

#include <array>
#include <deque>
#include <vector>

namespace vora {

// The points recorded for the nine channel charts: X the time of day in minutes, Y the value the
// read-out showed (a single-precision value). Recording adds them and the daily clear empties
// them; a chart shows them by following the signals. Held in single precision and in blocks
// without spare room (8 bytes a point), as a chart on screen keeps its own copy for drawing.
class ChartPoints : public QObject {
    Q_OBJECT
public:
    static constexpr int kChannels = 9;

    struct Point {
        float x = 0;
        float y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };

    explicit ChartPoints(QObject* parent = nullptr);

    // Channel N, 1 to 9; points in the order they were added.
    std::vector<Point> points(int channel) const;
    std::size_t count(int channel) const { return points_[channel - 1].size(); }

    void add(int channel, double x, double y);
    // Empties every channel.
    void clear();

signals:
    void pointAdded(int channel, double x, double y);
    void cleared();

private:
    std::array<std::deque<Point>, kChannels> points_;
};

} // namespace vora
