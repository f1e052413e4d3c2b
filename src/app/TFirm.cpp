#include "app/TFirm.h"

#include "app/Logo.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace vora {

namespace {

QGroupBox* contactPanel(const QString& title, const QString& text, QWidget* parent) {
    auto* panel = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(panel);
    auto* label = new QLabel(text, panel);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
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
    right->addWidget(
        contactPanel(QStringLiteral("Manufacturer"),
                     QStringLiteral("Company name\nStreet and number\nPost code and town\nCountry"), this));
    right->addWidget(contactPanel(QStringLiteral("Support"),
                                  QStringLiteral("Telephone: (to be filled in)\nE-mail: (to be filled in)\n"
                                                 "Web: (to be filled in)"),
                                  this));
    right->addStretch();
    layout->addLayout(right, 1);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace vora
