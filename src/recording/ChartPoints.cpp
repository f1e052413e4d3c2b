/*
 * Keeps recorded chart points per channel in nine deques, and signals each addition and each clear
 * so that charts showing them can follow.
 */
#include "recording/ChartPoints.h"

namespace vora {

ChartPoints::ChartPoints(QObject* parent)
    : QObject(parent) {}

void ChartPoints::add(int channel, double x, double y) {
    // Channels outside 1 to 9 are dropped without a signal.
    if (channel < 1 || channel > kChannels)
        return;
    points_[channel - 1].push_back({static_cast<float>(x), static_cast<float>(y)});
    emit pointAdded(channel, x, y);
}

std::vector<ChartPoints::Point> ChartPoints::points(int channel) const {
    const auto& held = points_[channel - 1];
    return {held.begin(), held.end()};
}

void ChartPoints::clear() {
    for (auto& p : points_) {
        p.clear();
        p.shrink_to_fit();
    }
    emit cleared();
}

} // namespace vora
