#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace vora {

// The stored text of a value by name, or nothing when the value is absent; a value stored with
// another type than text is passed as a problem text instead (see below).
struct StoredText {
    std::optional<QString> text;
    QString typeProblem; // not empty: the value exists but is not text
};

using StoredTexts = std::function<StoredText(const QString& name)>;

// Reads one value's text and reports what cannot be used; an absent or empty value yields
// nothing and no problem. Each problem is one line "<subject> '<name>' = '<text>' is ignored:
// <reason>." appended to `problems` (when given).
class StoredTextReader {
public:
    StoredTextReader(const StoredTexts& stored, QStringList* problems, const QString& subject)
        : stored_(stored)
        , problems_(problems)
        , subject_(subject) {}

    // The text, trimmed unless `trim` is false (a text of blanks alone counts as absent).
    std::optional<QString> text(const QString& name, bool trim = true);
    // `text` null: the line names no text.
    void report(const QString& name, const QString& text, const QString& reason);

    // A finite decimal number with '.' or ',' as its decimal point.
    std::optional<double> number(const QString& name, bool nonNegative = false);
    // A whole number in min..max; `notWhole` or `outOfRange` is the reason reported.
    std::optional<int> whole(const QString& name, int min, int max, const QString& notWhole,
                             const QString& outOfRange);
    // One of two words, without regard to case.
    std::optional<bool> choice(const QString& name, const QString& yes, const QString& no);

private:
    const StoredTexts& stored_;
    QStringList* problems_;
    QString subject_;
};

// Calls `read` with the texts stored under `key`, in one read batch and without creating the
// key. False (and `read` not called) when there is no store.
bool readStoredTexts(const QString& key, const std::function<void(const StoredTexts&)>& read);

// Stores `texts` under `key` in one commit and removes every other value of `names` (so that
// defaults leave no value). False (and nothing changed) when the store refuses.
bool writeStoredTexts(const QString& key, const QStringList& names,
                      const QList<std::pair<QString, QString>>& texts);

} // namespace vora
