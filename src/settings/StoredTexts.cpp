/*
 * Turns stored texts into checked values and writes groups of texts back. readStoredTexts opens a
 * read batch and hands its callback a lookup. A StoredTextReader built on that lookup calls it
 * once per read, converts the text to a trimmed string, number, bounded whole number or yes/no
 * choice, and appends a line for each text it ignores. writeStoredTexts replaces a group of names
 * in one transaction.
 */
#include "settings/StoredTexts.h"

#include "platform/HiveStore.h"
#include "platform/Services.h"
#include "platform/StrictInt.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace vora {

std::optional<QString> StoredTextReader::text(const QString& name, bool trim) {
    // stored_ is a reference, so the lookup passed to the constructor must outlive the reader.
    const StoredText s = stored_(name);
    // Reported with a null text, so the line carries no " = '...'" part.
    if (!s.typeProblem.isEmpty()) {
        report(name, QString(), s.typeProblem);
        return std::nullopt;
    }
    // Blank text counts as absent and is not reported: "  " yields nothing, the same as no value.
    if (!s.text || s.text->trimmed().isEmpty())
        return std::nullopt;
    return trim ? s.text->trimmed() : *s.text;
}

void StoredTextReader::report(const QString& name, const QString& text, const QString& reason) {
    if (!problems_)
        return;
    // isNull, not isEmpty, decides here: the type problem passes QString(), while number, whole
    // and choice pass a non-blank text.
    const QString shown = text.isNull() ? QString() : QStringLiteral(" = '%1'").arg(text);
    *problems_ << QStringLiteral("%1 '%2'%3 is ignored: %4.").arg(subject_, name, shown, reason);
}

std::optional<double> StoredTextReader::number(const QString& name, bool nonNegative) {
    const auto t = text(name);
    if (!t)
        return std::nullopt;
    QString s = *t;
    // A single comma with no point is taken as a decimal comma, so "3,5" becomes "3.5". "1,234.5"
    // keeps its comma and is rejected, because group separators are refused.
    if (s.count(u',') == 1 && !s.contains(u'.'))
        s.replace(u',', u'.');
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(s, &ok);
    // Infinite and NaN results are refused along with unparsable text.
    if (!ok || !std::isfinite(v)) {
        report(name, *t, QStringLiteral("not a number"));
        return std::nullopt;
    }
    // -0.0 passes because it does not compare below zero.
    if (nonNegative && v < 0) {
        report(name, *t, QStringLiteral("must not be negative"));
        return std::nullopt;
    }
    return v;
}

std::optional<int> StoredTextReader::whole(const QString& name, int min, int max, const QString& notWhole,
                                           const QString& outOfRange) {
    const auto t = text(name);
    if (!t)
        return std::nullopt;
    int v = 0;
    if (!tryStrictToInt(*t, v)) {
        report(name, *t, notWhole);
        return std::nullopt;
    }
    // The bounds are inclusive: with min 1 and max 9, both 1 and 9 pass and 10 is reported with
    // outOfRange.
    if (v < min || v > max) {
        report(name, *t, outOfRange);
        return std::nullopt;
    }
    return v;
}

std::optional<bool> StoredTextReader::choice(const QString& name, const QString& yes, const QString& no) {
    const auto t = text(name);
    if (!t)
        return std::nullopt;
    // The text arrives trimmed, so " YES " matches "yes". If yes and no are equal ignoring case,
    // yes wins.
    if (t->compare(yes, Qt::CaseInsensitive) == 0)
        return true;
    if (t->compare(no, Qt::CaseInsensitive) == 0)
        return false;
    report(name, *t, QStringLiteral("must be '%1' or '%2'").arg(yes, no));
    return std::nullopt;
}

bool readStoredTexts(const QString& key, const std::function<void(const StoredTexts&)>& read) {
    HiveStore* store = services().store;
    if (!store)
        return false;
    const HiveStore::ReadBatch batch(*store);
    // The lookup captures key by reference, so it is valid only while read runs.
    read([store, &key](const QString& name) {
        StoredText t;
        const auto v = store->value(key, name);
        // An absent value leaves both fields empty: the reader yields nothing without a report,
        // and no key is created, unlike ReadSetting.
        if (!v)
            return t;
        if (!v->isText())
            t.typeProblem = QStringLiteral("it is not stored as text");
        else
            t.text = v->textUpToNul();
        return t;
    });
    return true;
}

bool writeStoredTexts(const QString& key, const QStringList& names,
                      const QList<std::pair<QString, QString>>& texts) {
    HiveStore* store = services().store;
    if (!store)
        return false;
    HiveStore::Transaction t(*store);
    if (!t.isOpen())
        return false;
    for (const QString& name : names) {
        // A linear search in which the first pair with the name wins; pairs whose names are not in
        // names are never written.
        const auto it =
            std::find_if(texts.begin(), texts.end(), [&](const auto& p) { return p.first == name; });
        const bool ok = it != texts.end() ? store->setText(key, name, it->second)
                                          : (!store->value(key, name) || store->removeValue(key, name));
        // Returning here skips the commit, so none of this call's changes are committed.
        if (!ok)
            return false;
    }
    return t.commit();
}

} // namespace vora
