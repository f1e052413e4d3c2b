/*
 * Reads history views on a worker thread of their own. request() and requestEnergy() only store
 * the newest request under mutex_ and wake the worker. run() takes a waiting energy request first
 * and then the waiting view request, reads it with load() outside the lock, and posts the result
 * back as a queued signal. Views whose visible period ended before their read began go into a
 * small cache, newest first, that answers repeated requests at once; forget() raises generation_,
 * so a read that began before it is not cached. The source is made and used on the worker thread.
 */
#include "history/HistoryViewLoader.h"

#include "history/HistoryReader.h"
#include "history/HistoryViewSource.h"

#include <QDateTime>
#include <QStringList>

namespace vora {

namespace {

// A channel's names or units over a period: the ones it had, in order, without repeats.
QString joined(const std::vector<ChannelLabel>& labels, QString ChannelLabel::*field) {
    // Order of first appearance is kept and empty values are skipped: names A, B, A give "A / B".
    QStringList parts;
    for (const ChannelLabel& l : labels)
        if (!(l.*field).isEmpty() && !parts.contains(l.*field))
            parts << l.*field;
    return parts.join(QStringLiteral(" / "));
}

} // namespace

namespace {
// The history file with the reader it reads through.
class OwnFileSource : public FileViewSource {
public:
    explicit OwnFileSource(const QString& path)
        : FileViewSource(reader_)
        , reader_(path) {}

private:
    HistoryReader reader_;
};
} // namespace

// path is captured by value, so the file is opened later, when run() makes the source on the
// worker thread.
HistoryViewLoader::HistoryViewLoader(QString path, std::function<qint64()> nowSecond, QObject* parent)
    : HistoryViewLoader([path] { return std::make_unique<OwnFileSource>(path); }, std::move(nowSecond),
                        parent) {}

HistoryViewLoader::HistoryViewLoader(SourceMaker makeSource, std::function<qint64()> nowSecond,
                                     QObject* parent)
    : QObject(parent)
    , makeSource_(std::move(makeSource))
    , nowSecond_(std::move(nowSecond)) {
    if (!nowSecond_)
        nowSecond_ = [] { return QDateTime::currentSecsSinceEpoch(); };
    // Started last, so every member run() touches is already set.
    worker_ = std::thread([this] { run(); });
}

// stopping_ is set under the lock so the worker's wait predicate sees it; run() checks it only
// between reads, so join waits for a read in progress to end.
HistoryViewLoader::~HistoryViewLoader() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

// The caller holds mutex_; the search is linear over at most kCachedViews entries.
std::shared_ptr<const HistoryView> HistoryViewLoader::cached(const HistoryViewRequest& request) const {
    for (const auto& view : cache_)
        if (view->request == request)
            return view;
    return nullptr;
}

// A cached answer also drops any waiting request, since this newer one is answered now; a request
// equal to the one being read is not queued again.
void HistoryViewLoader::request(const HistoryViewRequest& request) {
    std::shared_ptr<const HistoryView> ready;
    {
        std::lock_guard lock(mutex_);
        ready = cached(request);
        if (ready) {
            pending_.reset();
        } else if (inFlight_ == request) {
            pending_.reset(); // already being read
        } else {
            pending_ = request;
        }
    }
    if (ready) {
        // Queued, so even a cached view reaches loaded from the event loop after request()
        // returns, just as a worker result does.
        QMetaObject::invokeMethod(
            this, [this, ready] { emit loaded(ready); }, Qt::QueuedConnection);
        return;
    }
    wake_.notify_all();
}

void HistoryViewLoader::requestEnergy(const EnergyBarsRequest& request, const QTimeZone& zone) {
    {
        std::lock_guard lock(mutex_);
        pendingEnergy_ = std::pair{request, zone};
    }
    wake_.notify_all();
}

// The raised generation keeps a view read before this call out of the cache when its read ends.
void HistoryViewLoader::forget() {
    std::lock_guard lock(mutex_);
    ++generation_;
    cache_.clear();
    // A view being read may miss the new samples: it is read again when asked again.
    if (inFlight_ && !pending_)
        pending_ = inFlight_;
}

// The source lives on this thread for the loader's whole life, so its readers and network objects
// are used from one thread only.
void HistoryViewLoader::run() {
    const std::unique_ptr<HistoryViewSource> source = makeSource_();
    for (;;) {
        HistoryViewRequest request;
        quint64 generation = 0;
        std::optional<std::pair<EnergyBarsRequest, QTimeZone>> energy;
        {
            std::unique_lock lock(mutex_);
            // Clearing inFlight_ before waiting means request() no longer treats a finished read
            // as in progress.
            inFlight_.reset();
            wake_.wait(lock, [this] { return stopping_ || pending_ || pendingEnergy_; });
            if (stopping_)
                return;
            // Energy goes first; a waiting view request stays in pending_ and is read on a later
            // turn of the loop.
            energy.swap(pendingEnergy_);
        }
        if (energy) {
            auto view =
                std::make_shared<const EnergyView>(loadEnergy(*source, energy->first, energy->second));
            QMetaObject::invokeMethod(
                this, [this, view] { emit energyLoaded(view); }, Qt::QueuedConnection);
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            // pending_ may have been cleared between the two locks by a request() that found its
            // view in the cache.
            if (!pending_)
                continue;
            request = *pending_;
            pending_.reset();
            inFlight_ = request;
            generation = generation_;
        }
        // Taken before the read: with visible.to at 1000 and startedAt at 1200 the view is cached;
        // with visible.to at 1300 it is not, because samples may still arrive for that time.
        const qint64 startedAt = nowSecond_();
        auto view = std::make_shared<const HistoryView>(load(*source, request));
        {
            std::lock_guard lock(mutex_);
            // Only a view wholly in the past stays as it is.
            if (generation == generation_ && request.visible.to <= startedAt && view->error.isEmpty()) {
                cache_.push_front(view);
                // Newest at the front; past kCachedViews the oldest view is dropped.
                if (cache_.size() > kCachedViews)
                    cache_.pop_back();
            }
        }
        QMetaObject::invokeMethod(
            this, [this, view] { emit loaded(view); }, Qt::QueuedConnection);
    }
}

HistoryView HistoryViewLoader::load(HistoryReader& reader, const HistoryViewRequest& request) {
    FileViewSource source(reader);
    return load(source, request);
}

HistoryView HistoryViewLoader::load(HistoryViewSource& source, const HistoryViewRequest& request) {
    HistoryView view;
    view.request = request;
    const HistoryPeriod& visible = request.visible;
    // The level follows the visible length only, not the chosen period.
    view.level = levelFor(visible.length());
    try {
        source.startView();
        for (int ch = 1; ch <= kHistoryChannels; ++ch) {
            // Labels come from the whole chosen period, so names are filled for every channel,
            // ticked or not.
            std::vector<ChannelLabel> labels = source.labels(ch, request.period.from, request.period.to);
            view.names[ch - 1] = joined(labels, &ChannelLabel::name);
            if (!request.channels[ch - 1])
                continue;
            // The step the source returns becomes chartSeries' gapAfter, so a wider step from a
            // source also widens what counts as a gap.
            auto [points, step] = source.points(ch, view.level, visible.from, visible.to);
            if (points.empty())
                continue;
            ChannelPlot plot;
            plot.channel = ch;
            // A channel that never had a name is shown by its number.
            plot.name =
                view.names[ch - 1].isEmpty() ? QStringLiteral("Channel %1").arg(ch) : view.names[ch - 1];
            plot.unit = joined(labels, &ChannelLabel::unitName);
            plot.labels = std::move(labels);
            // Every second, minute or hour holds a sample or summary while the link is up: a
            // missing one is a gap.
            plot.series = chartSeries(points, visible, request.columns, step);
            view.plots.push_back(std::move(plot));
        }
        // One more than shown tells that there are more.
        view.events = source.events(request.period.from * 1000, request.period.to * 1000, kShownEvents + 1);
        view.moreEvents = view.events.size() > kShownEvents;
        if (view.moreEvents)
            view.events.resize(kShownEvents);
    } catch (const HistoryDbError& e) {
        // The writer may not have created the file yet; the next request tries again.
        view.error = e.message();
        view.plots.clear();
    } catch (const ServiceHistoryError& e) {
        view.error = QString::fromStdString(e.what());
        view.plots.clear();
    }
    return view;
}

// Counters are read before bars; a failure in either leaves its message in bars.error and returns
// what was read so far.
EnergyView HistoryViewLoader::loadEnergy(HistoryViewSource& source, const EnergyBarsRequest& request,
                                         const QTimeZone& zone) {
    EnergyView view;
    view.bars.request = request;
    try {
        view.counters = source.energyCounters();
        view.bars = source.energyBars(request, zone);
    } catch (const HistoryDbError& e) {
        view.bars.error = e.message();
    } catch (const ServiceHistoryError& e) {
        view.bars.error = QString::fromStdString(e.what());
    }
    return view;
}

} // namespace vora
