#include "channels/ui/ChannelCell.h"

#include "channels/ChannelCount.h"
#include "channels/ChannelUnits.h"
#include "channels/UnitSymbol.h"
#include "channels/ui/UnitSelector.h"
#include "widgets/AnalogMeter.h"
#include "widgets/LockedControls.h"
#include "widgets/Readout.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vora {

bool isEnableBoxLocked(int channel) {
    return channel == 4 || channel == 5 || channel == 8 || channel == 9;
}

QWidget* buildChannelCell(Channel& channel, QWidget* parent, LockedControls* locked) {
    LockedControls own;
    LockedControls& locks = locked ? *locked : own;
    const int n = channel.number;
    auto* cell = new QFrame(parent);
    cell->setObjectName(QStringLiteral("Cell%1").arg(n));
    cell->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(3);

    channel.enable = new QCheckBox(QStringLiteral("Enable/Disable measurement"), cell);
    channel.enable->setObjectName(QStringLiteral("EnDis%1").arg(n));
    if (isEnableBoxLocked(n))
        locks.lock(channel.enable);
    layout->addWidget(channel.enable);

    // The read-out sits in the meter's lower right corner: both share one grid cell.
    auto* dial = new QGridLayout();
    const ChannelRecord blank = ChannelModel().record(n);
    channel.meter = new AnalogMeter(cell, blank.rangeMin, blank.rangeMax);
    channel.meter->setObjectName(QStringLiteral("Meter%1").arg(n));
    channel.meter->setToolTip(QStringLiteral("Analog measurement"));
    // The cell's background is the page's plain one: the meter fills its corners with it itself,
    // so a needle's move repaints the meter alone, not the cell and the page behind it.
    channel.meter->setAutoFillBackground(true);
    dial->addWidget(channel.meter, 0, 0);
    channel.digital = new Readout(kBlankReadout, cell);
    channel.digital->setObjectName(QStringLiteral("Meter%1dig").arg(n));
    channel.digital->setFixedWidth(72);
    QPalette digits = channel.digital->palette();
    digits.setColor(QPalette::Base, Qt::black);
    digits.setColor(QPalette::Text, QColor(0x30, 0xff, 0x30));
    channel.digital->setPalette(digits);
    QFont bold = channel.digital->font();
    bold.setBold(true);
    channel.digital->setFont(bold);
    // The unit stands beside the number in a label of its own, so the read-out's text stays the
    // bare value.
    auto* corner = new QHBoxLayout();
    corner->setSpacing(2);
    corner->addWidget(channel.digital);
    channel.unitLabel = new QLabel(cell);
    channel.unitLabel->setObjectName(QStringLiteral("Meter%1Unit").arg(n));
    channel.unitLabel->setToolTip(QStringLiteral("Unit of the read-out"));
    channel.unitLabel->setFont(bold);
    QPalette unitColours = channel.unitLabel->palette();
    unitColours.setColor(QPalette::Window, Qt::black);
    unitColours.setColor(QPalette::WindowText, QColor(0x30, 0xff, 0x30));
    channel.unitLabel->setPalette(unitColours);
    channel.unitLabel->setAutoFillBackground(true);
    channel.unitLabel->setContentsMargins(3, 0, 3, 0);
    channel.unitLabel->setMinimumWidth(
        channel.unitLabel->fontMetrics().horizontalAdvance(QStringLiteral("°C")));
    corner->addWidget(channel.unitLabel);
    dial->addLayout(corner, 0, 0, Qt::AlignRight | Qt::AlignBottom);
    layout->addLayout(dial, 1);

    channel.valueLabel = new QLabel(cell);
    channel.valueLabel->setObjectName(QStringLiteral("Meter%1Value").arg(n));
    channel.valueLabel->setVisible(false);
    // Never shown, yet given a new text with nearly every frame: as plain text it is not checked
    // for markup, and with a name of its own it does not announce each text to the accessibility
    // layer (which Qt does for an unnamed label, looking the label up each time).
    channel.valueLabel->setTextFormat(Qt::PlainText);
    channel.valueLabel->setAccessibleName(QStringLiteral("Channel %1 value").arg(n));

    channel.unit = new UnitSelector(n, unitsOf(n), cell);
    channel.unit->setObjectName(QStringLiteral("Meter%1DropDown").arg(n));
    channel.unit->setToolTip(QStringLiteral("Unit selector"));
    if (n == kSensorChannel)
        locks.lock(channel.unit);
    layout->addWidget(channel.unit);
    channel.unitLabel->setText(unitSymbol(channel.unit->currentText()));
    return cell;
}

} // namespace vora
