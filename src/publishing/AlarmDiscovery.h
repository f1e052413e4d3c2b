#pragma once

#include "channels/AlarmEvaluator.h"
#include "channels/ChannelCount.h"
#include "publishing/MqttMessages.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace vora {

// The broker's view of the alarms: one Home Assistant binary_sensor (device_class problem) per
// defined alarm, its state "ON" while the alarm is active and "OFF" once it clears, retained so a
// subscriber arriving later learns it. Pure functions; the publisher decides when.

// One alarm that can rise: a channel's low or high threshold, or "no frame" (channel 0).
struct AlarmDefinition {
    int channel = 0;
    AlarmKind kind = AlarmKind::Low;
    QString name; // the entity's name in Home Assistant

    bool operator==(const AlarmDefinition&) const = default;
};
using AlarmDefinitions = std::vector<AlarmDefinition>;

// The alarms the settings define, channels in order (low before high), "no frame" last. Names are
// "<channel name> low", "<channel name> high" and "No frame"; an empty channel name reads
// "Channel <n>".
AlarmDefinitions alarmDefinitions(const AlarmSettings& settings,
                                  const std::array<QString, kChannelCount>& channelNames);

// <base>/alarm/<n>/low, <base>/alarm/<n>/high, <base>/alarm/no_frame.
QString alarmStateTopic(const QString& base, int channel, AlarmKind kind);
QByteArray alarmStatePayload(bool active); // "ON" / "OFF"

// homeassistant/binary_sensor/vora_<id>_alarm<n>_low/config (..._high, ..._alarm_no_frame).
QString alarmConfigTopic(const DeviceInfo& d, int channel, AlarmKind kind);
QByteArray alarmConfigPayload(const DeviceInfo& d, const AlarmDefinition& alarm);
// Every alarm config topic a device can have: low and high of each channel, then "no frame".
QStringList allAlarmConfigTopics(const DeviceInfo& d);

} // namespace vora
