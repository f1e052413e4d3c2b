/*
 * Builds the About window, a fixed-size top-level window. The logo sits at the left. The right
 * column has a bold tagline and two group boxes of selectable, wrapped text: one for the program
 * and Qt versions, one for a description. The window is centred on the primary screen's free area
 * once it is built.
 */
#include "app/TFirm.h"

#include "app/Logo.h"
#include "platform/Version.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace vora {

namespace {

// Each panel's label can be selected with the mouse. Word wrap keeps long text inside the
// fixed-width window.
QGroupBox* contactPanel(const QString& title, const QString& text, QWidget* parent) {
    auto* panel = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(panel);
    auto* label = new QLabel(text, panel);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    layout->addWidget(label);
    return panel;
}

} // namespace

TFirm::TFirm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Firm"));
    setWindowTitle(QStringLiteral("About"));
    // The size is fixed, so everything laid out below has to fit in 782 by 425 and the user cannot
    // resize the window.
    setFixedSize(kClientWidth, kClientHeight);

    auto* layout = new QHBoxLayout(this);
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("Logo"));
    logo->setPixmap(logoPixmap(300));
    layout->addWidget(logo);

    auto* right = new QVBoxLayout();
    auto* tagline =
        new QLabel(QStringLiteral("VORA solar controller — the sun, measured and switched."), this);
    tagline->setObjectName(QStringLiteral("Tagline"));
    QFont big = tagline->font();
    big.setPixelSize(18);
    big.setBold(true);
    tagline->setFont(big);
    tagline->setWordWrap(true);
    right->addWidget(tagline);
    auto* version = contactPanel(
        QStringLiteral("Program"),
        QStringLiteral("VORA solar controller, version %1\nBuilt with Qt %2, running on Qt %3")
            .arg(programVersion(), QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion())),
        this);
    version->setObjectName(QStringLiteral("Version"));
    right->addWidget(version);
    auto* description = contactPanel(
        QStringLiteral("What it does"),
        QStringLiteral("The desktop companion of the VORA WiFi solar controller. It shows the nine "
                       "measurement channels live on meters, records them into logs and charts, "
                       "switches four relays on a time-and-date schedule and sets up the "
                       "controller's WiFi module over a serial port.\n\n"
                       "Help: the README beside the program, and vora --help."),
        this);
    description->setObjectName(QStringLiteral("Description"));
    right->addWidget(description);
    // The stretch at the bottom keeps the panels at the top of the column.
    right->addStretch();
    // Stretch 1 gives the right column all the width the logo leaves.
    layout->addLayout(right, 1);

    // Centres using rect(), the fixed client area. With no primary screen, the window stays
    // wherever the system puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace vora
