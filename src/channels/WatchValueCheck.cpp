#include "channels/WatchValueCheck.h"

#include "channels/AlarmSettings.h"
#include "channels/EnergySettings.h"

namespace vora {

namespace {
bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

bool isWatchSettingsKey(const QString& key) {
    return sameName(key, keys::Alarms) || sameName(key, keys::Energy);
}

QString watchValueProblem(const QString& key, const QString& name, const QString& text,
                          const StoredTexts& others) {
    if (!isWatchSettingsKey(key))
        return {};
    const bool alarms = sameName(key, keys::Alarms);
    const QStringList known = alarms ? alarmValueNames() : energyValueNames();
    QString spelled;
    for (const QString& k : known)
        if (sameName(k, name))
            spelled = k;
    if (spelled.isEmpty())
        return QStringLiteral("'%1' is not a value of %2.").arg(name, alarms ? keys::Alarms : keys::Energy);
    // The key as it reads now and as it would with this text in place: a problem that only the
    // new text brings (also one it makes with another value, such as a high below the low) is
    // the reason.
    const auto problemsOf = [alarms](const StoredTexts& stored) {
        QStringList problems;
        if (alarms)
            alarmSettingsFromTexts(stored, &problems);
        else
            energySettingsFromTexts(stored, &problems);
        return problems;
    };
    const QStringList before =
        problemsOf([&](const QString& n) { return sameName(n, spelled) ? StoredText{} : others(n); });
    const QStringList after = problemsOf([&](const QString& n) {
        return sameName(n, spelled) ? StoredText{text, {}} : others(n);
    });
    for (const QString& p : after)
        if (!before.contains(p))
            return QString(p).replace(QStringLiteral(" is ignored: "), QStringLiteral(" cannot be used: "));
    return {};
}

} // namespace vora
