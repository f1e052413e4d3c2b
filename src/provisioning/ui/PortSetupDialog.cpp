/*
 * Builds the port setup form and reads the user's choices back into PortSettings. The constructor
 * fills six combo boxes from the shared text lists, preselected from the current settings. The
 * port and baud rate boxes are editable, so values outside the lists can be shown and typed.
 * settings() starts from the settings given at construction and applies only the choices that
 * parse, so anything the form cannot express, such as the DTR mode, passes through unchanged.
 */
#include "provisioning/ui/PortSetupDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QVBoxLayout>

#include <limits>

namespace vora {

namespace {

QComboBox* makeCombo(QWidget* parent, const QString& objectName, const QStringList& items,
                     const QString& current) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(objectName);
    combo->addItems(items);
    // indexOf gives -1 when the current text is not in the list, which leaves the box with no
    // selection.
    combo->setCurrentIndex(static_cast<int>(items.indexOf(current)));
    return combo;
}

// Sorted by name so the order does not depend on how the system enumerates the ports.
QStringList presentPorts() {
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.portName();
    names.sort();
    return names;
}

} // namespace

PortSetupDialog::PortSetupDialog(const PortSettings& current, QWidget* parent)
    : QDialog(parent)
    , base_(current) {
    setWindowTitle(QStringLiteral("Setup"));
    setObjectName(QStringLiteral("PortSetupDialog"));

    auto* group = new QGroupBox(QStringLiteral(" Settings "), this);
    auto* form = new QFormLayout(group);

    port_ = makeCombo(group, QStringLiteral("PortCombo"), presentPorts(), current.port);
    port_->setEditable(true);
    port_->setInsertPolicy(QComboBox::NoInsert);
    // The box must already be editable here: a non-editable combo only selects a matching item,
    // whereas this puts a port that is not present, such as a device path, into the edit field.
    port_->setCurrentText(current.port);

    // mid(1) drops "Custom", so the list holds only numeric rates. A non-standard current rate is
    // shown through the edit text set further down.
    baudRate_ = makeCombo(group, QStringLiteral("BaudRateCombo"), baudRateTexts().mid(1),
                          QString::number(current.baudRate));
    baudRate_->setEditable(true);
    baudRate_->setInsertPolicy(QComboBox::NoInsert);
    // Blocks text that is not a positive int, such as "0" or letters, while it is typed.
    baudRate_->setValidator(new QIntValidator(1, std::numeric_limits<int>::max(), baudRate_));
    baudRate_->setCurrentText(QString::number(current.baudRate));

    dataBits_ =
        makeCombo(group, QStringLiteral("DataBitsCombo"), dataBitsTexts(), dataBitsText(current.dataBits));
    stopBits_ =
        makeCombo(group, QStringLiteral("StopBitsCombo"), stopBitsTexts(), stopBitsText(current.stopBits));
    parity_ = makeCombo(group, QStringLiteral("ParityCombo"), parityTexts(), parityText(current.parity));
    flowControl_ = makeCombo(group, QStringLiteral("FlowControlCombo"), flowControlTexts(),
                             flowControlText(current.flow));

    form->addRow(QStringLiteral("Port"), port_);
    form->addRow(QStringLiteral("Baud rate"), baudRate_);
    form->addRow(QStringLiteral("Data bits"), dataBits_);
    form->addRow(QStringLiteral("Stop bits"), stopBits_);
    form->addRow(QStringLiteral("Parity"), parity_);
    form->addRow(QStringLiteral("Flow control"), flowControl_);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
}

PortSettings PortSetupDialog::settings() const {
    PortSettings s = base_;
    s.port = port_->currentText();
    bool ok = false;
    // Empty or unparsable text keeps the rate from base_.
    const int baud = baudRate_->currentText().toInt(&ok);
    if (ok && baud > 0)
        s.baudRate = baud;
    s.dataBits = dataBitsFromText(dataBits_->currentText()).value_or(s.dataBits);
    s.stopBits = stopBitsFromText(stopBits_->currentText()).value_or(s.stopBits);
    s.parity = parityFromText(parity_->currentText()).value_or(s.parity);
    // "Custom" changes nothing, so flow that only "Custom" can describe, for example RTS Active,
    // comes back exactly as it went in.
    applyFlowControlText(s.flow, flowControl_->currentText());
    return s;
}

} // namespace vora
