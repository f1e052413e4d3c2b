/*
 * Dialog for the alarm definitions and the no-frame timeout. The constructor fills one grid row
 * per channel from the watch's current settings. `settings` reads every field back into a fresh
 * AlarmSettings and validates it, returning nothing when any problem is found. `accept` keeps the
 * dialog open and lists the reasons in red until `settings` succeeds. `editAlarmSettings` runs the
 * dialog, stores what was accepted and has the watch reload it.
 */
#include "channels/ui/AlarmsDialog.h"

#include "channels/ChannelCount.h"
#include "channels/ChannelUnits.h"
#include "channels/ChannelWatch.h"
#include "channels/UnitSymbol.h"
#include "platform/Services.h"
#include "platform/VoraError.h"
#include "platform/ui/UserInteraction.h"
#include "settings/SettingNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace vora {

namespace {

// A number typed with '.' or ',' as its decimal point; nothing for an empty field. `bad` is set
// when the text is not a finite number.
std::optional<double> typedNumber(const QString& typed, bool* bad) {
    QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Both separators are accepted, so "1,5" and "1.5" both read as 1.5.
    text.replace(u',', u'.');
    bool ok = false;
    const double v = text.toDouble(&ok);
    // `bad` is only ever set, never cleared, so the caller must start it at false.
    if (!ok || !std::isfinite(v)) {
        *bad = true;
        return std::nullopt;
    }
    return v;
}

QString channelTitle(const ChannelRecord& r) {
    // For example "Channel 3" when the channel has no name, or "Channel 3 (Boiler)" when it has
    // one.
    return r.name.isEmpty() ? QStringLiteral("Channel %1").arg(r.number)
                            : QStringLiteral("Channel %1 (%2)").arg(r.number).arg(r.name);
}

} // namespace

AlarmsDialog::AlarmsDialog(const ChannelWatch& watch, QWidget* parent)
    : QDialog(parent)
    , separator_(services().regional.decimalSeparator) {
    setObjectName(QStringLiteral("AlarmsDialog"));
    setWindowTitle(QStringLiteral("Alarms"));
    const AlarmSettings& s = watch.alarmSettings();
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Alarms per channel (thresholds in the channel's unit)"), this);
    auto* grid = new QGridLayout(box);
    // The empty first heading sits over the check-box column, which carries each channel's title.
    // Row 0 holds the headings, and channel n uses grid row n.
    const QStringList heads{QString(),
                            QStringLiteral("Low"),
                            QStringLiteral("High"),
                            QStringLiteral("Hysteresis"),
                            QStringLiteral("Delay"),
                            QStringLiteral("Relay action")};
    for (int c = 0; c < heads.size(); ++c)
        grid->addWidget(new QLabel(heads[c], box), 0, c);
    for (int n = 1; n <= kChannelCount; ++n) {
        const ChannelRecord& r = watch.model().record(n);
        QString label = channelTitle(r);
        const QString unit = unitSymbol(unitsOf(n).value(r.unitIndex));
        if (!unit.isEmpty())
            label += QStringLiteral(", ") + unit;
        buildRow(n, s.channels[n - 1], label, grid);
    }
    layout->addWidget(box);

    auto* noFrameRow = new QHBoxLayout();
    auto* noFrameLabel = new QLabel(QStringLiteral("No frame for"), this);
    noFrame_ = new QSpinBox(this);
    noFrame_->setObjectName(QStringLiteral("NoFrameSeconds"));
    // A value of 0 shows as "off" through the special value text.
    noFrame_->setRange(0, kMaxNoFrameSeconds);
    noFrame_->setSuffix(QStringLiteral(" s"));
    noFrame_->setSpecialValueText(QStringLiteral("off"));
    noFrame_->setValue(s.noFrameSeconds);
    noFrame_->setToolTip(QStringLiteral("An alarm while connected and no frame came for this long"));
    noFrameLabel->setBuddy(noFrame_);
    noFrameRow->addWidget(noFrameLabel);
    noFrameRow->addWidget(noFrame_);
    noFrameRow->addStretch(1);
    layout->addLayout(noFrameRow);

    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("AlarmProblem"));
    result_->setWordWrap(true);
    QPalette red = result_->palette();
    red.setColor(QPalette::WindowText, QColor(200, 0, 0));
    result_->setPalette(red);
    layout->addWidget(result_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("AlarmButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &AlarmsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AlarmsDialog::reject);
    layout->addWidget(buttons);
}

QLineEdit* AlarmsDialog::numberEdit(const QString& objectName, std::optional<double> value,
                                    QWidget* parent) const {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    // The stored value is formatted with '.' and then shown with the regional separator, so 12.5
    // appears as "12,5" where ',' is the separator. An absent value leaves the field empty, so its
    // placeholder shows.
    if (value)
        edit->setText(alarmNumberText(*value).replace(u'.', separator_));
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("-00000,00")));
    return edit;
}

void AlarmsDialog::buildRow(int n, const ChannelAlarm& a, const QString& label, QGridLayout* grid) {
    QWidget* parent = grid->parentWidget();
    Row& row = rows_[n - 1];
    row.enabled = new QCheckBox(label, parent);
    row.enabled->setObjectName(QStringLiteral("Alarm%1Enabled").arg(n));
    row.enabled->setChecked(a.enabled);
    row.low = numberEdit(QStringLiteral("Alarm%1Low").arg(n), a.low, parent);
    row.low->setPlaceholderText(QStringLiteral("none"));
    row.high = numberEdit(QStringLiteral("Alarm%1High").arg(n), a.high, parent);
    row.high->setPlaceholderText(QStringLiteral("none"));
    row.hysteresis = numberEdit(QStringLiteral("Alarm%1Hysteresis").arg(n), a.hysteresis, parent);
    row.delay = new QSpinBox(parent);
    row.delay->setObjectName(QStringLiteral("Alarm%1Delay").arg(n));
    row.delay->setRange(0, kMaxAlarmDelaySeconds);
    row.delay->setSuffix(QStringLiteral(" s"));
    row.delay->setValue(a.delaySeconds);
    row.relay = new QComboBox(parent);
    row.relay->setObjectName(QStringLiteral("Alarm%1Relay").arg(n));
    row.relay->addItem(QStringLiteral("no relay"), 0);
    for (int r = 1; r <= kStoredRelays; ++r)
        row.relay->addItem(QStringLiteral("Relay %1").arg(r), r);
    // Item 0 is "no relay" and item r is relay r, so the index equals the relay number. The clamp
    // keeps a stored number outside 0..kStoredRelays from selecting an item that does not exist.
    row.relay->setCurrentIndex(a.action ? std::clamp(a.action->relay, 0, kStoredRelays) : 0);
    row.relayState = new QComboBox(parent);
    row.relayState->setObjectName(QStringLiteral("Alarm%1RelayState").arg(n));
    row.relayState->addItem(QStringLiteral("held off"), false);
    row.relayState->addItem(QStringLiteral("held on"), true);
    row.relayState->setCurrentIndex(a.action && a.action->on ? 1 : 0);
    // The held-on/held-off choice is editable only while a relay is chosen. It is applied once
    // here for the starting state, then on every change.
    const auto followRelay = [state = row.relayState](int index) { state->setEnabled(index > 0); };
    connect(row.relay, &QComboBox::currentIndexChanged, row.relayState, followRelay);
    followRelay(row.relay->currentIndex());
    QWidget* cells[] = {row.enabled, row.low, row.high, row.hysteresis, row.delay, row.relay, row.relayState};
    for (int c = 0; c < int(std::size(cells)); ++c)
        grid->addWidget(cells[c], n, c);
}

std::optional<AlarmSettings> AlarmsDialog::settings(QStringList* problems) const {
    AlarmSettings s;
    QStringList why;
    for (int n = 1; n <= kChannelCount; ++n) {
        const Row& row = rows_[n - 1];
        ChannelAlarm& a = s.channels[n - 1];
        const QString channel = QStringLiteral("Channel %1").arg(n);
        // This keeps an unparseable field from also producing the "needs a threshold" reason, so
        // one typing error yields one message.
        bool rowBad = false; // a field of this row is not a number
        const auto number = [&](QLineEdit* edit, const QString& what) {
            bool bad = false;
            const std::optional<double> v = typedNumber(edit->text(), &bad);
            if (bad)
                why << QStringLiteral("%1: the %2 '%3' is not a number.").arg(channel, what, edit->text());
            rowBad = rowBad || bad;
            return v;
        };
        a.enabled = row.enabled->isChecked();
        a.low = number(row.low, QStringLiteral("low threshold"));
        a.high = number(row.high, QStringLiteral("high threshold"));
        // An empty hysteresis field counts as 0.
        a.hysteresis = number(row.hysteresis, QStringLiteral("hysteresis")).value_or(0);
        a.delaySeconds = row.delay->value();
        // Choosing "no relay" leaves `action` unset.
        if (const int relay = row.relay->currentData().toInt(); relay > 0)
            a.action = AlarmAction{relay, row.relayState->currentData().toBool()};
        if (a.hysteresis < 0)
            why << QStringLiteral("%1: the hysteresis cannot be negative.").arg(channel);
        // Equal thresholds are rejected too: low 10 with high 10 fails.
        if (a.low && a.high && *a.low >= *a.high)
            why << QStringLiteral("%1: the low threshold must be below the high threshold.").arg(channel);
        if (a.enabled && !a.low && !a.high && !rowBad)
            why << QStringLiteral("%1: an enabled alarm needs a low or a high threshold.").arg(channel);
    }
    s.noFrameSeconds = noFrame_->value();
    // `problems` is overwritten even when the list is empty, so a caller never sees reasons from
    // an earlier call.
    if (problems)
        *problems = why;
    if (!why.isEmpty())
        return std::nullopt;
    return s;
}

void AlarmsDialog::accept() {
    QStringList why;
    // While any reason remains, the dialog stays open and the reasons are joined into one line.
    if (!settings(&why)) {
        result_->setText(QStringLiteral("Not saved: ") + why.join(u' '));
        return;
    }
    result_->clear();
    QDialog::accept();
}

bool editAlarmSettings(ChannelWatch& watch, QWidget* parent) {
    UserInteraction* ui = userInteraction();
    // Without a user interaction there is no dialog, and nothing changes.
    if (!ui)
        return false;
    AlarmsDialog dialog(watch, parent);
    if (ui->runDialog(dialog) != QDialog::Accepted)
        return false;
    const std::optional<AlarmSettings> s = dialog.settings();
    if (!s)
        return false;
    // When storing fails, the watch is not reloaded, so the alarms in force stay as they were.
    if (!writeAlarmSettings(*s))
        throw VoraError(QStringLiteral("The alarm settings could not be stored; nothing was changed"));
    // The settings are already stored at this point, so problems found on reload are only shown,
    // and the call still reports success.
    const QStringList problems = watch.reload();
    if (!problems.isEmpty())
        ui->showMessage(problems.join(u'\n'));
    return true;
}

} // namespace vora
