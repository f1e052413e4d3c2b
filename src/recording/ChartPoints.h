#pragma once

#include <QObject>

#include <array>
#include <vector>

namespace vora {

// The points recorded for the nine channel charts: X the time of day in minutes, Y the value the
// read-out showed. Recording adds them and the daily clear empties them; a chart shows them by
// following the signals.
class ChartPoints : public QObject {
    Q_OBJECT
public:
    static constexpr int kChannels = 9;

    struct Point {
        double x = 0;
        double y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };

    explicit ChartPoints(QObject* parent = nullptr);

    // Channel N, 1 to 9; points in the order they were added.
    const std::vector<Point>& points(int channel) const { return points_[channel - 1]; }

    void add(int channel, double x, double y);
    // Empties every channel.
    void clear();

signals:
    void pointAdded(int channel, double x, double y);
    void cleared();

private:
    std::array<std::vector<Point>, kChannels> points_;
};

} // namespace vora
