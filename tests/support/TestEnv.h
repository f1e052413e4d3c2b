#pragma once

#include "platform/HiveStore.h"
#include "platform/Services.h"
#include "support/FakeClock.h"
#include "support/ScriptedInteraction.h"

#include <QTemporaryDir>

#include <memory>

namespace vora::test {

// A private world for one test: a hive store file in a temporary folder (XDG_CONFIG_HOME points
// there), a scripted user interaction, a settable clock and the fixed regional profile
// (dd.MM.yyyy, HH:mm:ss, decimal comma).
class TestEnv {
public:
    TestEnv();
    ~TestEnv();

    QString dir() const { return dir_.path(); }
    HiveStore& store() { return *store_; }
    QString storePath() const { return store_->filePath(); }

    // Reads a text value directly from the store; empty when absent.
    QString stored(const QString& key, const QString& name);
    bool has(const QString& key, const QString& name);

    ScriptedInteraction ui;
    FakeClock clock;

private:
    QTemporaryDir dir_;
    QByteArray previousXdg_;
    QByteArray previousXdgData_;
    std::unique_ptr<HiveStore> store_;
    std::unique_ptr<ScopedServices> scope_;
    std::unique_ptr<ScopedInteraction> interaction_;
};

} // namespace vora::test
