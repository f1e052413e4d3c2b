// vora-service: the headless program. Owns the controller's link around the clock, records the
// history, publishes to MQTT, switches the relays by the schedule, re-serves the frames to
// viewers and answers HTTP; logs to stderr for journald and speaks systemd's notify protocol.
#include "platform/HiveStore.h"
#include "platform/Services.h"
#include "publishing/MqttSettings.h"
#include "service/LogReports.h"
#include "service/LogSink.h"
#include "service/Service.h"
#include "service/ServiceSettings.h"
#include "service/SignalWatch.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

namespace {

// Validates the settings without starting anything: each reason on its own line.
int checkConfig(vora::LogSink& log) {
    // Filled by open() but not used here.
    QString notice;
    auto store = vora::HiveStore::open(vora::HiveStore::defaultPath(), &notice);
    if (!store) {
        std::fprintf(stderr, "The settings store %s cannot be opened\n",
                     qPrintable(vora::HiveStore::defaultPath()));
        return 1;
    }
    vora::LogReports reports(log);
    // The store, the reports and the regional format stay installed for the rest of this function,
    // while the settings below are read.
    vora::ScopedServices scope(
        {.store = store.get(), .reports = &reports, .regional = vora::RegionalFormat::fromSystem()});
    QStringList problems;
    const vora::ServiceSettings s = vora::readServiceSettings(problems);
    // HTTP port 0 means off, so only an equal non-zero port clashes, e.g. both set to 2001.
    if (s.httpPort != 0 && s.httpPort == s.viewers.port)
        problems << QStringLiteral("\"Viewer port\" and \"HTTP port\" are both %1").arg(s.httpPort);
    try {
        const vora::MqttSettings mqtt = vora::readMqttSettings();
        if (mqtt.enabled && mqtt.host.trimmed().isEmpty())
            problems << QStringLiteral("MQTT publishing is on but no broker host is set");
        QString problem;
        // The password is looked at only when publishing is on, and its value is discarded: only a
        // refused file becomes a problem, while no password at all is not one.
        if (mqtt.enabled)
            vora::readBrokerPassword(s.passwordFile, problem);
        if (!problem.isEmpty())
            problems << problem;
    } catch (const std::exception& e) {
        problems << QStringLiteral("MQTT settings: %1").arg(QString::fromUtf8(e.what()));
    }
    // The store's path goes to stdout and each problem to stderr, so the two can be told apart.
    std::printf("Settings: %s\n", qPrintable(vora::HiveStore::defaultPath()));
    for (const QString& p : problems)
        std::fprintf(stderr, "%s\n", qPrintable(p));
    if (problems.isEmpty())
        std::printf("The configuration is usable.\n");
    // The exit code is 0 only when no problem was named.
    return problems.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vora-service"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VORA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The VORA service: owns the controller's link, records the history, publishes to MQTT, "
        "switches the relays by the schedule and re-serves the frames to viewers.\n"
        "Signals: SIGTERM/SIGINT stop, SIGHUP reads the settings again."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption config(
        QStringLiteral("config"), QStringLiteral("Settings folder (default: $XDG_CONFIG_HOME or ~/.config)."),
        QStringLiteral("DIR"));
    const QCommandLineOption data(
        QStringLiteral("data"), QStringLiteral("History folder (default: $XDG_DATA_HOME or ~/.local/share)."),
        QStringLiteral("DIR"));
    const QCommandLineOption check(
        QStringLiteral("check-config"),
        QStringLiteral("Validate the settings, print the reasons and exit 0 or 1."));
    parser.addOptions({config, data, check});
    parser.process(app);

    // The store and the history find their files through these, as in the desktop program.
    if (parser.isSet(config))
        qputenv("XDG_CONFIG_HOME", QDir(parser.value(config)).absolutePath().toLocal8Bit());
    // The folders are made absolute here, so a relative argument keeps meaning the folder it named
    // when the program started.
    if (parser.isSet(data))
        qputenv("XDG_DATA_HOME", QDir(parser.value(data)).absolutePath().toLocal8Bit());

    vora::LogSink log;
    // From here Qt's messages go to the log; the check-config path returns without detaching it.
    vora::LogSink::captureQtMessages(&log);
    if (parser.isSet(check))
        return checkConfig(log);

    vora::Service service(log);
    // Declared after the service, so it is destroyed first and puts back the default signal
    // actions before the service goes.
    vora::SignalWatch signalWatch;
    // stop() runs before exit, so the history is written and "offline" published before exec
    // returns.
    QObject::connect(&signalWatch, &vora::SignalWatch::terminate, &app, [&](int) {
        service.stop();
        QCoreApplication::exit(0);
    });
    QObject::connect(&signalWatch, &vora::SignalWatch::reload, &service, &vora::Service::reload);
    // A failed start is still followed by stop, which releases whatever start had already opened.
    if (!service.start()) {
        service.stop();
        return 1;
    }
    const int code = QCoreApplication::exec();
    // After a signal stop() has already run once; the header calls it idempotent, so this second
    // call is expected.
    service.stop();
    // Detached before the sink goes out of scope, so a late Qt message does not reach a destroyed
    // log.
    vora::LogSink::captureQtMessages(nullptr);
    return code;
}
