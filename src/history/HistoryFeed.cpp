/*
 * Connects the sample stage, the link, the channel watch and the outputs to the history recorder,
 * forwarding each signal only while recording_ is set. The watch's energy counters are reloaded
 * from the history's totals for today and for all time when the watch is followed, when recording
 * switches on, and when applied settings bring a counter that has not yet taken them. Restoring
 * needs watch_, so before followWatch it does nothing.
 */
#include "history/HistoryFeed.h"

#include "channels/ChannelUnits.h"
#include "channels/ChannelWatch.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecorder.h"
#include "outputs/OutputController.h"
#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/Services.h"

#include <QTimeZone>

namespace vora {

HistoryFeed::HistoryFeed(const SecondSampleStage& stage, const LinkController& link, HistoryRecorder& history,
                         QObject* parent)
    : QObject(parent)
    , history_(history) {
    connect(&stage, &SecondSampleStage::secondCompleted, this, &HistoryFeed::secondCompleted);
    connect(&link, &LinkController::stateChanged, this, &HistoryFeed::linkStateChanged);
}

void HistoryFeed::followWatch(ChannelWatch& watch, const OutputController& outputs) {
    watch_ = &watch;
    connect(&watch, &ChannelWatch::energyCounted, this,
            [this](const std::vector<EnergyIncrement>& increments, const std::vector<EnergyGap>& gaps) {
                // Increments, gaps, alarms and relay commands that arrive while recording is
                // paused are dropped, not kept for later.
                if (!recording_)
                    return;
                if (!increments.empty())
                    history_.recordEnergy(increments);
                for (const EnergyGap& gap : gaps)
                    history_.recordEnergyGap(gap);
            });
    connect(&watch, &ChannelWatch::alarmEvent, this, [this](const AlarmEvent& event) {
        if (recording_)
            history_.recordAlarm(event);
    });
    connect(&outputs, &OutputController::overrideAccepted, this,
            [this](int relay, bool on, const QString& source, const QDateTime& at) {
                if (recording_)
                    history_.recordRelayCommand(relay, on, source, at);
            });
    // Applied settings can define new counters; restoreNewCounters restores only when one of them
    // has not taken the history's totals.
    connect(&watch, &ChannelWatch::settingsApplied, this, &HistoryFeed::restoreNewCounters);
    if (recording_)
        restoreCounters();
}

void HistoryFeed::restoreNewCounters() {
    if (!recording_ || !watch_)
        return;
    // A single counter missing from restored_ is enough to restore every counter again.
    for (const EnergyCounterId& id : watch_->tracker().counters())
        if (!restored_.contains(id)) {
            restoreCounters();
            return;
        }
}

void HistoryFeed::setRecording(bool on) {
    // Only a switch from off to on restores, so calling setRecording(true) again does not reset
    // the counters.
    const bool starts = on && !recording_;
    recording_ = on;
    if (starts)
        restoreCounters();
}

void HistoryFeed::restoreCounters() {
    if (!watch_)
        return;
    HistoryReader reader(history_.path());
    if (!reader.open())
        return; // a new history: nothing counted yet
    const QDate today = services().clock->now().date();
    // The counters are marked restored before reading, so a read that fails is not repeated on
    // every settings change.
    restored_ = watch_->tracker().counters();
    try {
        // Today is the clock's local date, and the totals are split into days by the system time
        // zone.
        for (const EnergyRestore& r : reader.readEnergyRestore(today, QTimeZone::systemTimeZone()))
            watch_->restore(r.counter, today, r.today, r.lifetime);
    } catch (const std::exception& e) {
        reportMessage(QStringLiteral("The energy totals could not be read from the history: %1")
                          .arg(QString::fromUtf8(e.what())));
    }
}

void HistoryFeed::secondCompleted(const SecondSamples& second) {
    if (!recording_)
        return;
    FrameSamples samples;
    bool any = false;
    for (int i = 0; i < kHistoryChannels; ++i) {
        const auto& s = second.channels[i];
        // Channels without a frame this second stay empty in the set; a second with no channel at
        // all is not recorded.
        if (!s)
            continue;
        samples[i] = HistorySample{s->value, s->unitIndex, s->unitName, s->name};
        any = true;
    }
    if (!any)
        return;
    const QDateTime time = second.lastTime();
    // The second's time is passed as milliseconds since the epoch together with its UTC offset.
    if (time.isValid())
        history_.onFrame(epoch_.msecs(time), epoch_.offsetFromUtc(time), samples);
}

void HistoryFeed::linkStateChanged(LinkController::State state) {
    if (recording_)
        history_.onLinkState(state == LinkController::State::Connected);
}

} // namespace vora
