/*
 * Gives each test its own world: XDG_CONFIG_HOME and XDG_DATA_HOME are pointed at the temporary
 * folder before the store opens at its default path, and the services are registered from that
 * store, `ui` and `clock`.
 */
#include "support/TestEnv.h"

namespace vora::test {

TestEnv::TestEnv()
    : previousXdg_(qgetenv("XDG_CONFIG_HOME"))
    , previousXdgData_(qgetenv("XDG_DATA_HOME")) {
    qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
    // The measurement history goes to the test's folder too, never to the user's.
    qputenv("XDG_DATA_HOME", (dir_.path() + QStringLiteral("/data")).toUtf8());
    store_ = HiveStore::open(HiveStore::defaultPath());
    Services s;
    s.store = store_.get();
    s.reports = &ui;
    s.clock = &clock;
    s.regional = RegionalFormat::testProfile();
    scope_ = std::make_unique<ScopedServices>(s);
    interaction_ = std::make_unique<ScopedInteraction>(&ui);
}

// Teardown runs in reverse order: the scopes that refer to `ui` and the store go first, then the
// store, and the variables are put back last.
TestEnv::~TestEnv() {
    interaction_.reset();
    scope_.reset();
    store_.reset();
    qputenv("XDG_CONFIG_HOME", previousXdg_);
    qputenv("XDG_DATA_HOME", previousXdgData_);
}

QString TestEnv::stored(const QString& key, const QString& name) {
    auto v = store_->value(key, name);
    // A missing value and a stored empty text both read as empty here; `has` tells the two apart.
    return v ? v->text : QString();
}

bool TestEnv::has(const QString& key, const QString& name) {
    return store_->value(key, name).has_value();
}

} // namespace vora::test
