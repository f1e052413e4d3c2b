/*
 * Answers the service's history calls from the history file through one reader. A stored sample
 * becomes a point with count 1 and its value as min, max and mean; minute and hour summaries keep
 * their own figures. Label, energy and event calls go to the reader as they are.
 */
#include "service/HistoryFileSource.h"

namespace vora {

std::vector<HistoryPoint> HistoryFileSource::points(int channel, qint64 from, qint64 to,
                                                    HistoryQuery::Source source) {
    std::vector<HistoryPoint> out;
    if (source == HistoryQuery::Source::Samples) {
        const auto samples = reader_.samples(channel, from, to);
        out.reserve(samples.size());
        for (const StoredSample& s : samples)
            out.push_back({s.second, 1, s.value, s.value, s.value});
        return out;
    }
    // Any source other than Samples or Minutes reads the hour summaries.
    const auto summaries = source == HistoryQuery::Source::Minutes ? reader_.minutes(channel, from, to)
                                                                   : reader_.hours(channel, from, to);
    out.reserve(summaries.size());
    for (const SummaryPoint& p : summaries)
        out.push_back({p.second, p.count, p.min, p.max, p.mean});
    return out;
}

// Of the labels found in the range the last one is taken; with none, the name and the unit are
// both empty.
std::pair<QString, QString> HistoryFileSource::label(int channel, qint64 from, qint64 to) {
    const auto labels = reader_.labels(channel, from, to);
    if (labels.empty())
        return {};
    return {labels.back().name, labels.back().unitName};
}

} // namespace vora
