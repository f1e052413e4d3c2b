#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <utility>

namespace vora::test {

// Points HOME and the XDG folders of this process (and of every child it starts) at a temporary
// folder of its own for as long as it lives, so no test or benchmark ever reads or writes the
// real user's settings, history or keyring. Made in main, before any application object. A test
// program started by a test (a second copy, a child window) shares its parent's folders.
class PrivateHome {
public:
    PrivateHome() {
        if (!qEnvironmentVariableIsEmpty(kMarker))
            return;
        const QString root = dir_.emplace().path();
        qputenv(kMarker, QFile::encodeName(root));
        const std::pair<const char*, const char*> folders[] = {
            {"HOME", "/home"},
            {"XDG_CONFIG_HOME", "/home/.config"},
            {"XDG_DATA_HOME", "/home/.local/share"},
            {"XDG_CACHE_HOME", "/home/.cache"},
            {"XDG_STATE_HOME", "/home/.local/state"},
            {"XDG_RUNTIME_DIR", "/run"},
        };
        for (const auto& [variable, folder] : folders) {
            const QString path = root + QString::fromLatin1(folder);
            QDir().mkpath(path);
            qputenv(variable, QFile::encodeName(path));
        }
        // The runtime folder must be private, as the session's own is.
        QFile::setPermissions(root + QStringLiteral("/run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

private:
    static constexpr const char* kMarker = "VORA_TEST_HOME";
    std::optional<QTemporaryDir> dir_;
};

} // namespace vora::test
