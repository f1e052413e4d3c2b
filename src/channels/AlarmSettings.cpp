/*
 * Turns the stored alarm texts into AlarmSettings and back. Each value is stored under a
 * per-channel name such as "Channel3 low", built by the alarmNames functions. Reading goes through
 * one StoredTextReader, which collects a problem line for each malformed value, and the
 * per-channel values are checked against each other afterwards. Writing emits texts only for
 * channels that differ from the default. writeAlarmSettings hands the store the full list of value
 * names, so any name that gets no text is removed.
 */
#include "channels/AlarmSettings.h"

#include "channels/ChannelCount.h"
#include "platform/StrictInt.h"
#include "settings/SettingNames.h"

#include <QLocale>

namespace vora {

namespace alarmNames {
QString low(int channel) {
    return QStringLiteral("Channel%1 low").arg(channel);
}
QString high(int channel) {
    return QStringLiteral("Channel%1 high").arg(channel);
}
QString hysteresis(int channel) {
    return QStringLiteral("Channel%1 hysteresis").arg(channel);
}
QString delay(int channel) {
    return QStringLiteral("Channel%1 delay").arg(channel);
}
QString enabled(int channel) {
    return QStringLiteral("Channel%1 enabled").arg(channel);
}
QString actionRelay(int channel) {
    return QStringLiteral("Channel%1 action relay").arg(channel);
}
QString actionState(int channel) {
    return QStringLiteral("Channel%1 action state").arg(channel);
}
} // namespace alarmNames

namespace {

using Reader = StoredTextReader;

// The reason text covers an unparsable value, and the range text covers a number outside 0 to max.
std::optional<int> wholeSeconds(Reader& r, const QString& name, int max) {
    return r.whole(name, 0, max, QStringLiteral("not a whole number of seconds"),
                   QStringLiteral("must be 0 to %1 seconds").arg(max));
}

// The state is read before the relay is checked, so the state value is looked at even when the
// relay is "none" or absent.
std::optional<AlarmAction> readAction(Reader& r, int n) {
    const auto relayText = r.text(alarmNames::actionRelay(n));
    const auto state = r.choice(alarmNames::actionState(n), QStringLiteral("on"), QStringLiteral("off"));
    // An absent relay text, or "none" in any letter case, means the channel has no action.
    if (!relayText || relayText->compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    int relay = 0;
    // Only a strict integer from 1 to kStoredRelays is accepted. Any other text is reported
    // against the relay name and yields no action, so the state read above is dropped.
    if (!tryStrictToInt(*relayText, relay) || relay < 1 || relay > kStoredRelays) {
        r.report(alarmNames::actionRelay(n), *relayText,
                 QStringLiteral("must be a relay number 1 to %1 or 'none'").arg(kStoredRelays));
        return std::nullopt;
    }
    // A missing or malformed state falls back to off.
    return AlarmAction{relay, state.value_or(false)};
}

ChannelAlarm readChannel(Reader& r, int n) {
    ChannelAlarm a;
    // Each value falls back to its default independently, so one bad value never discards the rest
    // of the channel.
    a.enabled = r.choice(alarmNames::enabled(n), QStringLiteral("yes"), QStringLiteral("no")).value_or(false);
    a.low = r.number(alarmNames::low(n));
    a.high = r.number(alarmNames::high(n));
    a.hysteresis = r.number(alarmNames::hysteresis(n), true).value_or(0);
    a.delaySeconds = wholeSeconds(r, alarmNames::delay(n), kMaxAlarmDelaySeconds).value_or(0);
    a.action = readAction(r, n);
    // Thresholds that leave no normal range between them would hold an alarm for ever.
    if (a.low && a.high && *a.high <= *a.low) {
        r.report(alarmNames::high(n), alarmNumberText(*a.high),
                 QStringLiteral("must be above '%1' (%2)").arg(alarmNames::low(n), alarmNumberText(*a.low)));
        a.high.reset();
    }
    return a;
}

// The names are in the same order in which alarmSettingsTexts emits a channel's values.
QStringList channelValueNames(int n) {
    return {alarmNames::enabled(n),    alarmNames::low(n),   alarmNames::high(n),
            alarmNames::hysteresis(n), alarmNames::delay(n), alarmNames::actionRelay(n),
            alarmNames::actionState(n)};
}

} // namespace

// Qt's QString::number ignores the locale, so the decimal point is always '.', and 2.5 gives "2.5"
// rather than a padded or rounded form.
QString alarmNumberText(double v) {
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

AlarmSettings alarmSettingsFromTexts(const std::function<StoredText(const QString& name)>& stored,
                                     QStringList* problems) {
    Reader r(stored, problems, QStringLiteral("Alarm setting"));
    AlarmSettings s;
    // Channel n is read into index n-1, for n from 1 to kChannelCount.
    for (int n = 1; n <= kChannelCount; ++n)
        s.channels[n - 1] = readChannel(r, n);
    // The no-frame limit is read after all channels, through the same reader, so its problem line
    // follows theirs.
    s.noFrameSeconds = wholeSeconds(r, alarmNames::NoFrameSeconds, kMaxNoFrameSeconds).value_or(0);
    return s;
}

QList<std::pair<QString, QString>> alarmSettingsTexts(const AlarmSettings& s) {
    QList<std::pair<QString, QString>> texts;
    for (int n = 1; n <= kChannelCount; ++n) {
        const ChannelAlarm& a = s.channels[n - 1];
        // A channel equal to the default definition gets no texts at all, so its stored values are
        // removed on write.
        if (a == ChannelAlarm{})
            continue;
        texts.append({alarmNames::enabled(n), a.enabled ? QStringLiteral("yes") : QStringLiteral("no")});
        // An absent threshold is stored as an empty text, which reads back as absent.
        texts.append({alarmNames::low(n), a.low ? alarmNumberText(*a.low) : QString()});
        texts.append({alarmNames::high(n), a.high ? alarmNumberText(*a.high) : QString()});
        texts.append({alarmNames::hysteresis(n), alarmNumberText(a.hysteresis)});
        texts.append({alarmNames::delay(n), QString::number(a.delaySeconds)});
        texts.append({alarmNames::actionRelay(n),
                      a.action ? QString::number(a.action->relay) : QStringLiteral("none")});
        texts.append({alarmNames::actionState(n),
                      a.action && a.action->on ? QStringLiteral("on") : QStringLiteral("off")});
    }
    // A zero limit, meaning off, is left out in the same way.
    if (s.noFrameSeconds != 0)
        texts.append({alarmNames::NoFrameSeconds, QString::number(s.noFrameSeconds)});
    return texts;
}

AlarmSettings readAlarmSettings(QStringList* problems) {
    AlarmSettings s;
    // If the callback is never called, s stays the default-constructed settings.
    readStoredTexts(keys::Alarms,
                    [&](const StoredTexts& stored) { s = alarmSettingsFromTexts(stored, problems); });
    return s;
}

QStringList alarmValueNames() {
    QStringList all;
    for (int n = 1; n <= kChannelCount; ++n)
        all << channelValueNames(n);
    all << alarmNames::NoFrameSeconds;
    return all;
}

bool writeAlarmSettings(const AlarmSettings& s) {
    // Every alarm value name is passed along with the texts, so names without a text are the ones
    // the store removes.
    return writeStoredTexts(keys::Alarms, alarmValueNames(), alarmSettingsTexts(s));
}

} // namespace vora
