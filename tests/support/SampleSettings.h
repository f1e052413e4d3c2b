#pragma once

#include "channels/AlarmSettings.h"
#include "channels/EnergySettings.h"

namespace vora::test {

// The classic low-voltage disconnect: the battery on channel 3 below 11.8 V for 30 s drops
// relay 2 and holds it off until the battery is back above 12.6 V (0.8 V hysteresis) for 30 s.
inline AlarmSettings lowVoltageDisconnect() {
    AlarmSettings s;
    ChannelAlarm& battery = s.channels[2];
    battery.enabled = true;
    battery.low = 11.8;
    battery.hysteresis = 0.8;
    battery.delaySeconds = 30;
    battery.action = AlarmAction{2, false};
    return s;
}

// Channels 1 and 2 show volts, 3 and 4 amperes, the others a unit power cannot use.
inline ChannelUnitNames voltageAndAmpereUnits() {
    ChannelUnitNames u;
    u.fill(QStringLiteral("Volt"));
    u[0] = kVoltageUnit;
    u[1] = kVoltageUnit;
    u[2] = kAmpereUnit;
    u[3] = kAmpereUnit;
    return u;
}

} // namespace vora::test
