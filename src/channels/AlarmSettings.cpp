#include "channels/AlarmSettings.h"

#include "channels/ChannelCount.h"
#include "platform/HiveStore.h"
#include "platform/Services.h"
#include "platform/StrictInt.h"
#include "settings/SettingNames.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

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

// Reads one value's text and reports what cannot be used; an absent or empty value yields
// nothing and no problem.
class Reader {
public:
    Reader(const std::function<StoredText(const QString&)>& stored, QStringList* problems)
        : stored_(stored)
        , problems_(problems) {}

    std::optional<QString> text(const QString& name) {
        const StoredText s = stored_(name);
        if (!s.typeProblem.isEmpty()) {
            report(name, QString(), s.typeProblem);
            return std::nullopt;
        }
        if (!s.text || s.text->trimmed().isEmpty())
            return std::nullopt;
        return s.text->trimmed();
    }

    void report(const QString& name, const QString& text, const QString& reason) {
        if (!problems_)
            return;
        const QString shown = text.isNull() ? QString() : QStringLiteral(" = '%1'").arg(text);
        *problems_ << QStringLiteral("Alarm setting '%1'%2 is ignored: %3.").arg(name, shown, reason);
    }

    // A finite decimal number with '.' or ',' as its decimal point.
    std::optional<double> number(const QString& name, bool nonNegative = false) {
        const auto t = text(name);
        if (!t)
            return std::nullopt;
        QString s = *t;
        if (s.count(u',') == 1 && !s.contains(u'.'))
            s.replace(u',', u'.');
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        bool ok = false;
        const double v = c.toDouble(s, &ok);
        if (!ok || !std::isfinite(v)) {
            report(name, *t, QStringLiteral("not a number"));
            return std::nullopt;
        }
        if (nonNegative && v < 0) {
            report(name, *t, QStringLiteral("must not be negative"));
            return std::nullopt;
        }
        return v;
    }

    std::optional<int> whole(const QString& name, int max, const QString& unit) {
        const auto t = text(name);
        if (!t)
            return std::nullopt;
        int v = 0;
        if (!tryStrictToInt(*t, v)) {
            report(name, *t, QStringLiteral("not a whole number of %1").arg(unit));
            return std::nullopt;
        }
        if (v < 0 || v > max) {
            report(name, *t, QStringLiteral("must be 0 to %1 %2").arg(max).arg(unit));
            return std::nullopt;
        }
        return v;
    }

    // One of two words, without regard to case.
    std::optional<bool> choice(const QString& name, const QString& yes, const QString& no) {
        const auto t = text(name);
        if (!t)
            return std::nullopt;
        if (t->compare(yes, Qt::CaseInsensitive) == 0)
            return true;
        if (t->compare(no, Qt::CaseInsensitive) == 0)
            return false;
        report(name, *t, QStringLiteral("must be '%1' or '%2'").arg(yes, no));
        return std::nullopt;
    }

private:
    const std::function<StoredText(const QString&)>& stored_;
    QStringList* problems_;
};

std::optional<AlarmAction> readAction(Reader& r, int n) {
    const auto relayText = r.text(alarmNames::actionRelay(n));
    const auto state = r.choice(alarmNames::actionState(n), QStringLiteral("on"), QStringLiteral("off"));
    if (!relayText || relayText->compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    int relay = 0;
    if (!tryStrictToInt(*relayText, relay) || relay < 1 || relay > kStoredRelays) {
        r.report(alarmNames::actionRelay(n), *relayText,
                 QStringLiteral("must be a relay number 1 to %1 or 'none'").arg(kStoredRelays));
        return std::nullopt;
    }
    return AlarmAction{relay, state.value_or(false)};
}

ChannelAlarm readChannel(Reader& r, int n) {
    ChannelAlarm a;
    a.enabled = r.choice(alarmNames::enabled(n), QStringLiteral("yes"), QStringLiteral("no")).value_or(false);
    a.low = r.number(alarmNames::low(n));
    a.high = r.number(alarmNames::high(n));
    a.hysteresis = r.number(alarmNames::hysteresis(n), true).value_or(0);
    a.delaySeconds =
        r.whole(alarmNames::delay(n), kMaxAlarmDelaySeconds, QStringLiteral("seconds")).value_or(0);
    a.action = readAction(r, n);
    // Thresholds that leave no normal range between them would hold an alarm for ever.
    if (a.low && a.high && *a.high <= *a.low) {
        r.report(alarmNames::high(n), alarmNumberText(*a.high),
                 QStringLiteral("must be above '%1' (%2)").arg(alarmNames::low(n), alarmNumberText(*a.low)));
        a.high.reset();
    }
    return a;
}

QStringList channelValueNames(int n) {
    return {alarmNames::enabled(n),    alarmNames::low(n),   alarmNames::high(n),
            alarmNames::hysteresis(n), alarmNames::delay(n), alarmNames::actionRelay(n),
            alarmNames::actionState(n)};
}

} // namespace

QString alarmNumberText(double v) {
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

AlarmSettings alarmSettingsFromTexts(const std::function<StoredText(const QString& name)>& stored,
                                     QStringList* problems) {
    Reader r(stored, problems);
    AlarmSettings s;
    for (int n = 1; n <= kChannelCount; ++n)
        s.channels[n - 1] = readChannel(r, n);
    s.noFrameSeconds =
        r.whole(alarmNames::NoFrameSeconds, kMaxNoFrameSeconds, QStringLiteral("seconds")).value_or(0);
    return s;
}

QList<std::pair<QString, QString>> alarmSettingsTexts(const AlarmSettings& s) {
    QList<std::pair<QString, QString>> texts;
    for (int n = 1; n <= kChannelCount; ++n) {
        const ChannelAlarm& a = s.channels[n - 1];
        if (a == ChannelAlarm{})
            continue;
        texts.append({alarmNames::enabled(n), a.enabled ? QStringLiteral("yes") : QStringLiteral("no")});
        texts.append({alarmNames::low(n), a.low ? alarmNumberText(*a.low) : QString()});
        texts.append({alarmNames::high(n), a.high ? alarmNumberText(*a.high) : QString()});
        texts.append({alarmNames::hysteresis(n), alarmNumberText(a.hysteresis)});
        texts.append({alarmNames::delay(n), QString::number(a.delaySeconds)});
        texts.append({alarmNames::actionRelay(n),
                      a.action ? QString::number(a.action->relay) : QStringLiteral("none")});
        texts.append({alarmNames::actionState(n),
                      a.action && a.action->on ? QStringLiteral("on") : QStringLiteral("off")});
    }
    if (s.noFrameSeconds != 0)
        texts.append({alarmNames::NoFrameSeconds, QString::number(s.noFrameSeconds)});
    return texts;
}

AlarmSettings readAlarmSettings(QStringList* problems) {
    HiveStore* store = services().store;
    if (!store)
        return {};
    const HiveStore::ReadBatch batch(*store);
    return alarmSettingsFromTexts(
        [store](const QString& name) {
            StoredText t;
            const auto v = store->value(keys::Alarms, name);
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

bool writeAlarmSettings(const AlarmSettings& s) {
    HiveStore* store = services().store;
    if (!store)
        return false;
    HiveStore::Transaction t(*store);
    if (!t.isOpen())
        return false;
    const auto texts = alarmSettingsTexts(s);
    QStringList all;
    for (int n = 1; n <= kChannelCount; ++n)
        all << channelValueNames(n);
    all << alarmNames::NoFrameSeconds;
    for (const QString& name : all) {
        const auto it =
            std::find_if(texts.begin(), texts.end(), [&](const auto& p) { return p.first == name; });
        const bool ok = it != texts.end()
                            ? store->setText(keys::Alarms, name, it->second)
                            : (!store->value(keys::Alarms, name) || store->removeValue(keys::Alarms, name));
        if (!ok)
            return false;
    }
    return t.commit();
}

} // namespace vora
