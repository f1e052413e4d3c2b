#pragma once

#include "channels/EnergyTracker.h"
#include "channels/SecondSampleStage.h"
#include "link/LinkController.h"
#include "platform/LocalEpoch.h"

#include <QList>

#include <QObject>

namespace vora {

class ChannelWatch;
class HistoryRecorder;
class OutputController;

// Hands the history every completed second (the last frame of each enabled channel, with its
// displayed value, unit and name) and tells it when the link goes up or down. Recording can be
// paused (this copy of the program is only a viewer).
class HistoryFeed : public QObject {
    Q_OBJECT
public:
    HistoryFeed(const SecondSampleStage& stage, const LinkController& link, HistoryRecorder& history,
                QObject* parent = nullptr);

    // Also records what the watch counts (energy per minute, gaps) and every alarm rise and
    // clear, and every accepted manual override of the outputs; the watch's counters restart
    // from the history's totals now and whenever recording is switched on.
    void followWatch(ChannelWatch& watch, const OutputController& outputs);

    void setRecording(bool on);
    bool recording() const { return recording_; }

private:
    void secondCompleted(const SecondSamples& second);
    void linkStateChanged(LinkController::State state);
    void restoreCounters();
    void restoreNewCounters();

    HistoryRecorder& history_;
    ChannelWatch* watch_ = nullptr;
    // The counters that took the history's totals: new ones (a changed definition) take them too.
    QList<EnergyCounterId> restored_;
    bool recording_ = true;
    LocalEpoch epoch_; // the seconds' local times as times since the epoch
};

} // namespace vora
