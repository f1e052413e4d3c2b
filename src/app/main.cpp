#include "app/CommandLine.h"
#include "app/Logo.h"
#include "app/QuitOnSignal.h"
#include "app/TFirm.h"
#include "app/TForm10.h"
#include "link/ui/NetworkPanel.h"
#include "platform/HiveStore.h"
#include "platform/Services.h"
#include "platform/ui/WidgetInteraction.h"
#include "provisioning/ui/TForm1.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>

namespace {

QStringList rawArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char** argv) {
    // The command line and the display are checked before Qt starts: --help and --version need
    // neither a window nor the settings, and Qt aborts when it finds no display.
    const QStringList arguments = rawArguments(argc, argv);
    const vora::StartRequest request = vora::parseCommandLine(arguments);
    if (!request.run) {
        std::fputs(qPrintable(request.standardOutput), stdout);
        std::fputs(qPrintable(request.standardError), stderr);
        return request.exitCode;
    }
    if (!vora::displayAvailable(arguments)) {
        std::fprintf(stderr, "%s\n", qPrintable(vora::noDisplayMessage()));
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VORA"));
    QApplication::setOrganizationName(QStringLiteral("Tavrel"));
    QApplication::setWindowIcon(QIcon(vora::logoPixmap(128)));
    vora::quitOnTerminationSignals();

    QString notice;
    auto store = vora::HiveStore::open(vora::HiveStore::defaultPath(), &notice);
    vora::WidgetInteraction ui;
    vora::ScopedServices scope(
        {.store = store.get(), .reports = &ui, .regional = vora::RegionalFormat::fromSystem()});
    vora::ScopedInteraction interaction(&ui);
    if (!notice.isEmpty())
        ui.showMessage(notice);
    store->setNoticeHandler([&ui](const QString& text) { ui.showMessage(text); });

    // Created in this order; the About and WiFi setup windows stay hidden until asked for.
    vora::TForm10 mainWindow;
    vora::TFirm about;
    vora::TForm1 wifiSetup;
    about.setAttribute(Qt::WA_QuitOnClose, false);
    wifiSetup.setAttribute(Qt::WA_QuitOnClose, false);
    mainWindow.setAboutWindow(&about);
    mainWindow.setWifiSetupWindow(&wifiSetup);
    mainWindow.show();
    // Opt-in: connect to the stored device address as soon as the window is up.
    if (request.connect)
        QTimer::singleShot(0, &mainWindow, [&mainWindow] { mainWindow.network().ConnectClick(); });
    const int code = QApplication::exec();
    return code;
}
