#pragma once

#include "history/HistoryEnergy.h"
#include "history/HistoryEvent.h"
#include "history/HistoryTypes.h"

#include <QDateTime>
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vora {

struct AlarmEvent;
class HistoryWriter;

// Takes decoded frames on the GUI thread and has a writer thread of its own store them.
// The GUI thread only puts values into a queue under a short lock: it never waits on the disk.
// The queue keeps one entry per second (a later frame of the same second replaces the earlier
// one) and holds at most kQueueCapacity seconds; each new second wakes the writer, which commits
// it at once and otherwise sleeps.
// When the file cannot be written, `problem` is emitted once, the writer retries every second
// and the queue fills up to its bound; beyond it the oldest seconds give way and are counted.
class HistoryRecorder : public QObject {
    Q_OBJECT
public:
    // One hour of seconds; a full queue holds about 1.3 MB besides the channel names it shares.
    static constexpr int kQueueCapacity = 3600;

    struct Options {
        QString path;                                  // the history file
        std::chrono::milliseconds retryInterval{1000}; // after a failed write
        // How long a commit may wait for the disk: a crash of the program loses nothing
        // committed, a power cut at most this much.
        std::chrono::milliseconds logSyncInterval = kHistoryLogSyncInterval;
        std::function<qint64()> nowSecond; // UTC seconds, for pruning; system clock if empty
        int queueCapacity = kQueueCapacity;
    };

    explicit HistoryRecorder(Options options, QObject* parent = nullptr);
    ~HistoryRecorder() override;

    // A decoded frame: its time, the local UTC offset then, and the enabled channels' samples.
    void onFrame(const QDateTime& frameTimeUtc, int utcOffsetSeconds, const FrameSamples& samples);
    void onFrame(qint64 frameMsUtc, int utcOffsetSeconds, const FrameSamples& samples);
    // The link went up or down; going down writes the pending seconds at once.
    void onLinkState(bool connected);

    // Energy increments counted since the last call (each second): written with the same commit
    // as that second's samples, so a crash loses at most about a second of them. Parts of one
    // minute add up.
    void recordEnergy(const std::vector<EnergyIncrement>& increments);
    // Events kept beside the samples, written with the next commit.
    void recordAlarm(const AlarmEvent& event);
    void recordRelayCommand(int relay, bool on, const QString& source, const QDateTime& time);
    void recordEnergyGap(const EnergyGap& gap);
    void recordEvent(const HistoryEvent& event);

    // Counts the stored samples of [from, to) again on the writer thread and replaces the
    // stored increments there (see the free function of the same name). The task tells the
    // progress and holds the result; the GUI thread polls it and never blocks on it.
    std::shared_ptr<EnergyRecountTask> recountEnergyFromHistory(const QDateTime& from, const QDateTime& to,
                                                                const EnergySettings& settings,
                                                                const ChannelUnitNames& units,
                                                                const QTimeZone& zone);

    // Imported samples of one channel, written by the writer thread (existing samples win).
    void importSamples(int channel, std::vector<StoredSample> samples, ChannelLabel label);
    // Keep the last `days` days (0: everything); pruning runs now and then once a day.
    void setRetentionDays(int days);
    int retentionDays() const { return retentionDays_.load(); }

    // Asks the writer to commit now and waits until everything handed over so far is written or
    // has failed. For shutdown and tests only.
    bool flush(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    QString path() const { return options_.path; }
    // Seconds dropped because the queue was full while the file could not be written.
    qint64 droppedSeconds() const { return dropped_.load(); }
    qint64 queuedSeconds() const;
    bool failing() const { return failing_.load(); }
    // The current problem and the set-aside notice, for a window opened after they were signalled.
    QString problemText() const { return problemText_; }
    QString setAsideText() const { return setAsideText_; }

signals:
    // The file cannot be written (once per failure, until a write succeeds again).
    void problem(const QString& message);
    // Writing works again after a problem.
    void recovered();
    // A damaged file was set aside at start and a new one started.
    void fileSetAside(const QString& message);
    // Samples of an import were written: how many were new.
    void imported(int channel, int added);

private:
    struct Job {
        std::function<void(HistoryWriter&)> run;
    };
    void workerLoop();
    bool ensureOpen(HistoryWriter& writer);
    bool commitPending(HistoryWriter& writer);
    bool drainInto(HistoryWriter& writer);
    void pruneIfDue(HistoryWriter& writer);
    void reportProblem(const QString& message);
    void post(std::function<void(HistoryWriter&)> job);

    Options options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable flushed_;
    std::deque<HistoryFrame> queue_;
    std::deque<Job> jobs_;
    std::vector<EnergyIncrement> energy_;
    std::vector<HistoryEvent> events_;
    bool stopping_ = false;
    bool flushRequested_ = false;
    quint64 flushGeneration_ = 0;
    quint64 flushDone_ = 0;
    std::atomic<qint64> dropped_{0};
    std::atomic<bool> failing_{false};
    std::atomic<int> retentionDays_{0};
    qint64 lastPrune_ = 0;                               // writer thread only
    std::vector<std::pair<int, int>> importsToAnnounce_; // writer thread only: channel, samples added
    QString problemText_;                                // GUI thread only
    QString setAsideText_;                               // GUI thread only
    std::thread worker_;
};

} // namespace vora
