/*
 * Wraps the hive store from services() in single-value reads and writes that report key failures
 * with one shared message, plus a transactional multi-value write, a revision mark and a scoped
 * read batch. Each call looks the store up afresh, so a missing store is handled on every call
 * rather than once.
 */
#include "settings/Settings.h"

#include "platform/ErrorReport.h"
#include "platform/HiveStore.h"
#include "platform/Services.h"
#include "platform/VoraError.h"

namespace vora {

void reportKeyFailure(const QString& key) {
    reportMessage(QStringLiteral("Error opening/creating key : ") + key);
}

QString ReadSetting(const QString& key, const QString& name) {
    HiveStore* store = services().store;
    if (!store) {
        reportKeyFailure(key);
        return {};
    }
    // A stored value implies its key exists, so the common case is one lookup.
    auto value = store->value(key, name);
    // A missing value may mean a missing key, so the key is created. A failed creation is only
    // reported, and either way the text is empty.
    if (!value) {
        if (!store->createKey(key))
            reportKeyFailure(key);
        return {};
    }
    // The only path on which ReadSetting leaves by throwing instead of returning text.
    if (!value->isText())
        throw VoraError(QStringLiteral("Invalid data type for '%1'").arg(name));
    return value->textUpToNul();
}

QString PeekSetting(const QString& key, const QString& name) {
    HiveStore* store = services().store;
    if (!store)
        return {};
    const auto value = store->value(key, name);
    return value && value->isText() ? value->textUpToNul() : QString();
}

std::optional<SettingsMark> currentSettingsMark() {
    HiveStore* store = services().store;
    if (!store)
        return std::nullopt;
    return store->revision();
}

SettingsReadBatch::SettingsReadBatch() {
    if (HiveStore* store = services().store)
        batch_ = std::make_unique<HiveStore::ReadBatch>(*store);
}

SettingsReadBatch::~SettingsReadBatch() = default;

void WriteSetting(const QString& key, const QString& name, const QString& text) {
    HiveStore* store = services().store;
    if (!store || !store->setText(key, name, text))
        reportKeyFailure(key);
}

bool WriteSettings(const QString& key, const QList<std::pair<QString, QString>>& texts) {
    HiveStore* store = services().store;
    // Once ok is false, the remaining setText calls and the commit are skipped by
    // short-circuiting, so a failure is reported exactly once, after the transaction's scope has
    // ended.
    bool ok = store != nullptr;
    if (ok) {
        HiveStore::Transaction t(*store);
        ok = t.isOpen();
        for (const auto& [name, text] : texts)
            ok = ok && store->setText(key, name, text);
        ok = ok && t.commit();
    }
    if (!ok)
        reportKeyFailure(key);
    return ok;
}

} // namespace vora
