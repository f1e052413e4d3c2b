#pragma once

#include "history/HistoryReader.h"
#include "service/HistoryQuery.h"

namespace vora {

// /api/history's points from the history file, read on a connection of its own.
class HistoryFileSource : public HistorySource {
public:
    explicit HistoryFileSource(const QString& path)
        : reader_(path) {}
    std::vector<HistoryPoint> points(int channel, qint64 from, qint64 to,
                                     HistoryQuery::Source source) override;
    std::pair<QString, QString> label(int channel, qint64 from, qint64 to) override;

private:
    HistoryReader reader_;
};

} // namespace vora
