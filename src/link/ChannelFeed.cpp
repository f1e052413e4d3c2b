/*
 * Decodes link frames into model updates: each received frame becomes one ChannelFrame for the
 * enabled channels, a batch end clears the per-batch name state, and lost readings blank the
 * model. Store names are read at most once per channel per batch and cached with any error they
 * raised.
 */
#include "link/ChannelFeed.h"

#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/Services.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"

namespace vora {

ChannelFeed::ChannelFeed(LinkController& link, ChannelModel& model, QObject* parent)
    : ChannelFeed(link, model, Names::Store, parent) {}

ChannelFeed::ChannelFeed(LinkController& link, ChannelModel& model, Names names, QObject* parent)
    : QObject(parent)
    , model_(model)
    , source_(names) {
    connect(&link, &LinkController::frameReceived, this,
            [this](const FrameWords& words) { guarded([&] { applyFrame(words); }); });
    connect(&link, &LinkController::frameBatchEnded, this, &ChannelFeed::endBatch);
    connect(&link, &LinkController::readingsLost, this, [this] { model_.resetReadings(); });
}

void ChannelFeed::endBatch() {
    namesRead_ = false;
}

void ChannelFeed::readNames() {
    namesRead_ = true;
    // While nothing was committed to the store, the names found last time still hold; a name
    // that was missing or failed is read again, so what reading it reports comes as before.
    const auto mark = currentSettingsMark();
    // An absent mark never counts as unchanged, so without one every batch reads all names again.
    const bool storeUnchanged = mark && mark == namesMark_;
    namesMark_ = mark;
    bool toRead = false;
    for (const ChannelRecord& r : model_.records()) {
        // Record numbers start at 1; channel 1 uses names_[0].
        NameRead& entry = names_[r.number - 1];
        // Example: the store is unchanged, channel 3 holds a name and channel 5 an error; channel
        // 3 keeps its name and stays read, while channel 5 is cleared and read again.
        if (!storeUnchanged || entry.error || entry.name.isEmpty())
            entry = {};
        toRead = toRead || (r.enabled && !entry.read);
    }
    if (!toRead)
        return;
    // One store snapshot serves all nine names.
    const SettingsReadBatch snapshot;
    for (const ChannelRecord& r : model_.records()) {
        if (r.enabled)
            readName(r.number);
    }
}

void ChannelFeed::readName(int channel) {
    NameRead& entry = names_[channel - 1];
    if (entry.read)
        return;
    // Marked read before the attempt, so a failing read is not retried within the batch; its error
    // is kept instead.
    entry.read = true;
    try {
        entry.name = ReadSetting(keys::Names, meterNameName(channel));
    } catch (...) {
        entry.error = std::current_exception();
    }
}

const QString& ChannelFeed::nameOf(int channel) {
    // Model names never touch the store or the cache.
    if (source_ == Names::Model)
        return model_.record(channel).name;
    readName(channel);
    const NameRead& entry = names_[channel - 1];
    if (entry.error)
        std::rethrow_exception(entry.error); // every frame of the batch fails there, as read
    return entry.name;
}

void ChannelFeed::applyFrame(const FrameWords& words) {
    const QChar separator = services().regional.decimalSeparator;
    ChannelFrame frame;
    frame.time = services().clock->now();
    try {
        if (!namesRead_ && source_ == Names::Store)
            readNames();
        for (const ChannelRecord& r : model_.records()) {
            if (!r.enabled)
                continue;
            const int unitIndex = usesUnit(r.number) ? r.unitIndex : 0;
            const ChannelReading reading = decodeChannel(r.number, words, unitIndex, separator);
            ChannelSample& sample = frame.samples[r.number - 1];
            frame.present.set(r.number - 1);
            sample.base = reading.base;
            // Set before nameOf: if the name throws, the sample reaches the model with its base
            // value only and this flag still set.
            sample.baseOnly = true;
            const QString& name = nameOf(r.number);
            sample.display = reading.display;
            sample.position = reading.position;
            sample.valueLine = name + QStringLiteral(" = ") + reading.text;
            sample.text = reading.text;
            sample.baseOnly = false;
        }
    } catch (...) {
        // The partial frame, with its time and the channels decoded so far, still reaches the
        // model before the error goes on.
        model_.applyFrame(frame);
        throw;
    }
    model_.applyFrame(frame);
}

} // namespace vora
