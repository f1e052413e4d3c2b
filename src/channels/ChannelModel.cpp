/*
 * Holds the nine ChannelRecord values and is the only place that changes them. Each change is
 * announced through one of three signals: frameApplied for decoded readings, readingsReset for
 * blanked readings, and configChanged with the field that changed. Channel numbers run from 1 to
 * kChannelCount and map to index n-1. A meter position is always clamped into the channel's
 * current range.
 */
#include "channels/ChannelModel.h"

#include "channels/ChannelCount.h"
#include "platform/VoraError.h"
#include "settings/SettingNames.h"

#include <algorithm>

namespace vora {

// Each channel needs its own set of stored setting names, so the two counts must match.
static_assert(kChannelCount == kStoredMeters, "every channel has its stored names");

namespace {
// Channel 1's meter reaches further than the others until a stored range says otherwise.
constexpr int kChannel1Max = 150;
} // namespace

ChannelModel::ChannelModel(QObject* parent)
    : QObject(parent) {
    for (int n = 1; n <= kChannelCount; ++n) {
        records_[n - 1].number = n;
        // Only channel 1 gets the wider default maximum. The others keep 0 to 100.
        if (n == 1)
            records_[0].rangeMax = kChannel1Max;
    }
}

ChannelRecord& ChannelModel::at(int channel) {
    Q_ASSERT(channel >= 1 && channel <= kChannelCount);
    return records_[channel - 1];
}

void ChannelModel::applyFrame(const ChannelFrame& frame) {
    ChannelSet shown;
    for (int i = 0; i < kChannelCount; ++i) {
        // A channel absent from the frame keeps everything it held.
        if (!frame.present.test(i))
            continue;
        const ChannelSample& s = frame.samples[i];
        ChannelRecord& r = records_[i];
        r.base = s.base;
        // A base-only sample updates just the base. The channel is then left out of the announced
        // set, so its view and frame time stay as they were.
        if (s.baseOnly)
            continue;
        r.display = s.display;
        r.text = s.text;
        // For example, a position of 130 on a 0 to 100 range is shown as 100.
        r.position = std::clamp(s.position, r.rangeMin, r.rangeMax);
        r.valueLine = s.valueLine;
        r.frameTime = frame.time;
        shown.set(i);
    }
    // A frame that only carried base-only samples emits nothing.
    if (shown.any())
        emit frameApplied(shown);
}

void ChannelModel::blankRecord(ChannelRecord& r) {
    // The blank position is 0 pulled into the range, so a range of 20 to 80 blanks to 20.
    r.position = std::clamp(0, r.rangeMin, r.rangeMax);
    r.text = kBlankReadout;
}

void ChannelModel::resetReadings() {
    for (ChannelRecord& r : records_)
        blankRecord(r);
    // All bits are set, so every channel is announced.
    emit readingsReset(ChannelSet().set());
}

void ChannelModel::blank(int channel) {
    blankRecord(at(channel));
    emit readingsReset(ChannelSet().set(channel - 1));
}

void ChannelModel::setEnabled(int channel, bool enabled) {
    ChannelRecord& r = at(channel);
    // A repeated value emits nothing, so listeners such as ChannelConfig do not store it again.
    if (r.enabled == enabled)
        return;
    r.enabled = enabled;
    emit configChanged(channel, Field::Enabled);
}

void ChannelModel::setUnitIndex(int channel, int index) {
    ChannelRecord& r = at(channel);
    if (r.unitIndex == index)
        return;
    r.unitIndex = index;
    emit configChanged(channel, Field::Unit);
}

void ChannelModel::setName(int channel, const QString& name) {
    ChannelRecord& r = at(channel);
    r.name = name;
    // The line uses the integer meter position, not the read-out text.
    r.valueLine = name + QStringLiteral(" = ") + QString::number(r.position);
    emit configChanged(channel, Field::Name);
}

void ChannelModel::setRange(int channel, int minimum, int maximum) {
    // The check comes before any record is touched, so the range and position stay unchanged when
    // it throws.
    if (minimum > maximum)
        throw VoraError(QStringLiteral("Value out of range."));
    ChannelRecord& r = at(channel);
    r.rangeMin = minimum;
    r.rangeMax = maximum;
    // A narrowed range also pulls the current position inside it.
    r.position = std::clamp(r.position, minimum, maximum);
    emit configChanged(channel, Field::Range);
}

void ChannelModel::setRate(int channel, const QString& rate) {
    at(channel).rate = rate;
    emit configChanged(channel, Field::Rate);
}

} // namespace vora
