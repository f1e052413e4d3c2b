#pragma once

#include "channels/ChannelCount.h"
#include "channels/SecondSamples.h"
#include "platform/LocalEpoch.h"

#include <QObject>

class QTimer;

namespace vora {

// Thins the frames the channel model takes to one per second: holds the latest frame of each
// enabled channel and hands the second on once it is over, which it learns from a frame of
// another second or from a timer shortly after the second ends, judged by the program's clock.
// A frame of the next second never goes into the second being handed on. The history, the
// publisher and everything else that wants per-second values follow `secondCompleted`.
class SecondSampleStage : public QObject {
    Q_OBJECT
public:
    // Follows the model: its frames (timed by the program's clock) and its readings going blank
    // (the connection closed: the held second is handed on at once).
    explicit SecondSampleStage(const ChannelModel& model, QObject* parent = nullptr);
    // Fed by `offer` alone.
    explicit SecondSampleStage(QObject* parent = nullptr);
    ~SecondSampleStage() override;

    // One frame at `time`: the enabled channels' samples and which channels are enabled.
    void offer(const QDateTime& time, const std::array<std::optional<SecondSample>, kChannelCount>& samples,
               ChannelSet enabled);
    // Hands the held second on now, if there is one (at shutdown).
    void flush();
    bool holding() const { return held_.has_value(); }

    // Past the end of a second, how long the timer waits before handing it on.
    static constexpr int kGraceMs = 20;

signals:
    void secondCompleted(const vora::SecondSamples& samples);

private:
    void frameApplied(ChannelSet channels);
    void timerFired();
    void armTimer(qint64 nowMs);

    const ChannelModel* model_ = nullptr;
    QTimer* timer_;
    std::optional<SecondSamples> held_;
    LocalEpoch epoch_; // the clock's readings as times since the epoch
};

} // namespace vora
