#pragma once

#include "channels/ChannelCount.h"
#include "settings/SettingNames.h"
#include "settings/StoredTexts.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace vora {

// Where the alarm definitions are stored, and their value names. None is written at first run;
// an absent value (or an empty text) reads as its default.
namespace keys {
inline const QString Alarms = QStringLiteral("Tavrel\\Alarms");
} // namespace keys

namespace alarmNames {
QString low(int channel);         // "Channel3 low": number in the display unit, empty = none
QString high(int channel);        // "Channel3 high": likewise
QString hysteresis(int channel);  // "Channel3 hysteresis": number >= 0, default 0
QString delay(int channel);       // "Channel3 delay": whole seconds 0..86400, default 0
QString enabled(int channel);     // "Channel3 enabled": "yes"/"no", default "no"
QString actionRelay(int channel); // "Channel3 action relay": 1..4, empty or "none" = no action
QString actionState(int channel); // "Channel3 action state": "on"/"off", default "off"
inline const QString NoFrameSeconds = QStringLiteral("No frame seconds"); // 0 (default) = off
} // namespace alarmNames

// What an active alarm of a channel does to a relay while it lasts.
struct AlarmAction {
    int relay = 0; // 1..4
    bool on = false;

    bool operator==(const AlarmAction&) const = default;
};

// One channel's alarm: thresholds in the channel's display unit, each optional.
struct ChannelAlarm {
    bool enabled = false;
    std::optional<double> low;
    std::optional<double> high;
    double hysteresis = 0;
    int delaySeconds = 0;
    std::optional<AlarmAction> action;

    bool operator==(const ChannelAlarm&) const = default;
    // True when the alarm can rise at all: enabled with at least one threshold.
    bool watches() const { return enabled && (low || high); }
};

struct AlarmSettings {
    std::array<ChannelAlarm, kChannelCount> channels{}; // channel N at index N-1
    int noFrameSeconds = 0;                             // 0: no "no frame" alarm

    bool operator==(const AlarmSettings&) const = default;
};

inline constexpr int kMaxAlarmDelaySeconds = 86400;
inline constexpr int kMaxNoFrameSeconds = 86400;

// Builds the settings from stored texts. A malformed value is ignored (its default applies) and
// one line naming the value, its text and the reason is appended to `problems`.
AlarmSettings alarmSettingsFromTexts(const std::function<StoredText(const QString& name)>& stored,
                                     QStringList* problems);
// The texts to store per value name; a channel with the default definition has none (its values
// are removed, so an untouched store stays empty).
QList<std::pair<QString, QString>> alarmSettingsTexts(const AlarmSettings& s);

// Every value name under "Tavrel\Alarms", as spelled when stored.
QStringList alarmValueNames();

// Reads "Tavrel\Alarms" without creating the key; problems as above.
AlarmSettings readAlarmSettings(QStringList* problems);
// Stores the settings in one commit: the texts above, every other alarm value removed. False
// (and nothing changed) when the store refuses.
bool writeAlarmSettings(const AlarmSettings& s);

// Number texts as stored: '.' as decimal point, the shortest text that reads back exactly.
QString alarmNumberText(double v);

} // namespace vora
