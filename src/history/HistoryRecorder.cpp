/*
 * Gathers samples, energy, events and jobs from the caller's thread into queues guarded by one
 * mutex, and writes them on a worker thread that owns the HistoryWriter. onFrame merges frames of
 * the same second and bounds the queue by dropping the oldest; post adds jobs that run on the
 * worker with the writer. Each worker round waits, opens the file, retries a pending commit,
 * drains and commits, then prunes. A failure is reported once through problem and cleared by
 * recovered, both emitted on the object's thread through queued calls, and flush lets a caller
 * wait for a finished round.
 */
#include "history/HistoryRecorder.h"

#include "history/HistoryWriter.h"

#include "channels/AlarmEvaluator.h"

#include <QMetaObject>

namespace vora {

namespace {
constexpr qint64 kPruneEvery = 86400;
}

HistoryRecorder::HistoryRecorder(Options options, QObject* parent)
    : QObject(parent)
    , options_(std::move(options)) {
    // The clock can be supplied in the options; otherwise the wall clock is used.
    if (!options_.nowSecond)
        options_.nowSecond = [] { return QDateTime::currentSecsSinceEpoch(); };
    // A capacity of at least 1 makes sure that dropping the oldest frame in onFrame always leaves
    // room for the new one.
    if (options_.queueCapacity < 1)
        options_.queueCapacity = 1;
    // Started last, because the worker reads options_ as soon as it runs.
    worker_ = std::thread([this] { workerLoop(); });
}

HistoryRecorder::~HistoryRecorder() {
    {
        // stopping_ is set under the mutex so the worker's wait predicate cannot miss it; the
        // worker still runs one final round, draining and committing, before it exits and join
        // returns.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void HistoryRecorder::onFrame(const QDateTime& frameTimeUtc, int utcOffsetSeconds,
                              const FrameSamples& samples) {
    if (frameTimeUtc.isValid())
        onFrame(frameTimeUtc.toMSecsSinceEpoch(), utcOffsetSeconds, samples);
}

void HistoryRecorder::onFrame(qint64 frameMsUtc, int utcOffsetSeconds, const FrameSamples& samples) {
    // floorDiv rounds down, so a time of -1 ms falls in second -1, not in second 0.
    const qint64 second = floorDiv(frameMsUtc, 1000);
    {
        std::lock_guard lock(mutex_);
        // The last frame of a second wins, channel by channel: a channel missing from the later
        // frame keeps its value from the earlier one.
        if (!queue_.empty() && queue_.back().second == second) {
            HistoryFrame& back = queue_.back();
            back.utcOffset = utcOffsetSeconds;
            for (int i = 0; i < kHistoryChannels; ++i)
                if (samples[i])
                    back.samples[i] = samples[i];
            return;
        }
        // With a capacity of 3 and seconds 10, 11 and 12 queued, a frame for second 13 drops 10
        // and counts it in dropped_.
        if (static_cast<int>(queue_.size()) >= options_.queueCapacity) {
            queue_.pop_front();
            dropped_.fetch_add(1);
        }
        queue_.push_back(HistoryFrame{second, utcOffsetSeconds, samples});
    }
    // The writer sleeps until there is something to write: one wake-up per new second.
    wake_.notify_one();
}

void HistoryRecorder::onLinkState(bool connected) {
    // The time is taken when the change is reported, not when the writer records it.
    const qint64 at = QDateTime::currentMSecsSinceEpoch();
    post([at, connected](HistoryWriter& w) { w.addLinkEvent(at, connected); });
    if (!connected) {
        std::lock_guard lock(mutex_);
        // Losing the link makes the next round commit at once instead of waiting for further data.
        flushRequested_ = true;
    }
    wake_.notify_all();
}

void HistoryRecorder::recordEnergy(const std::vector<EnergyIncrement>& increments) {
    if (increments.empty())
        return;
    std::lock_guard lock(mutex_);
    energy_.insert(energy_.end(), increments.begin(), increments.end());
}

void HistoryRecorder::recordEvent(const HistoryEvent& event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
}

void HistoryRecorder::recordAlarm(const AlarmEvent& event) {
    recordEvent(historyEventOf(event));
}

void HistoryRecorder::recordRelayCommand(int relay, bool on, const QString& source, const QDateTime& time) {
    recordEvent(relayCommandEvent(relay, on, source, time));
}

void HistoryRecorder::recordEnergyGap(const EnergyGap& gap) {
    recordEvent(energyGapEvent(gap));
}

std::shared_ptr<EnergyRecountTask> HistoryRecorder::recountEnergyFromHistory(const QDateTime& from,
                                                                             const QDateTime& to,
                                                                             const EnergySettings& settings,
                                                                             const ChannelUnitNames& units,
                                                                             const QTimeZone& zone) {
    auto task = std::make_shared<EnergyRecountTask>();
    // The job on the worker fulfils the promise; the caller watches task->result, and every
    // progress report stores done and total and stops the recount once cancel is set.
    auto promise = std::make_shared<std::promise<EnergyRecount>>();
    task->result = promise->get_future();
    post([task, promise, from, to, settings, units, zone](HistoryWriter& w) {
        EnergyRecount r;
        try {
            r = vora::recountEnergyFromHistory(w, from, to, settings, units, zone,
                                               [&task](qint64 done, qint64 total) {
                                                   task->done = done;
                                                   task->total = total;
                                                   return !task->cancel.load();
                                               });
        } catch (const HistoryDbError& e) {
            // Nothing was replaced (one transaction); the samples merged before stay pending.
            r.error = e.message();
        }
        promise->set_value(std::move(r));
    });
    wake_.notify_all();
    return task;
}

void HistoryRecorder::importSamples(int channel, std::vector<StoredSample> samples, ChannelLabel label) {
    if (channel < 1 || channel > kHistoryChannels)
        return;
    // importsToAnnounce_ is only used on the worker thread, in this job and in commitPending.
    post([this, channel, samples = std::move(samples), label = std::move(label)](HistoryWriter& w) {
        // Announced once the samples are committed.
        importsToAnnounce_.emplace_back(channel, w.addImported(channel, samples, label));
    });
    wake_.notify_all();
}

void HistoryRecorder::setRetentionDays(int days) {
    // Negative days become 0, which pruneIfDue treats as no pruning. The job stores the value in
    // the file and resets lastPrune_ so that pruning runs now instead of up to a day later.
    days = std::max(0, days);
    retentionDays_ = days;
    post([this, days](HistoryWriter& w) {
        w.setSetting(QStringLiteral("retention_days"), days);
        lastPrune_ = 0;
        pruneIfDue(w);
    });
    wake_.notify_all();
}

void HistoryRecorder::post(std::function<void(HistoryWriter&)> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(Job{std::move(job)});
    // Every job also requests a flush, which satisfies the worker's wait predicates even with no
    // frames queued; callers notify afterwards.
    flushRequested_ = true;
}

qint64 HistoryRecorder::queuedSeconds() const {
    std::lock_guard lock(mutex_);
    return static_cast<qint64>(queue_.size());
}

bool HistoryRecorder::flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Each call takes a new generation. The worker reads flushGeneration_ when it wakes, so
    // flushDone_ reaching this value means a whole round started after the request. The result is
    // false on timeout or while writing is failing.
    const quint64 generation = ++flushGeneration_;
    flushRequested_ = true;
    wake_.notify_all();
    return flushed_.wait_for(lock, timeout, [&] { return flushDone_ >= generation; }) && !failing_.load();
}

void HistoryRecorder::reportProblem(const QString& message) {
    // exchange lets only the first failure of a run report; later ones stay silent until
    // commitPending clears the flag.
    if (failing_.exchange(true))
        return;
    const QString text = QStringLiteral("The measurement history cannot be written (%1). Up to %2 seconds of "
                                        "samples are kept in memory while writing is retried every second.")
                             .arg(message)
                             .arg(options_.queueCapacity);
    // Runs on the worker, so the state change and the signal are passed to the object's own
    // thread.
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            problemText_ = text;
            emit problem(text);
        },
        Qt::QueuedConnection);
}

bool HistoryRecorder::ensureOpen(HistoryWriter& writer) {
    if (writer.isOpen())
        return true;
    try {
        QString setAside;
        writer.open(&setAside);
        if (!setAside.isEmpty()) {
            const QString text =
                QStringLiteral("The measurement history file was damaged. It was set aside as "
                               "%1 and a new history was started.")
                    .arg(setAside);
            QMetaObject::invokeMethod(
                this,
                [this, text] {
                    setAsideText_ = text;
                    emit fileSetAside(text);
                },
                Qt::QueuedConnection);
        }
        // The retention stored in the file wins; the value in memory only serves as the default
        // when none is stored.
        retentionDays_ = static_cast<int>(writer.setting(QStringLiteral("retention_days"), retentionDays_));
        return true;
    } catch (const HistoryDbError& e) {
        reportProblem(e.message());
        return false;
    }
}

bool HistoryRecorder::commitPending(HistoryWriter& writer) {
    try {
        writer.commit();
        writer.syncLogIfDue();
        // Announced only after a successful commit, so the imported signal follows data already
        // written.
        for (const auto& [channel, added] : importsToAnnounce_)
            QMetaObject::invokeMethod(
                this, [this, channel = channel, added = added] { emit imported(channel, added); },
                Qt::QueuedConnection);
        importsToAnnounce_.clear();
    } catch (const HistoryDbError& e) {
        reportProblem(e.message());
        if (e.damaged())
            writer.db().close(); // reopened (and set aside) on the next attempt
        return false;
    }
    // recovered is emitted only on a change from failing to working.
    if (failing_.exchange(false))
        QMetaObject::invokeMethod(
            this,
            [this] {
                problemText_.clear();
                emit recovered();
            },
            Qt::QueuedConnection);
    return true;
}

bool HistoryRecorder::drainInto(HistoryWriter& writer) {
    std::deque<HistoryFrame> frames;
    std::deque<Job> jobs;
    std::vector<EnergyIncrement> energy;
    std::vector<HistoryEvent> events;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the shared queues while holding the lock only briefly; the disk work
        // below runs unlocked, so onFrame is never held up by it.
        frames.swap(queue_);
        jobs.swap(jobs_);
        energy.swap(energy_);
        events.swap(events_);
    }
    // Merged into memory only: they cannot fail, and are written by the commit that follows.
    writer.addEnergy(energy);
    for (const HistoryEvent& e : events)
        writer.addEvent(e);
    std::size_t done = 0;
    try {
        for (; done < frames.size(); ++done)
            writer.add(frames[done]);
        while (!jobs.empty()) {
            jobs.front().run(writer);
            jobs.pop_front();
        }
        return true;
    } catch (const HistoryDbError& e) {
        reportProblem(e.message());
        // What was not merged goes back in front of what arrived meanwhile, within the bound.
        std::lock_guard lock(mutex_);
        // Walks back from the newest to the frame that threw, putting each in front so the order
        // is kept; with 5 frames and done=2, frames 4 and 3 go back, and if the queue is then full
        // the remaining 1 is counted as dropped.
        for (std::size_t i = frames.size(); i > done; --i) {
            if (static_cast<int>(queue_.size()) >= options_.queueCapacity) {
                dropped_.fetch_add(static_cast<qint64>(i - done));
                break;
            }
            queue_.push_front(std::move(frames[i - 1]));
        }
        // Jobs go back in their order; the one that threw was never popped, so it runs again.
        for (auto it = jobs.rbegin(); it != jobs.rend(); ++it)
            jobs_.push_front(std::move(*it));
        return false;
    }
}

void HistoryRecorder::pruneIfDue(HistoryWriter& writer) {
    const int days = retentionDays_.load();
    const qint64 now = options_.nowSecond();
    // The first call prunes at once because lastPrune_ starts at 0; after that at most once per
    // 86400 seconds.
    if (days <= 0 || (lastPrune_ != 0 && now - lastPrune_ < kPruneEvery))
        return;
    writer.prune(days, now);
    lastPrune_ = now;
}

void HistoryRecorder::workerLoop() {
    HistoryWriter writer(options_.path);
    writer.setLogSync(options_.logSyncInterval);
    for (;;) {
        quint64 generation = 0;
        bool stop = false;
        {
            std::unique_lock lock(mutex_);
            const auto handedOver = [this] { return stopping_ || flushRequested_ || !queue_.empty(); };
            // While failing, the predicate ignores the queue, so the worker retries once per
            // retryInterval instead of on every new second.
            if (failing_.load())
                wake_.wait_for(lock, options_.retryInterval, [this] { return stopping_ || flushRequested_; });
            else if (const auto left = writer.untilLogSyncDue())
                // Commits wait for the disk: awake in time to sync them even if nothing follows.
                wake_.wait_for(lock, *left, handedOver);
            else
                // Asleep until a second is handed over: no wake-up while there is nothing to write.
                wake_.wait(lock, handedOver);
            flushRequested_ = false;
            // Read under the same lock as the wake-up: any flush requested after this point is
            // served by the next round.
            generation = flushGeneration_;
            stop = stopping_;
        }
        bool ok = ensureOpen(writer);
        // A failed commit is retried before anything new is taken from the queue.
        if (ok && writer.hasPending())
            ok = commitPending(writer);
        if (ok)
            ok = drainInto(writer) && commitPending(writer);
        if (ok) {
            try {
                pruneIfDue(writer);
            } catch (const HistoryDbError& e) {
                reportProblem(e.message());
            }
        }
        {
            std::lock_guard lock(mutex_);
            // max keeps flushDone_ from ever moving back.
            flushDone_ = std::max(flushDone_, generation);
        }
        flushed_.notify_all();
        // Breaks only after a full round, so data queued before destruction is drained and
        // committed.
        if (stop)
            break;
    }
}

} // namespace vora
