/*
 * Ties a ChannelWatch and an OutputController to a Publisher. A local lambda rebuilds the energy
 * and alarm definitions from the watch's settings and the channel names. It runs after settings
 * are applied, on name or unit edits, and once at the end, so the publisher starts defined. Power
 * readings, totals and alarm events are forwarded as the watch signals them.
 */
#include "publishing/WatchPublishing.h"

#include "channels/ChannelWatch.h"
#include "outputs/OutputController.h"
#include "platform/Clock.h"
#include "platform/Services.h"
#include "publishing/AlarmDiscovery.h"
#include "publishing/EnergyDiscovery.h"
#include "publishing/Publisher.h"

namespace vora {

namespace {

// Indexed by channel number minus one, and a channel without a record keeps an empty name.
std::array<QString, kChannelCount> channelNames(const ChannelModel& model) {
    std::array<QString, kChannelCount> names;
    for (const ChannelRecord& r : model.records())
        names[static_cast<std::size_t>(r.number - 1)] = r.name;
    return names;
}

} // namespace

void publishWatch(ChannelWatch& watch, Publisher& publisher, OutputController& outputs,
                  std::function<void(const QString&)> log) {
    const auto define = [&watch, &publisher] {
        const auto names = channelNames(watch.model());
        publisher.setEnergyDefinitions(energyDefinitions(watch.energySettings(), watch.tracker(), names));
        publisher.setAlarmDefinitions(alarmDefinitions(watch.alarmSettings(), names));
    };
    QObject::connect(&watch, &ChannelWatch::settingsApplied, &publisher, define);
    QObject::connect(&watch.model(), &ChannelModel::configChanged, &publisher,
                     [define](int, ChannelModel::Field field) {
                         // Only name and unit edits change the definitions, so other fields are
                         // ignored.
                         if (field == ChannelModel::Field::Name || field == ChannelModel::Field::Unit)
                             define();
                     });
    QObject::connect(&watch, &ChannelWatch::powerChanged, &publisher, [&watch, &publisher] {
        for (int n = 1; n <= kPowerChannelCount; ++n)
            publisher.onPower(n, watch.powerWatts(n));
    });
    QObject::connect(&watch, &ChannelWatch::energyCounted, &publisher, [&watch, &publisher] {
        // One clock reading is shared by all counters, so they all judge the local day alike.
        const QDateTime now = services().clock->now();
        for (const EnergyCounterId& id : watch.tracker().counters())
            publisher.onEnergyTotals(id, watch.lifetimeTotals(id), now);
    });
    QObject::connect(&watch, &ChannelWatch::alarmEvent, &publisher, &Publisher::onAlarmEvent);
    QObject::connect(
        &publisher, &Publisher::relayCommand, &outputs, [&outputs, log = std::move(log)](int relay, bool on) {
            // A false return is taken as the per-relay rate limit and is reported only when a log
            // function was given.
            if (!outputs.setManualOverride(relay, on, QStringLiteral("Home Assistant"),
                                           services().clock->now()) &&
                log)
                log(QStringLiteral("Relay %1: a command from Home Assistant was refused: too many "
                                   "for the relay (at most 2 a second)")
                        .arg(relay));
        });
    define();
}

} // namespace vora
