#pragma once

#include "channels/AlarmSettings.h"
#include "channels/ChannelCount.h"
#include "settings/SettingNames.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace vora {

// Where the power channel and charge counting definitions are stored, and their value names.
// Nothing is written at first run; an absent value (or an empty text) reads as its default.
namespace keys {
inline const QString Energy = QStringLiteral("Tavrel\\Energy");
} // namespace keys

inline constexpr int kPowerChannelCount = 4;
inline constexpr int kDefaultMaxGapSeconds = 10;
inline constexpr int kMaxMaxGapSeconds = 3600;

namespace energyNames {
QString powerVoltage(int power);   // "Power1 voltage": channel number 1..9, empty = not defined
QString powerCurrent(int power);   // "Power1 current": likewise
QString powerName(int power);      // "Power1 name": any text, empty = "Power1"
QString chargeCount(int channel);  // "Charge3 count": "yes"/"no", default "no"
QString chargeSigned(int channel); // "Charge3 signed": "yes"/"no", default "no"
inline const QString MaxGap = QStringLiteral("Max gap"); // whole seconds 1..3600, default 10
} // namespace energyNames

// A power channel: the product of a voltage channel and a current channel, in W.
struct PowerChannel {
    int voltage = 0; // channel number, 0: none
    int current = 0;
    QString name;

    bool operator==(const PowerChannel&) const = default;
    bool defined() const { return voltage != 0 || current != 0; }
};

// Counting the charge (Ah) of a current channel; signed keeps "in" (positive) and "out"
// (negative values) apart, unsigned counts positive values only.
struct ChargeCounting {
    bool count = false;
    bool countsBothWays = false;

    bool operator==(const ChargeCounting&) const = default;
};

struct EnergySettings {
    std::array<PowerChannel, kPowerChannelCount> power{}; // power channel N at index N-1
    std::array<ChargeCounting, kChannelCount> charge{};   // channel N at index N-1
    int maxGapSeconds = kDefaultMaxGapSeconds;

    bool operator==(const EnergySettings&) const = default;
};

// The name a power channel is shown with: its own, or "Power<N>".
QString powerDisplayName(const EnergySettings& s, int power);

// Builds the settings from stored texts. A malformed value is ignored (its default applies) and
// one line naming the value, its text and the reason is appended to `problems`.
EnergySettings energySettingsFromTexts(const std::function<StoredText(const QString& name)>& stored,
                                       QStringList* problems);
// The texts to store per value name; defaults have none (their values are removed, so an
// untouched store stays empty).
QList<std::pair<QString, QString>> energySettingsTexts(const EnergySettings& s);

// Every value name under "Tavrel\Energy", as spelled when stored.
QStringList energyValueNames();

// Reads "Tavrel\Energy" without creating the key; problems as above.
EnergySettings readEnergySettings(QStringList* problems);
// Stores the settings in one commit: the texts above, every other energy value removed. False
// (and nothing changed) when the store refuses.
bool writeEnergySettings(const EnergySettings& s);

// The unit name each channel shows now ("Voltage", "Ampere", ...), channel N at index N-1; the
// names come from the channel's unit table.
using ChannelUnitNames = std::array<QString, kChannelCount>;
inline const QString kVoltageUnit = QStringLiteral("Voltage");
inline const QString kAmpereUnit = QStringLiteral("Ampere");

// Why a voltage and current channel pair cannot make a power channel, or an empty text when it
// can: numbers out of range, the same channel twice, or units other than Voltage and Ampere.
QString powerPairProblem(int voltageChannel, int currentChannel, const ChannelUnitNames& units);
// Why a channel's charge cannot be counted (out of range, or its unit is not Ampere), or empty.
QString chargeChannelProblem(int channel, const ChannelUnitNames& units);
// Every definition that cannot count as it stands, one line each (switched-off charge counting
// and undefined power channels are not problems).
QStringList energySettingsProblems(const EnergySettings& s, const ChannelUnitNames& units);

} // namespace vora
