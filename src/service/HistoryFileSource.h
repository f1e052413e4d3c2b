#pragma once

#include "history/HistoryReader.h"
#include "service/HistoryQuery.h"

namespace vora {

// The HTTP answers' history: points, energy and events from the history file, read on a
// connection of its own.
class HistoryFileSource : public HistorySource {
public:
    explicit HistoryFileSource(const QString& path)
        : reader_(path) {}
    std::vector<HistoryPoint> points(int channel, qint64 from, qint64 to,
                                     HistoryQuery::Source source) override;
    std::pair<QString, QString> label(int channel, qint64 from, qint64 to) override;
    std::vector<EnergyCounterId> energyCounters() override { return reader_.energyCounters(); }
    EnergyBars energyBars(const EnergyBarsRequest& request, const QTimeZone& zone) override {
        return reader_.energyBars(request, zone);
    }
    std::vector<HistoryEvent> events(qint64 fromMs, qint64 toMs, qint64 limit) override {
        return reader_.events(fromMs, toMs, limit);
    }

private:
    HistoryReader reader_;
};

} // namespace vora
