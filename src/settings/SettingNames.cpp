/*
 * Builds the stored value names from channel numbers and output positions. One formatter exists
 * per meter value, plus a table of the output names filled once, on first call, by a static
 * initialiser.
 */
#include "settings/SettingNames.h"

namespace vora {

// The channel is not checked, so 12 gives "Meter12 min", a name no default covers.
QString meterMinName(int channel) {
    return QStringLiteral("Meter%1 min").arg(channel);
}
QString meterMaxName(int channel) {
    return QStringLiteral("Meter%1 max").arg(channel);
}
QString meterNameName(int channel) {
    return QStringLiteral("Meter%1 name").arg(channel);
}
QString meterUnitName(int channel) {
    return QStringLiteral("Meter%1 unit").arg(channel);
}
QString meterRateName(int channel) {
    return QStringLiteral("Meter%1 rate").arg(channel);
}
QString measureName(int channel) {
    return QStringLiteral("Measure %1").arg(channel);
}

const std::array<OutputNames, kStoredOutputs>& outputNames() {
    static const std::array<OutputNames, kStoredOutputs> table = [] {
        std::array<OutputNames, kStoredOutputs> t;
        for (int i = 0; i < kStoredOutputs; ++i) {
            const bool relay = i < kStoredRelays;
            // Relays and triacs are each numbered from 1: index 3 gives Relay 4, and index 4 gives
            // Triac 1 (4 - 4 + 1).
            const int n = relay ? i + 1 : i - kStoredRelays + 1;
            // The spellings differ by name: time and date names use "Rel1", enable uses "Relay 1"
            // with a space, and checked uses "Relay1".
            const QString shortName = (relay ? QStringLiteral("Rel%1") : QStringLiteral("Triac%1")).arg(n);
            t[i].enable = (relay ? QStringLiteral("Relay %1") : QStringLiteral("Triac %1")).arg(n);
            t[i].timeOn = shortName + QStringLiteral(" time on");
            t[i].timeOff = shortName + QStringLiteral(" time off");
            t[i].dateOn = shortName + QStringLiteral(" date on");
            t[i].dateOff = shortName + QStringLiteral(" date off");
            t[i].checked =
                (relay ? QStringLiteral("Relay%1 checked") : QStringLiteral("Triac%1 checked")).arg(n);
        }
        return t;
    }();
    return table;
}

} // namespace vora
