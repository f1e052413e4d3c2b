/*
 * Reads the service's settings and the device address through ReadSetting, turning each unusable
 * value into one sentence in the caller's problems list while keeping a default. number() parses
 * and range-checks a value, and read() turns an exception from the settings layer into a problem
 * plus an empty string, so an unreadable value also falls back to its default. The broker password
 * comes from a systemd credential directory first, else from a file whose permissions admit only
 * its owner, and readFile() strips trailing line ends so a password saved with a final newline is
 * used without it.
 */
#include "service/ServiceSettings.h"

#include "settings/SettingNames.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

namespace vora {

namespace {

// A whole number within [lo, hi], or `fallback` with a problem named.
int number(const QString& name, const QString& text, int lo, int hi, int fallback, QStringList& problems) {
    // A blank or whitespace-only value is not a problem: it means the default, e.g. an unset "Max
    // viewers" gives 8.
    if (text.trimmed().isEmpty())
        return fallback;
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // Example: "Viewer port" '70000' with range 1 to 65535 is named and 2001 is kept; "abc" fails
    // toInt and is treated the same way.
    if (!ok || v < lo || v > hi) {
        problems << QStringLiteral("\"%1\" is '%2': it must be a whole number from %3 to %4")
                        .arg(name, text)
                        .arg(lo)
                        .arg(hi);
        return fallback;
    }
    return v;
}

QString read(const QString& key, const QString& name, QStringList& problems) {
    try {
        return ReadSetting(key, name);
    } catch (const std::exception& e) {
        problems << QStringLiteral("\"%1\" cannot be read: %2").arg(name, QString::fromUtf8(e.what()));
        return {};
    }
}

QString readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    // Every trailing CR and LF goes, so "secret\r\n" becomes "secret"; spaces and tabs stay.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

} // namespace

ServiceSettings readServiceSettings(QStringList& problems) {
    using namespace serviceNames;
    ServiceSettings s;
    const QString address = read(Key, ViewerAddress, problems).trimmed();
    if (!address.isEmpty()) {
        QHostAddress a;
        // setAddress takes only a literal IP address, so a host name is named as a problem and the
        // default address stays.
        if (a.setAddress(address))
            s.viewers.address = a;
        else
            problems << QStringLiteral("\"%1\" is '%2': it must be an IP address such as 127.0.0.1")
                            .arg(ViewerAddress, address);
    }
    s.viewers.port =
        static_cast<quint16>(number(ViewerPort, read(Key, ViewerPort, problems), 1, 65535, 2001, problems));
    // Zero is accepted here, and with it ViewerServer::accept refuses every viewer, since the
    // count is always at least 0.
    s.viewers.maxViewers = number(MaxViewers, read(Key, MaxViewers, problems), 0, 1000, 8, problems);
    // The range starts at 0 because 0 turns the HTTP endpoint off.
    s.httpPort =
        static_cast<quint16>(number(HttpPort, read(Key, HttpPort, problems), 0, 65535, 8081, problems));
    s.passwordFile = read(Key, PasswordFile, problems).trimmed();

    s.deviceHost = read(keys::Root, names::InterfaceIp, problems).trimmed();
    if (s.deviceHost.isEmpty())
        problems << QStringLiteral("The device address (\"%1\") is not set").arg(names::InterfaceIp);
    // The fallback 0 lies outside the range, so it only comes back for an empty or invalid value;
    // an invalid port is then named twice, once by number() and once as not set.
    s.devicePort = number(names::Port, read(keys::Root, names::Port, problems), 1, 65535, 0, problems);
    if (s.devicePort == 0)
        problems << QStringLiteral("The device port (\"%1\") is not set").arg(names::Port);
    return s;
}

QString readBrokerPassword(const QString& passwordFile, QString& problem) {
    // The credential takes precedence; an absent or empty credential file falls through to the
    // settings' password file.
    const QString credentials = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
    if (!credentials.isEmpty()) {
        const QString password = readFile(QDir(credentials).filePath(QStringLiteral("mqtt-password")));
        if (!password.isEmpty())
            return password;
    }
    if (passwordFile.isEmpty())
        return {};
    const QFileInfo info(passwordFile);
    if (!info.exists()) {
        problem = QStringLiteral("The password file %1 does not exist").arg(passwordFile);
        return {};
    }
    // Any group or other bit, even execute alone, refuses the file; modes 0600 and 0400 pass.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (info.permissions() & others) {
        problem =
            QStringLiteral("The password file %1 is readable by others: make it mode 0600").arg(passwordFile);
        return {};
    }
    return readFile(passwordFile);
}

} // namespace vora
