#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace vora {

// The broker password in the desktop keyring (Secret Service, through QtKeychain); never in the
// settings store or any file. Where no keyring service answers, the password is kept in this
// running program only and is gone when it ends.
class PasswordStore : public QObject {
    Q_OBJECT
public:
    explicit PasswordStore(QObject* parent = nullptr);

    // Reads the password; `done` runs on this object's thread once it is known (empty when none).
    void read(std::function<void(const QString& password)> done);
    // Stores it; `done` runs when the keyring has answered.
    void write(const QString& password, std::function<void()> done = {});

    // True once the keyring failed to answer: the password lives for this session only.
    static bool sessionOnly();
    static QString sessionOnlyNote();
    static QString keyringError();

    static const QString kService;
    static const QString kKey;
};

} // namespace vora
