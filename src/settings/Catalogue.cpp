/*
 * Builds the ordered list of every first-run default (key path, value name and text) and writes it
 * to the hive store in one transaction, unless the marker value already holds its text.
 * firstRunDefaults builds the list once from the name helpers and the output table in
 * SettingNames, and runFirstRunInitialisation walks it in order. Any refused step throws VoraError
 * naming the key involved.
 */
#include "settings/Catalogue.h"

#include "platform/HiveStore.h"
#include "platform/Services.h"
#include "platform/VoraError.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"

namespace vora {

const std::vector<CatalogueEntry>& firstRunDefaults() {
    // A function-local static initialised by a lambda, so every call returns the same vector. With
    // nine meters and six outputs it holds 3 root values, 18 min/max, 9 names, 9 units, 9 rates, 6
    // enables, 12 times, 12 dates and 9 measure flags: 87 entries.
    static const std::vector<CatalogueEntry> entries = [] {
        std::vector<CatalogueEntry> e;
        e.push_back({keys::Root, names::FirstRunMarker, names::FirstRunMarkerText});
        e.push_back({keys::Root, names::Port, QStringLiteral("2000")});
        e.push_back({keys::Root, names::InterfaceIp, QStringLiteral("192.168.1.1")});
        for (int n = 1; n <= kStoredMeters; ++n) {
            // Max comes before min for each meter, e.g. "Meter1 max" = "100" then "Meter1 min" =
            // "0".
            e.push_back({keys::MinMax, meterMaxName(n), QStringLiteral("100")});
            e.push_back({keys::MinMax, meterMinName(n), QStringLiteral("0")});
        }
        for (int n = 1; n <= kStoredMeters; ++n)
            e.push_back({keys::Names, meterNameName(n), QStringLiteral("Meter%1").arg(n)});
        // Written with a capital U; names match without regard to case, so "MeterN unit" reads it.
        for (int n = 1; n <= kStoredMeters; ++n)
            e.push_back({keys::Units, QStringLiteral("Meter%1 Unit").arg(n), QStringLiteral("0")});
        for (int n = 1; n <= kStoredMeters; ++n)
            e.push_back({keys::TimeRates, meterRateName(n), QStringLiteral("5")});
        // Indexes below kStoredRelays are relays and the rest are triacs, the order outputNames
        // builds them in.
        const auto& outputs = outputNames();
        for (const auto& o : outputs)
            e.push_back({keys::RelaysAndTriacs, o.enable, QStringLiteral("false")});
        const QString zeroTime = QStringLiteral("00:00:00");
        const QString firstDate = QStringLiteral("01.01.2000");
        // Times, then dates: relays first, then triacs, and within each group all "on" names
        // before all "off" names. Rel1..Rel4 time on, Rel1..Rel4 time off, then Triac1..Triac2
        // time on. Keep this loop sequence, since the write order is part of what firstRunDefaults
        // promises.
        for (int i = 0; i < kStoredRelays; ++i)
            e.push_back({keys::RelaysAndTriacs, outputs[i].timeOn, zeroTime});
        for (int i = 0; i < kStoredRelays; ++i)
            e.push_back({keys::RelaysAndTriacs, outputs[i].timeOff, zeroTime});
        for (int i = kStoredRelays; i < kStoredOutputs; ++i)
            e.push_back({keys::RelaysAndTriacs, outputs[i].timeOn, zeroTime});
        for (int i = kStoredRelays; i < kStoredOutputs; ++i)
            e.push_back({keys::RelaysAndTriacs, outputs[i].timeOff, zeroTime});
        for (int i = 0; i < kStoredRelays; ++i)
            e.push_back({keys::RelaysAndTriacs, outputs[i].dateOn, firstDate});
        for (int i = 0; i < kStoredRelays; ++i)
            e.push_back({keys::RelaysAndTriacs, outputs[i].dateOff, firstDate});
        for (int i = kStoredRelays; i < kStoredOutputs; ++i)
            e.push_back({keys::RelaysAndTriacs, outputs[i].dateOn, firstDate});
        for (int i = kStoredRelays; i < kStoredOutputs; ++i)
            e.push_back({keys::RelaysAndTriacs, outputs[i].dateOff, firstDate});
        for (int n = 1; n <= kStoredMeters; ++n)
            e.push_back({keys::EnableMeasurement, measureName(n), QStringLiteral("false")});
        return e;
    }();
    return entries;
}

bool runFirstRunInitialisation() {
    // Without a store, ReadSetting reports and returns empty text, which never matches the marker,
    // so the code goes on to throw below. A marker stored as another type makes ReadSetting throw
    // before anything is written.
    if (ReadSetting(keys::Root, names::FirstRunMarker) == names::FirstRunMarkerText)
        return false;
    // One commit for the whole set: a refused write or a crash midway leaves the store as it was,
    // so the next start tries again instead of running on a partial set.
    auto failed = [](const QString& key) {
        return VoraError(QStringLiteral("Error opening/creating key : ") + key);
    };
    HiveStore* store = services().store;
    if (!store)
        throw failed(keys::Root);
    HiveStore::Transaction batch(*store);
    if (!batch.isOpen())
        throw failed(keys::Root);
    for (const auto& entry : firstRunDefaults())
        if (!store->setText(entry.key, entry.name, entry.defaultText))
            throw failed(entry.key);
    // The marker is written first but takes effect only with this commit, together with all the
    // other values.
    if (!batch.commit())
        throw failed(keys::Root);
    // True only when the defaults were just written; false above means the marker was already
    // present.
    return true;
}

} // namespace vora
