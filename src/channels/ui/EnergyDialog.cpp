/*
 * Edits the energy definitions against the units the channels show when the dialog opens. The
 * constructor captures the unit names and channel labels, then builds the power and charge boxes
 * from the watch's current EnergySettings. Each channel selector and each count box re-runs
 * showProblems, which rebuilds an EnergySettings from every control through settings() and writes
 * a reason beside each definition. accept() checks the whole set with energySettingsProblems and
 * keeps the dialog open with the reasons. editEnergySettings runs the dialog, stores the result
 * and then reloads the watch.
 */
#include "channels/ui/EnergyDialog.h"

#include "channels/ChannelCount.h"
#include "channels/ChannelWatch.h"
#include "platform/VoraError.h"
#include "platform/ui/UserInteraction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vora {

namespace {
// Word wrap lets a long reason wrap inside its grid cell instead of widening the dialog.
void makeProblemLabel(QLabel* label) {
    QPalette red = label->palette();
    red.setColor(QPalette::WindowText, QColor(200, 0, 0));
    label->setPalette(red);
    label->setWordWrap(true);
}

// "3 Battery (Voltage)": the number, the channel's name when it has one, its unit.
QString channelLabel(const ChannelRecord& r, const QString& unit) {
    // For number 3 with no name and unit "Voltage" the label is "3 (Voltage)"; named "Battery"
    // with no unit it is "3 Battery".
    QString text = QString::number(r.number);
    if (!r.name.isEmpty())
        text += u' ' + r.name;
    if (!unit.isEmpty())
        text += QStringLiteral(" (%1)").arg(unit);
    return text;
}
} // namespace

EnergyDialog::EnergyDialog(const ChannelWatch& watch, QWidget* parent)
    : QDialog(parent)
    , units_(watch.unitNames()) {
    setObjectName(QStringLiteral("EnergyDialog"));
    setWindowTitle(QStringLiteral("Energy"));
    // The labels must exist before the boxes are built, because channelSelector and buildChargeBox
    // index channelLabels_.
    for (int n = 1; n <= kChannelCount; ++n)
        channelLabels_ << channelLabel(watch.model().record(n), units_[n - 1]);
    const EnergySettings& s = watch.energySettings();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildPowerBox(s));
    layout->addWidget(buildChargeBox(s));
    auto* gapRow = new QHBoxLayout();
    auto* gapLabel = new QLabel(QStringLiteral("Max gap"), this);
    maxGap_ = new QSpinBox(this);
    maxGap_->setObjectName(QStringLiteral("MaxGap"));
    // QSpinBox clamps a stored value outside 1..kMaxMaxGapSeconds into that range when it is set.
    maxGap_->setRange(1, kMaxMaxGapSeconds);
    maxGap_->setSuffix(QStringLiteral(" s"));
    maxGap_->setValue(s.maxGapSeconds);
    maxGap_->setToolTip(QStringLiteral("A longer interval between two samples is not counted"));
    gapLabel->setBuddy(maxGap_);
    gapRow->addWidget(gapLabel);
    gapRow->addWidget(maxGap_);
    gapRow->addStretch(1);
    layout->addLayout(gapRow);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("EnergyProblem"));
    makeProblemLabel(result_);
    layout->addWidget(result_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("EnergyButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &EnergyDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &EnergyDialog::reject);
    layout->addWidget(buttons);
    // This runs only once every control exists, because settings() dereferences all of them. The
    // gap box is not wired to it, since no shown reason depends on the gap.
    showProblems();
}

QComboBox* EnergyDialog::channelSelector(const QString& objectName, int channel, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    // Item data equals the channel number and "none" carries 0, so the item's index equals the
    // channel: channel 4 selects index 4. A negative or too-large channel falls back to "none".
    box->addItem(QStringLiteral("none"), 0);
    for (int n = 1; n <= kChannelCount; ++n)
        box->addItem(channelLabels_[n - 1], n);
    box->setCurrentIndex(channel >= 0 && channel <= kChannelCount ? channel : 0);
    // This is connected after the initial selection, so building the boxes never calls
    // showProblems while later controls are still null.
    connect(box, &QComboBox::currentIndexChanged, this, &EnergyDialog::showProblems);
    return box;
}

QWidget* EnergyDialog::buildPowerBox(const EnergySettings& s) {
    auto* box = new QGroupBox(QStringLiteral("Power channels: voltage x current"), this);
    auto* grid = new QGridLayout(box);
    const QStringList heads{QString(), QStringLiteral("Voltage channel"), QStringLiteral("Current channel"),
                            QStringLiteral("Name")};
    for (int c = 0; c < heads.size(); ++c)
        grid->addWidget(new QLabel(heads[c], box), 0, c);
    for (int n = 1; n <= kPowerChannelCount; ++n) {
        PowerControls& p = power_[n - 1];
        const PowerChannel& def = s.power[n - 1];
        // Row 0 holds the headings, and each power channel takes two rows: 2n − 1 for its controls
        // and 2n for its reason. For example, n = 2 uses rows 3 and 4, and its reason spans
        // columns 1 to 3.
        grid->addWidget(new QLabel(QStringLiteral("Power%1").arg(n), box), 2 * n - 1, 0);
        p.voltage = channelSelector(QStringLiteral("Power%1Voltage").arg(n), def.voltage, box);
        p.current = channelSelector(QStringLiteral("Power%1Current").arg(n), def.current, box);
        p.name = new QLineEdit(def.name, box);
        p.name->setObjectName(QStringLiteral("Power%1Name").arg(n));
        p.name->setPlaceholderText(QStringLiteral("Power%1").arg(n));
        p.problem = new QLabel(box);
        p.problem->setObjectName(QStringLiteral("Power%1Problem").arg(n));
        makeProblemLabel(p.problem);
        grid->addWidget(p.voltage, 2 * n - 1, 1);
        grid->addWidget(p.current, 2 * n - 1, 2);
        grid->addWidget(p.name, 2 * n - 1, 3);
        grid->addWidget(p.problem, 2 * n, 1, 1, 3);
    }
    return box;
}

QWidget* EnergyDialog::buildChargeBox(const EnergySettings& s) {
    auto* box = new QGroupBox(QStringLiteral("Charge (Ah) of current channels"), this);
    auto* grid = new QGridLayout(box);
    for (int n = 1; n <= kChannelCount; ++n) {
        ChargeControls& c = charge_[n - 1];
        const ChargeCounting& def = s.charge[n - 1];
        c.count = new QCheckBox(QStringLiteral("count charge of channel %1").arg(channelLabels_[n - 1]), box);
        c.count->setObjectName(QStringLiteral("Charge%1Count").arg(n));
        c.count->setChecked(def.count);
        c.countsBothWays = new QCheckBox(QStringLiteral("Signed"), box);
        c.countsBothWays->setObjectName(QStringLiteral("Charge%1Signed").arg(n));
        c.countsBothWays->setToolTip(QStringLiteral("Positive values count in, negative values count out"));
        c.countsBothWays->setChecked(def.countsBothWays);
        c.problem = new QLabel(box);
        c.problem->setObjectName(QStringLiteral("Charge%1Problem").arg(n));
        makeProblemLabel(c.problem);
        // As with the selectors, this is connected after setChecked, so the initial state triggers
        // nothing.
        connect(c.count, &QCheckBox::toggled, this, &EnergyDialog::showProblems);
        grid->addWidget(c.count, n - 1, 0);
        grid->addWidget(c.countsBothWays, n - 1, 1);
        grid->addWidget(c.problem, n - 1, 2);
    }
    grid->setColumnStretch(2, 1);
    return box;
}

EnergySettings EnergyDialog::settings() const {
    EnergySettings s;
    for (int n = 1; n <= kPowerChannelCount; ++n) {
        const PowerControls& p = power_[n - 1];
        // currentData is 0 for "none" and the channel number otherwise. The name is trimmed, and
        // an empty name leaves only the placeholder shown.
        s.power[n - 1] = {p.voltage->currentData().toInt(), p.current->currentData().toInt(),
                          p.name->text().trimmed()};
    }
    for (int n = 1; n <= kChannelCount; ++n) {
        const ChargeControls& c = charge_[n - 1];
        // "Signed" means nothing while the charge is not counted: it is not kept then.
        s.charge[n - 1] = {c.count->isChecked(), c.count->isChecked() && c.countsBothWays->isChecked()};
    }
    s.maxGapSeconds = maxGap_->value();
    return s;
}

QStringList EnergyDialog::problems() const {
    // This runs the same check as OK, against the units captured at opening.
    return energySettingsProblems(settings(), units_);
}

void EnergyDialog::showProblems() {
    const EnergySettings s = settings();
    for (int n = 1; n <= kPowerChannelCount; ++n) {
        const PowerChannel& p = s.power[n - 1];
        // Pairs that are not defined() show no reason at all.
        power_[n - 1].problem->setText(p.defined() ? powerPairProblem(p.voltage, p.current, units_)
                                                   : QString());
    }
    for (int n = 1; n <= kChannelCount; ++n) {
        // "Signed" is greyed out while the charge is not counted.
        charge_[n - 1].countsBothWays->setEnabled(s.charge[n - 1].count);
        charge_[n - 1].problem->setText(s.charge[n - 1].count ? chargeChannelProblem(n, units_) : QString());
    }
}

void EnergyDialog::accept() {
    const QStringList why = problems();
    if (!why.isEmpty()) {
        // The reasons are joined with spaces. Returning without QDialog::accept keeps the dialog
        // open for correction.
        result_->setText(QStringLiteral("Not saved: ") + why.join(u' '));
        return;
    }
    result_->clear();
    QDialog::accept();
}

bool editEnergySettings(ChannelWatch& watch, QWidget* parent) {
    UserInteraction* ui = userInteraction();
    // Without a user interaction nothing is shown or stored.
    if (!ui)
        return false;
    EnergyDialog dialog(watch, parent);
    if (ui->runDialog(dialog) != QDialog::Accepted)
        return false;
    // The throw comes before reload, so the watch keeps the settings it already had.
    if (!writeEnergySettings(dialog.settings()))
        throw VoraError(QStringLiteral("The energy settings could not be stored; nothing was changed"));
    // Problems found on reload are only reported; the settings were stored, so the result is still
    // true.
    const QStringList problems = watch.reload();
    if (!problems.isEmpty())
        ui->showMessage(problems.join(u'\n'));
    return true;
}

} // namespace vora
