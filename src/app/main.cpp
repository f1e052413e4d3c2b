#include "app/Logo.h"
#include "app/QuitOnSignal.h"
#include "app/TFirm.h"
#include "app/TForm10.h"
#include "link/DeviceLink.h"
#include "platform/HiveStore.h"
#include "platform/Services.h"
#include "platform/UserInteraction.h"
#include "provisioning/TForm1.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VORA"));
    QApplication::setOrganizationName(QStringLiteral("Tavrel"));
    QApplication::setWindowIcon(QIcon(vora::logoPixmap(128)));

    QString notice;
    auto store = vora::HiveStore::open(vora::HiveStore::defaultPath(), &notice);
    vora::WidgetInteraction ui;
    vora::ScopedServices scope(
        {.store = store.get(), .ui = &ui, .regional = vora::RegionalFormat::fromSystem()});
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
    vora::closeOnTerminationSignals(&mainWindow);
    mainWindow.show();
    // Opt-in: connect to the stored device address as soon as the window is up.
    if (QApplication::arguments().contains(QStringLiteral("--connect")))
        QTimer::singleShot(0, &mainWindow, [&mainWindow] { mainWindow.link().ConnectClick(); });
    const int code = QApplication::exec();
    return code;
}
