#include "channels/SecondSampleStage.h"

#include "channels/ChannelCount.h"
#include "channels/ChannelUnits.h"
#include "platform/Clock.h"
#include "platform/Services.h"

#include <QTimer>

#include <algorithm>

namespace vora {

namespace {

qint64 secondOfMs(qint64 ms) {
    return ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
}

QDateTime clockNow() {
    return services().clock->now();
}

} // namespace

QDateTime SecondSamples::lastTime() const {
    QDateTime last;
    for (const auto& c : channels)
        if (c && (!last.isValid() || last < c->time))
            last = c->time;
    return last;
}

SecondSampleStage::SecondSampleStage(QObject* parent)
    : QObject(parent)
    , timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &SecondSampleStage::timerFired);
}

SecondSampleStage::SecondSampleStage(const ChannelModel& model, QObject* parent)
    : SecondSampleStage(parent) {
    model_ = &model;
    connect(model_, &ChannelModel::frameApplied, this, &SecondSampleStage::frameApplied);
    connect(model_, &ChannelModel::readingsReset, this, [this](ChannelSet channels) {
        if (channels.all())
            flush();
    });
}

SecondSampleStage::~SecondSampleStage() = default;

void SecondSampleStage::frameApplied(ChannelSet channels) {
    std::array<std::optional<SecondSample>, kChannelCount> samples;
    ChannelSet enabled;
    const QDateTime now = clockNow();
    for (int n = 1; n <= kChannelCount; ++n) {
        const ChannelRecord& r = model_->record(n);
        enabled.set(n - 1, r.enabled);
        if (!r.enabled || !channels.test(n - 1))
            continue;
        samples[n - 1] = SecondSample{static_cast<float>(r.display), r.text, r.unitIndex,
                                      unitsOf(n).value(r.unitIndex), r.name, now};
    }
    offer(now, samples, enabled);
}

void SecondSampleStage::offer(const QDateTime& time,
                              const std::array<std::optional<SecondSample>, kChannelCount>& samples,
                              ChannelSet enabled) {
    if (!time.isValid())
        return;
    const qint64 ms = epoch_.msecs(time);
    const qint64 second = secondOfMs(ms);
    // A frame of another second (a later one, or an earlier one when the clock stepped back)
    // ends the held second before it is taken.
    if (held_ && held_->second != second)
        flush();
    if (!held_) {
        held_.emplace();
        held_->second = second;
    }
    for (int i = 0; i < kChannelCount; ++i)
        if (samples[i])
            held_->channels[i] = samples[i];
    held_->enabled = enabled;
    if (!timer_->isActive())
        armTimer(ms);
}

void SecondSampleStage::armTimer(qint64 nowMs) {
    const qint64 intoSecond = nowMs - held_->second * 1000;
    const qint64 wait = std::clamp<qint64>(1000 - intoSecond, 0, 1000) + kGraceMs;
    timer_->start(static_cast<int>(wait));
}

void SecondSampleStage::timerFired() {
    if (!held_)
        return;
    const qint64 now = epoch_.msecs(clockNow());
    if (secondOfMs(now) != held_->second) {
        flush();
        return;
    }
    armTimer(now); // the clock has not left the second yet: look again when it should have
}

void SecondSampleStage::flush() {
    // The timer is left running: restarting it every second would cost more than a spare look
    // at a second that is not over yet.
    if (!held_)
        return;
    SecondSamples done = std::move(*held_);
    held_.reset();
    if (model_)
        for (int n = 1; n <= kChannelCount; ++n)
            done.enabled.set(n - 1, model_->record(n).enabled);
    // A channel switched off within the second is not handed on.
    for (int i = 0; i < kChannelCount; ++i)
        if (!done.enabled.test(i))
            done.channels[i].reset();
    emit secondCompleted(done);
}

} // namespace vora
