/*
 * Reads, writes and checks the power channel and charge counting definitions.
 * energySettingsFromTexts reads each value through a Reader that turns a malformed text into its
 * default plus one problem line. energySettingsTexts writes back only values that differ from
 * their defaults, and energyValueNames lists every name so that a write removes all the others.
 * powerPairProblem and chargeChannelProblem judge a definition against the units the channels
 * show, and energySettingsProblems gathers their reasons for every definition that is switched on.
 */
#include "channels/EnergySettings.h"

#include "channels/ChannelCount.h"

#include <optional>

namespace vora {

namespace energyNames {
QString powerVoltage(int power) {
    return QStringLiteral("Power%1 voltage").arg(power);
}
QString powerCurrent(int power) {
    return QStringLiteral("Power%1 current").arg(power);
}
QString powerName(int power) {
    return QStringLiteral("Power%1 name").arg(power);
}
QString chargeCount(int channel) {
    return QStringLiteral("Charge%1 count").arg(channel);
}
QString chargeSigned(int channel) {
    return QStringLiteral("Charge%1 signed").arg(channel);
}
} // namespace energyNames

namespace {

const QString kYes = QStringLiteral("yes");
const QString kNo = QStringLiteral("no");

// Every number here is a whole number in a range, one reason for any other text.
class Reader : public StoredTextReader {
public:
    Reader(const StoredTexts& stored, QStringList* problems)
        : StoredTextReader(stored, problems, QStringLiteral("Energy setting")) {}

    // The same text, such as "must be whole seconds from 1 to 3600", is passed for both of the
    // base reader's reasons.
    std::optional<int> whole(const QString& name, int min, int max, const QString& what) {
        const QString reason = QStringLiteral("must be %1 from %2 to %3").arg(what).arg(min).arg(max);
        return StoredTextReader::whole(name, min, max, reason, reason);
    }

    // Chooses between the texts "yes" and "no".
    std::optional<bool> yesNo(const QString& name) { return choice(name, kYes, kNo); }
};

const QString kChannelNumber = QStringLiteral("a channel number");

PowerChannel readPower(Reader& r, int n) {
    PowerChannel p;
    // An absent or malformed number reads as 0, which leaves that side undefined. A pair with only
    // one side set still counts as defined and is reported by energySettingsProblems.
    p.voltage = r.whole(energyNames::powerVoltage(n), 1, kChannelCount, kChannelNumber).value_or(0);
    p.current = r.whole(energyNames::powerCurrent(n), 1, kChannelCount, kChannelNumber).value_or(0);
    p.name = r.text(energyNames::powerName(n), false).value_or(QString());
    return p;
}

QStringList powerValueNames(int n) {
    return {energyNames::powerVoltage(n), energyNames::powerCurrent(n), energyNames::powerName(n)};
}

} // namespace

// The names come in a fixed order: each power channel's three, then each channel's two charge
// values, then "Max gap".
QStringList energyValueNames() {
    QStringList all;
    for (int n = 1; n <= kPowerChannelCount; ++n)
        all << powerValueNames(n);
    for (int n = 1; n <= kChannelCount; ++n)
        all << energyNames::chargeCount(n) << energyNames::chargeSigned(n);
    all << energyNames::MaxGap;
    return all;
}

namespace {

bool inRange(int channel) {
    return channel >= 1 && channel <= kChannelCount;
}

} // namespace

QString powerDisplayName(const EnergySettings& s, int power) {
    // The name is trimmed, so a name of only spaces shows as "Power<N>". A number outside
    // 1..kPowerChannelCount gives "Power<N>" as well.
    const QString own =
        power >= 1 && power <= kPowerChannelCount ? s.power[power - 1].name.trimmed() : QString();
    return own.isEmpty() ? QStringLiteral("Power%1").arg(power) : own;
}

EnergySettings energySettingsFromTexts(const std::function<StoredText(const QString& name)>& stored,
                                       QStringList* problems) {
    Reader r(stored, problems);
    EnergySettings s;
    for (int n = 1; n <= kPowerChannelCount; ++n)
        s.power[n - 1] = readPower(r, n);
    for (int n = 1; n <= kChannelCount; ++n) {
        s.charge[n - 1].count = r.yesNo(energyNames::chargeCount(n)).value_or(false);
        s.charge[n - 1].countsBothWays = r.yesNo(energyNames::chargeSigned(n)).value_or(false);
    }
    // Example: a stored "0" or "5000" lies outside 1..kMaxMaxGapSeconds, so the default 10
    // applies.
    s.maxGapSeconds = r.whole(energyNames::MaxGap, 1, kMaxMaxGapSeconds, QStringLiteral("whole seconds"))
                          .value_or(kDefaultMaxGapSeconds);
    return s;
}

QList<std::pair<QString, QString>> energySettingsTexts(const EnergySettings& s) {
    QList<std::pair<QString, QString>> texts;
    for (int n = 1; n <= kPowerChannelCount; ++n) {
        const PowerChannel& p = s.power[n - 1];
        if (p.voltage != 0)
            texts.append({energyNames::powerVoltage(n), QString::number(p.voltage)});
        if (p.current != 0)
            texts.append({energyNames::powerCurrent(n), QString::number(p.current)});
        if (!p.name.isEmpty())
            texts.append({energyNames::powerName(n), p.name});
    }
    for (int n = 1; n <= kChannelCount; ++n) {
        const ChargeCounting& c = s.charge[n - 1];
        if (c.count)
            texts.append({energyNames::chargeCount(n), kYes});
        // The signed flag is written even while counting is off, so it survives switching counting
        // off and on again.
        if (c.countsBothWays)
            texts.append({energyNames::chargeSigned(n), kYes});
    }
    if (s.maxGapSeconds != kDefaultMaxGapSeconds)
        texts.append({energyNames::MaxGap, QString::number(s.maxGapSeconds)});
    return texts;
}

EnergySettings readEnergySettings(QStringList* problems) {
    // s keeps its defaults unless the callback runs.
    EnergySettings s;
    readStoredTexts(keys::Energy,
                    [&](const StoredTexts& stored) { s = energySettingsFromTexts(stored, problems); });
    return s;
}

bool writeEnergySettings(const EnergySettings& s) {
    return writeStoredTexts(keys::Energy, energyValueNames(), energySettingsTexts(s));
}

QString powerPairProblem(int voltageChannel, int currentChannel, const ChannelUnitNames& units) {
    // The ranges are checked before units is indexed, so only indexes 0..kChannelCount-1 are read.
    // Only the first reason found is returned.
    if (!inRange(voltageChannel))
        return QStringLiteral("the voltage channel must be a channel number from 1 to %1").arg(kChannelCount);
    if (!inRange(currentChannel))
        return QStringLiteral("the current channel must be a channel number from 1 to %1").arg(kChannelCount);
    // Example: voltage and current both on channel 2 gives "channel 2 cannot be both the voltage
    // and the current channel".
    if (voltageChannel == currentChannel)
        return QStringLiteral("channel %1 cannot be both the voltage and the current channel")
            .arg(voltageChannel);
    const QString& vUnit = units[voltageChannel - 1];
    // Unit names are compared exactly, case included.
    if (vUnit != kVoltageUnit)
        return QStringLiteral("the voltage channel %1 shows '%2', not '%3'")
            .arg(voltageChannel)
            .arg(vUnit, kVoltageUnit);
    const QString& cUnit = units[currentChannel - 1];
    if (cUnit != kAmpereUnit)
        return QStringLiteral("the current channel %1 shows '%2', not '%3'")
            .arg(currentChannel)
            .arg(cUnit, kAmpereUnit);
    return {};
}

QString chargeChannelProblem(int channel, const ChannelUnitNames& units) {
    if (!inRange(channel))
        return QStringLiteral("the channel must be a channel number from 1 to %1").arg(kChannelCount);
    const QString& unit = units[channel - 1];
    if (unit != kAmpereUnit)
        return QStringLiteral("channel %1 shows '%2', not '%3'").arg(channel).arg(unit, kAmpereUnit);
    return {};
}

QStringList energySettingsProblems(const EnergySettings& s, const ChannelUnitNames& units) {
    QStringList problems;
    for (int n = 1; n <= kPowerChannelCount; ++n) {
        const PowerChannel& p = s.power[n - 1];
        // A power channel with neither number set is not a problem. With only one set, the zero of
        // the other fails its range check. Example: voltage 2, current 0 gives "Power1 is not
        // counted: the current channel must be a channel number from 1 to …".
        if (!p.defined())
            continue;
        const QString why = powerPairProblem(p.voltage, p.current, units);
        if (!why.isEmpty())
            problems << QStringLiteral("%1 is not counted: %2.").arg(powerDisplayName(s, n), why);
    }
    for (int n = 1; n <= kChannelCount; ++n) {
        if (!s.charge[n - 1].count)
            continue;
        // n always lies in range here, so only the unit can fail.
        const QString why = chargeChannelProblem(n, units);
        if (!why.isEmpty())
            problems << QStringLiteral("Charge of channel %1 is not counted: %2.").arg(n).arg(why);
    }
    return problems;
}

} // namespace vora
