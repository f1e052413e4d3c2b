#pragma once

#include "history/HistoryEnergy.h"
#include "history/HistoryEvent.h"
#include "history/HistoryPeriod.h"
#include "history/HistorySeries.h"

#include <QObject>

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vora {

class HistoryReader;
class HistoryViewSource;

// What the history window asks to see.
struct HistoryViewRequest {
    HistoryPeriod period;                          // the chosen period: the tick boxes name its channels
    HistoryPeriod visible;                         // what the time axis shows
    std::array<bool, kHistoryChannels> channels{}; // the ticked channels
    int columns = 1000;                            // pixel columns of the chart
    bool operator==(const HistoryViewRequest&) const = default;
};

// A view ready to draw: each ticked channel holding samples, reduced to at most a point (a
// mean with its minimum and maximum) per pixel column and a gap wherever samples are missing.
struct HistoryView {
    HistoryViewRequest request;
    HistoryLevel level = HistoryLevel::Samples;
    std::array<QString, kHistoryChannels> names; // each channel's names over the period, joined
    std::vector<ChannelPlot> plots;
    std::vector<HistoryEvent> events; // in the chosen period, oldest first, at most kShownEvents
    bool moreEvents = false;          // the period holds more than those
    QString error;                    // the history could not be read
};

// The Energy view ready to draw: the bars asked for and the counters there are to choose from.
struct EnergyView {
    EnergyBars bars;
    std::vector<EnergyCounterId> counters;
};

// Reads and reduces views of the history on a thread of its own, so the window never waits on
// the disk or on the reduction of a day of samples. The newest request wins: one asked while
// another is read replaces any still waiting. Views wholly in the past are kept (the last few),
// so going back to one draws it at once; forget() drops them when samples were added.
class HistoryViewLoader : public QObject {
    Q_OBJECT
public:
    explicit HistoryViewLoader(QString path, std::function<qint64()> nowSecond = {},
                               QObject* parent = nullptr);
    // Views from another source (a VORA service), made on the loader's thread by `makeSource`.
    using SourceMaker = std::function<std::unique_ptr<HistoryViewSource>()>;
    HistoryViewLoader(SourceMaker makeSource, std::function<qint64()> nowSecond, QObject* parent = nullptr);
    ~HistoryViewLoader() override;

    void request(const HistoryViewRequest& request);
    void forget();
    // Bars of the Energy view, read on the same thread; the newest request wins.
    void requestEnergy(const EnergyBarsRequest& request, const QTimeZone& zone);

    // The work itself, on the calling thread (the loader's, and benchmarks').
    static HistoryView load(HistoryReader& reader, const HistoryViewRequest& request);
    static HistoryView load(HistoryViewSource& source, const HistoryViewRequest& request);
    static EnergyView loadEnergy(HistoryViewSource& source, const EnergyBarsRequest& request,
                                 const QTimeZone& zone);

    static constexpr std::size_t kCachedViews = 16;
    // Events a view lists and marks: a table and markers beyond this would slow the window.
    static constexpr std::size_t kShownEvents = 1000;

signals:
    // On the loader's owner thread.
    void loaded(std::shared_ptr<const HistoryView> view);
    void energyLoaded(std::shared_ptr<const EnergyView> view);

private:
    void run();
    std::shared_ptr<const HistoryView> cached(const HistoryViewRequest& request) const;

    SourceMaker makeSource_;
    std::function<qint64()> nowSecond_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<HistoryViewRequest> pending_;
    std::optional<HistoryViewRequest> inFlight_;
    std::optional<std::pair<EnergyBarsRequest, QTimeZone>> pendingEnergy_;
    quint64 generation_ = 0; // grows with every forget()
    std::deque<std::shared_ptr<const HistoryView>> cache_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace vora
