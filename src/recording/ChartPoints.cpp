#include "recording/ChartPoints.h"

namespace vora {

ChartPoints::ChartPoints(QObject* parent)
    : QObject(parent) {}

void ChartPoints::add(int channel, double x, double y) {
    if (channel < 1 || channel > kChannels)
        return;
    points_[channel - 1].push_back({x, y});
    emit pointAdded(channel, x, y);
}

void ChartPoints::clear() {
    for (auto& p : points_) {
        p.clear();
        p.shrink_to_fit();
    }
    emit cleared();
}

} // namespace vora
