#include "outputs/ui/SchedulePanel.h"

#include "outputs/OutputController.h"
#include "platform/ErrorReport.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "widgets/Led.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>
#include <utility>

namespace vora {

namespace {

struct FieldDesign {
    const char* objectName;
    const char* caption;
    const char* hint;
};

struct OutputDesign {
    const char* boxName;
    const char* boxCaption;
    const char* boxHint;                                    // nullptr: no hint
    std::array<FieldDesign, SchedulePanel::kFields> fields; // time on, time off, date on, date off
};

// The controls of the six outputs. The texts are irregular on purpose (object names, double
// blanks, hint wording), so they are spelled out rather than generated.
constexpr const char* kTimeHint = "Format must be XX:XX:XX";
constexpr const char* kRelay4TimeHint = "Format must be  XX:XX:XX";
constexpr const char* kDateHint = "Format must be XX/XX/XX";
constexpr const char* kTriacHint = "Format must be xx:xx:xx";

constexpr std::array<OutputDesign, kOutputCount> kOutputDesigns{{
    {"Rel1CheckBox",
     "Relay 1",
     "Relay 1 ON/OFF",
     {{{"Rel1oN", "Relay 1 Time ON", kTimeHint},
       {"Rel1Off", "Relay 1 Time OFF", kTimeHint},
       {"Rel1OnDate", "Relay 1 Date ON", kDateHint},
       {"Rel1OfDate", "Relay 1 Date OFF", kDateHint}}}},
    {"Rel2CheckBox",
     "Relay 2",
     "Relay 2 ON/OFF",
     {{{"Rel2On", "Relay 2 Time ON", kTimeHint},
       {"Rel2Off", "Relay 2 Time OFF", kTimeHint},
       {"Rel2OnDate", "Relay 2 Date ON", kDateHint},
       {"Rel2OfDate", "Relay 2 Date OFF", kDateHint}}}},
    {"Rel3CheckBox",
     "Relay 3",
     "Relay 3 ON/OFF",
     {{{"Rel3On", "Relay 3 Time ON", kTimeHint},
       {"Rel3Off", "Relay 3 Time OFF", kTimeHint},
       {"Rel3OnDate", "Relay 3 Date ON", kDateHint},
       {"Rel3OfDate", "Relay 3 Date OFF", kDateHint}}}},
    {"Rel4CheckBox",
     "Relay 4",
     "Relay 4 ON/OFF",
     {{{"Rel4On", "Relay 4 Time ON", kRelay4TimeHint},
       {"Rel4Off", "Relay 4 Time OFF", kRelay4TimeHint},
       {"Rel4OnDate", "Relay 4 Date ON", kDateHint},
       {"Rel4OfDate", "Relay 4 Date OFF", kDateHint}}}},
    {"Triac1Check",
     "Triac 1",
     nullptr,
     {{{"Triac1On", "Triac 1 Time ON", kTriacHint},
       {"Triac1Off", "Triac 1 Time  OFF", kTriacHint},
       {"Triac1DateON", "Triac 1 Date ON", kTriacHint},
       {"Triac1OfDate", "Triac 1 Date OFF", kTriacHint}}}},
    {"Triac2Check",
     "Triac 2",
     nullptr,
     {{{"Triac2On", "Triac 2 Time  ON", kTriacHint},
       {"Triac2Off", "Triac 2 Time OFF", kTriacHint},
       {"Triac2DateOn", "Triac 2 Date ON", kTriacHint},
       {"Triac2OfDate", "Triac 2 Date OFF", kTriacHint}}}},
}};

const QColor kOnCaption(0, 128, 0);  // green
const QColor kOffCaption(128, 0, 0); // maroon
const QColor kDigits(0, 0, 255);     // blue

using Slot = std::pair<int, SchedulePanel::Field>;
using Order = std::array<Slot, kOutputCount * SchedulePanel::kFields>;

const QString& valueName(int output, SchedulePanel::Field field) {
    const OutputNames& n = outputNames()[output];
    switch (field) {
    case SchedulePanel::TimeOn:
        return n.timeOn;
    case SchedulePanel::TimeOff:
        return n.timeOff;
    case SchedulePanel::DateOn:
        return n.dateOn;
    case SchedulePanel::DateOff:
        break;
    }
    return n.dateOff;
}

// The save button's order: relay times, triac times (each triac on then off), relay dates,
// triac dates likewise.
const Order& saveOrder() {
    static const Order order = [] {
        Order o{};
        std::size_t k = 0;
        auto relays = [&](SchedulePanel::Field f) {
            for (int i = 0; i < kRelayCount; ++i)
                o[k++] = {i, f};
        };
        auto triacs = [&](SchedulePanel::Field on, SchedulePanel::Field off) {
            for (int t = kRelayCount; t < kOutputCount; ++t) {
                o[k++] = {t, on};
                o[k++] = {t, off};
            }
        };
        relays(SchedulePanel::TimeOn);
        relays(SchedulePanel::TimeOff);
        triacs(SchedulePanel::TimeOn, SchedulePanel::TimeOff);
        relays(SchedulePanel::DateOn);
        relays(SchedulePanel::DateOff);
        triacs(SchedulePanel::DateOn, SchedulePanel::DateOff);
        return o;
    }();
    return order;
}

// The start-up order: each relay field for relays 1 to 4, then each triac field for both triacs.
const Order& restoreOrder() {
    static const Order order = [] {
        Order o{};
        std::size_t k = 0;
        const SchedulePanel::Field fields[] = {SchedulePanel::TimeOn, SchedulePanel::TimeOff,
                                               SchedulePanel::DateOn, SchedulePanel::DateOff};
        for (auto f : fields)
            for (int i = 0; i < kRelayCount; ++i)
                o[k++] = {i, f};
        for (auto f : fields)
            for (int t = kRelayCount; t < kOutputCount; ++t)
                o[k++] = {t, f};
        return o;
    }();
    return order;
}

QLabel* captionLabel(const FieldDesign& design, bool on, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(design.caption), parent);
    label->setObjectName(QString::fromLatin1(design.objectName) + QStringLiteral("Label"));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, on ? kOnCaption : kOffCaption);
    label->setPalette(p);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 ")));
    return label;
}

QLabel* digitsLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("00:00:00"), parent);
    label->setObjectName(name);
    QFont f = label->font();
    f.setPointSize(20);
    f.setBold(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, kDigits);
    label->setPalette(p);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 ")));
    return label;
}

} // namespace

SchedulePanel::SchedulePanel(QWidget* parent)
    : SchedulePanel(nullptr, parent) {
    outputs_ = new OutputController(this);
    build();
}

SchedulePanel::SchedulePanel(OutputController& outputs, QWidget* parent)
    : SchedulePanel(&outputs, parent) {
    build();
}

SchedulePanel::SchedulePanel(OutputController* outputs, QWidget* parent)
    : QGroupBox(QStringLiteral("Outputs enable and timing in seconds"), parent)
    , outputs_(outputs) {
    setObjectName(QStringLiteral("TimingsAndStates"));
}

void SchedulePanel::build() {
    auto* outer = new QVBoxLayout(this);
    // Two blocks of three columns: relays 1 to 3, then relay 4 and the two triacs.
    std::array<QGridLayout*, 2> blocks{new QGridLayout, new QGridLayout};
    for (auto* block : blocks) {
        block->setVerticalSpacing(2);
        outer->addLayout(block);
    }

    for (int i = 0; i < kOutputCount; ++i) {
        const OutputDesign& design = kOutputDesigns[i];
        QGridLayout* grid = blocks[i / 3];
        const int column = i % 3;
        Row& row = rows_[i];

        row.enable = new QCheckBox(QString::fromLatin1(design.boxCaption), this);
        row.enable->setObjectName(QString::fromLatin1(design.boxName));
        if (design.boxHint)
            row.enable->setToolTip(QString::fromLatin1(design.boxHint));
        // Shows its restored state only; the user cannot change it.
        locked_.lock(row.enable);
        grid->addWidget(row.enable, 0, column);
        connect(row.enable, &QCheckBox::toggled, this, [this, i](bool) { OutputCheckClick(i); });
        if (i < kRelayCount)
            connect(row.enable, &QCheckBox::toggled, this, [this, i](bool) { publishSchedule(i); });

        for (int f = 0; f < kFields; ++f) {
            const FieldDesign& field = design.fields[f];
            const bool on = f == TimeOn || f == DateOn;
            const bool time = f == TimeOn || f == TimeOff;
            auto* edit = new QLineEdit(time ? QStringLiteral("00:00:00") : QStringLiteral("1.1.2000"), this);
            edit->setObjectName(QString::fromLatin1(field.objectName));
            edit->setToolTip(QString::fromLatin1(field.hint));
            // A free text: no mask and no practical length limit.
            edit->setMaxLength(std::numeric_limits<int>::max());
            if (i >= kRelayCount)
                locked_.lock(edit); // the triacs' texts
            row.edits[f] = edit;
            if (i < kRelayCount)
                connect(edit, &QLineEdit::textChanged, this,
                        [this, i](const QString&) { publishSchedule(i); });
            grid->addWidget(captionLabel(field, on, this), 1 + 2 * f, column);
            grid->addWidget(edit, 2 + 2 * f, column);
        }
    }

    auto* clockRow = new QHBoxLayout;
    dateLabel_ = digitsLabel(QStringLiteral("Dt"), this);
    clockLabel_ = digitsLabel(QStringLiteral("clock"), this);
    clockRow->addWidget(dateLabel_);
    clockRow->addSpacing(24);
    clockRow->addWidget(clockLabel_);
    clockRow->addStretch(1);
    outer->addLayout(clockRow);
    // The relay lamps get a row of their own so the clock digits are never squeezed.
    auto* lampRow = new QHBoxLayout;
    for (int r = 0; r < kRelayCount; ++r) {
        auto* lamp = new Led(this);
        lamp->setObjectName(QStringLiteral("RelayState%1").arg(r + 1));
        lamp->setToolTip(QStringLiteral("State sent to the device for Relay %1").arg(r + 1));
        auto* caption = new QLabel(QStringLiteral("Relay %1").arg(r + 1), this);
        caption->setObjectName(QStringLiteral("RelayState%1Label").arg(r + 1));
        caption->setBuddy(lamp);
        lamps_[r] = lamp;
        lampRow->addWidget(lamp);
        lampRow->addWidget(caption);
        lampRow->addSpacing(12);
    }
    lampRow->addStretch(1);
    outer->addLayout(lampRow);

    auto* save = new QPushButton(QStringLiteral("Save  timings and output states"), this);
    save->setObjectName(QStringLiteral("VrShadowButton1"));
    save->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(save, &QPushButton::clicked, this, &SchedulePanel::VrShadowButton1Click);
    outer->addWidget(save);

    for (int r = 0; r < kRelayCount; ++r)
        publishSchedule(r);
    showStates(outputs_->states());
    connect(outputs_, &OutputController::relayStatesChanged, this, &SchedulePanel::showStates);
    connect(outputs_, &OutputController::clockShown, this, &SchedulePanel::showClock);
}

void SchedulePanel::setSender(std::function<void(const QByteArray&)> send) {
    outputs_->setSender(std::move(send));
}

void SchedulePanel::restoreFromStore(ErrorCollector& errors) {
    const auto& names = outputNames();
    for (int i = 0; i < kOutputCount; ++i)
        errors.attempt([&] {
            rows_[i].enable->setChecked(ReadSetting(keys::RelaysAndTriacs, names[i].enable) ==
                                        QLatin1String("True"));
        });
    for (const auto& [output, field] : restoreOrder())
        errors.attempt([&] {
            rows_[output].edits[field]->setText(ReadSetting(keys::RelaysAndTriacs, valueName(output, field)));
        });
}

QString SchedulePanel::relayStates() const {
    return outputs_->relayStates();
}

QByteArray SchedulePanel::commandLine() const {
    return outputs_->commandLine();
}

void SchedulePanel::VrShadowButton1Click() {
    guarded([&] {
        for (const auto& [output, field] : saveOrder())
            WriteSetting(keys::RelaysAndTriacs, valueName(output, field), rows_[output].edits[field]->text());
        const auto& names = outputNames();
        for (int i = 0; i < kOutputCount; ++i)
            WriteSetting(keys::Outputs, names[i].checked,
                         rows_[i].enable->isChecked() ? QStringLiteral("yes") : QStringLiteral("no"));
    });
}

void SchedulePanel::OutputCheckClick(int output) {
    guarded([&] {
        WriteSetting(keys::RelaysAndTriacs, outputNames()[output].enable,
                     rows_[output].enable->isChecked() ? QStringLiteral("True") : QStringLiteral("false"));
    });
}

void SchedulePanel::Timer3Timer() {
    outputs_->Timer3Timer();
}

void SchedulePanel::CmdTimer1Timer() {
    outputs_->CmdTimer1Timer();
}

void SchedulePanel::Timer1Timer() {
    outputs_->Timer1Timer();
}

void SchedulePanel::publishSchedule(int relay) {
    const Row& row = rows_[relay];
    outputs_->setSchedule(relay,
                          {row.edits[TimeOn]->text(), row.edits[TimeOff]->text(), row.edits[DateOn]->text(),
                           row.edits[DateOff]->text(), row.enable->isChecked()});
}

void SchedulePanel::showStates(const RelayStates& states) {
    for (int i = 0; i < kRelayCount; ++i)
        lamps_[i]->setLit(states[i] == kRelayOn);
}

void SchedulePanel::showClock(const QString& timeText, const QString& dateText) {
    clockLabel_->setText(timeText);
    dateLabel_->setText(dateText);
}

} // namespace vora
