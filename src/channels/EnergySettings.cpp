#include "channels/EnergySettings.h"

#include "channels/ChannelCount.h"
#include "platform/HiveStore.h"
#include "platform/Services.h"
#include "platform/StrictInt.h"

#include <algorithm>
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

// Reads one value's text and reports what cannot be used; an absent or empty value yields
// nothing and no problem.
class Reader {
public:
    Reader(const std::function<StoredText(const QString&)>& stored, QStringList* problems)
        : stored_(stored)
        , problems_(problems) {}

    std::optional<QString> text(const QString& name, bool trim = true) {
        const StoredText s = stored_(name);
        if (!s.typeProblem.isEmpty()) {
            report(name, QString(), s.typeProblem);
            return std::nullopt;
        }
        if (!s.text || s.text->trimmed().isEmpty())
            return std::nullopt;
        return trim ? s.text->trimmed() : *s.text;
    }

    void report(const QString& name, const QString& text, const QString& reason) {
        if (!problems_)
            return;
        const QString shown = text.isNull() ? QString() : QStringLiteral(" = '%1'").arg(text);
        *problems_ << QStringLiteral("Energy setting '%1'%2 is ignored: %3.").arg(name, shown, reason);
    }

    std::optional<int> whole(const QString& name, int min, int max, const QString& what) {
        const auto t = text(name);
        if (!t)
            return std::nullopt;
        int v = 0;
        if (!tryStrictToInt(*t, v) || v < min || v > max) {
            report(name, *t, QStringLiteral("must be %1 from %2 to %3").arg(what).arg(min).arg(max));
            return std::nullopt;
        }
        return v;
    }

    std::optional<bool> yesNo(const QString& name) {
        const auto t = text(name);
        if (!t)
            return std::nullopt;
        if (t->compare(kYes, Qt::CaseInsensitive) == 0)
            return true;
        if (t->compare(kNo, Qt::CaseInsensitive) == 0)
            return false;
        report(name, *t, QStringLiteral("must be '%1' or '%2'").arg(kYes, kNo));
        return std::nullopt;
    }

private:
    const std::function<StoredText(const QString&)>& stored_;
    QStringList* problems_;
};

const QString kChannelNumber = QStringLiteral("a channel number");

PowerChannel readPower(Reader& r, int n) {
    PowerChannel p;
    p.voltage = r.whole(energyNames::powerVoltage(n), 1, kChannelCount, kChannelNumber).value_or(0);
    p.current = r.whole(energyNames::powerCurrent(n), 1, kChannelCount, kChannelNumber).value_or(0);
    p.name = r.text(energyNames::powerName(n), false).value_or(QString());
    return p;
}

QStringList powerValueNames(int n) {
    return {energyNames::powerVoltage(n), energyNames::powerCurrent(n), energyNames::powerName(n)};
}

QStringList allValueNames() {
    QStringList all;
    for (int n = 1; n <= kPowerChannelCount; ++n)
        all << powerValueNames(n);
    for (int n = 1; n <= kChannelCount; ++n)
        all << energyNames::chargeCount(n) << energyNames::chargeSigned(n);
    all << energyNames::MaxGap;
    return all;
}

bool inRange(int channel) {
    return channel >= 1 && channel <= kChannelCount;
}

} // namespace

QString powerDisplayName(const EnergySettings& s, int power) {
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
        if (c.countsBothWays)
            texts.append({energyNames::chargeSigned(n), kYes});
    }
    if (s.maxGapSeconds != kDefaultMaxGapSeconds)
        texts.append({energyNames::MaxGap, QString::number(s.maxGapSeconds)});
    return texts;
}

EnergySettings readEnergySettings(QStringList* problems) {
    HiveStore* store = services().store;
    if (!store)
        return {};
    const HiveStore::ReadBatch batch(*store);
    return energySettingsFromTexts(
        [store](const QString& name) {
            StoredText t;
            const auto v = store->value(keys::Energy, name);
            if (!v)
                return t;
            if (!v->isText())
                t.typeProblem = QStringLiteral("it is not stored as text");
            else
                t.text = v->textUpToNul();
            return t;
        },
        problems);
}

bool writeEnergySettings(const EnergySettings& s) {
    HiveStore* store = services().store;
    if (!store)
        return false;
    HiveStore::Transaction t(*store);
    if (!t.isOpen())
        return false;
    const auto texts = energySettingsTexts(s);
    for (const QString& name : allValueNames()) {
        const auto it =
            std::find_if(texts.begin(), texts.end(), [&](const auto& p) { return p.first == name; });
        const bool ok = it != texts.end()
                            ? store->setText(keys::Energy, name, it->second)
                            : (!store->value(keys::Energy, name) || store->removeValue(keys::Energy, name));
        if (!ok)
            return false;
    }
    return t.commit();
}

QString powerPairProblem(int voltageChannel, int currentChannel, const ChannelUnitNames& units) {
    if (!inRange(voltageChannel))
        return QStringLiteral("the voltage channel must be a channel number from 1 to %1").arg(kChannelCount);
    if (!inRange(currentChannel))
        return QStringLiteral("the current channel must be a channel number from 1 to %1").arg(kChannelCount);
    if (voltageChannel == currentChannel)
        return QStringLiteral("channel %1 cannot be both the voltage and the current channel")
            .arg(voltageChannel);
    const QString& vUnit = units[voltageChannel - 1];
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
        if (!p.defined())
            continue;
        const QString why = powerPairProblem(p.voltage, p.current, units);
        if (!why.isEmpty())
            problems << QStringLiteral("%1 is not counted: %2.").arg(powerDisplayName(s, n), why);
    }
    for (int n = 1; n <= kChannelCount; ++n) {
        if (!s.charge[n - 1].count)
            continue;
        const QString why = chargeChannelProblem(n, units);
        if (!why.isEmpty())
            problems << QStringLiteral("Charge of channel %1 is not counted: %2.").arg(n).arg(why);
    }
    return problems;
}

} // namespace vora
