/*
 * Builds the outputs panel as a view over OutputController: six columns, each with an enable box
 * and four schedule edits, then a date and clock row, four relay lamps and a save button. Edits
 * and boxes push their changes to the controller, and the controller's signals push texts,
 * enables, states and decisions back; showText and showEnabled stop that echo when nothing
 * differs. The four relay columns get pickers, live format checks and a next-switch line from
 * ScheduleForecast. The triac columns get locked edits padded to the same width. A lamp click asks
 * for a manual override, and a refused click is noted in the lamp's tooltip until the next
 * decision change.
 */
#include "outputs/ui/SchedulePanel.h"

#include "outputs/OutputController.h"
#include "outputs/OutputCount.h"
#include "outputs/RelayDecision.h"
#include "outputs/ScheduleForecast.h"
#include "outputs/ui/ScheduleTextAids.h"
#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/Services.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "widgets/LampButton.h"
#include "widgets/Led.h"
#include "widgets/SteadyText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <limits>
#include <utility>

namespace vora {

namespace {

// The fixed texts of one schedule edit: its object name, the caption above it, and its tooltip
// hint.
struct FieldDesign {
    const char* objectName;
    const char* caption;
    const char* hint;
};

struct OutputDesign {
    const char* boxName;
    const char* boxCaption;
    const char* boxHint;                                       // nullptr: no hint
    std::array<FieldDesign, OutputController::kFields> fields; // time on, time off, date on, date off
};

// The controls of the six outputs. The texts are irregular on purpose (object names, double
// blanks, hint wording), so they are spelled out rather than generated.
constexpr const char* kTimeHint = "Format must be XX:XX:XX";
constexpr const char* kRelay4TimeHint = "Format must be  XX:XX:XX";
constexpr const char* kDateHint = "Format must be XX/XX/XX";
constexpr const char* kTriacHint = "Format must be xx:xx:xx";

// Indexed by output, 0 to 3 for the relays and 4 and 5 for the triacs; build and checkScheduleText
// read captions and hints from here by output and field index.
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

constexpr int kPickerSpacing = 2;    // between an edit and its picker button
const QColor kOnCaption(0, 128, 0);  // green
const QColor kOffCaption(128, 0, 0); // maroon
const QColor kDigits(0, 0, 255);     // blue

// The caption above an edit is green for the on fields and maroon for the off fields. Its minimum
// width fits a full date plus a blank, so a column does not shrink below a date.
QLabel* captionLabel(const FieldDesign& design, bool on, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(design.caption), parent);
    // The label's object name is the edit's name plus "Label".
    label->setObjectName(QString::fromLatin1(design.objectName) + QStringLiteral("Label"));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, on ? kOnCaption : kOffCaption);
    label->setPalette(p);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 ")));
    return label;
}

// Large bold blue digits for the date and clock; they show 00:00:00 until showClock first sets
// them.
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
    // Given the same minimum width as the captions, so the date and clock labels keep a steady
    // size.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 ")));
    return label;
}

} // namespace

// The panel's state lives in `outputs`; the constructor only names the box and builds the view.
SchedulePanel::SchedulePanel(OutputController& outputs, QWidget* parent)
    : QGroupBox(QStringLiteral("Outputs enable and timing in seconds"), parent)
    , outputs_(outputs) {
    setObjectName(QStringLiteral("TimingsAndStates"));
    build();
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
        // Outputs 0 to 2 go to the first block and 3 to 5 to the second; the column is the
        // output's place within its block.
        QGridLayout* grid = blocks[i / 3];
        const int column = i % 3;
        Row& row = rows_[i];

        row.enable = new QCheckBox(QString::fromLatin1(design.boxCaption), this);
        row.enable->setObjectName(QString::fromLatin1(design.boxName));
        if (design.boxHint)
            row.enable->setToolTip(QString::fromLatin1(design.boxHint));
        // Shows its restored state only; the user cannot change it.
        locked_.lock(row.enable);
        // The box gets its starting state before the connects below, so setting it triggers
        // neither handler.
        row.enable->setChecked(outputs_.outputEnabled(i));
        grid->addWidget(row.enable, 0, column);
        // Two handlers share the signal: the first stores the word for the box, the second tells
        // the controller.
        connect(row.enable, &QCheckBox::toggled, this, [this, i](bool) { OutputCheckClick(i); });
        connect(row.enable, &QCheckBox::toggled, this,
                [this, i](bool on) { outputs_.setOutputEnabled(i, on); });

        for (int f = 0; f < kFields; ++f) {
            const FieldDesign& field = design.fields[f];
            // The time-on and date-on captions are green, and the off ones are maroon.
            const bool on = f == TimeOn || f == DateOn;
            // Each edit starts with the controller's text before textChanged is connected, so
            // nothing is written back at build time.
            auto* edit = new QLineEdit(outputs_.scheduleText(i, Field(f)), this);
            edit->setObjectName(QString::fromLatin1(field.objectName));
            edit->setToolTip(QString::fromLatin1(field.hint));
            // A free text: no mask and no practical length limit.
            edit->setMaxLength(std::numeric_limits<int>::max());
            // Outputs from kRelayCount on are the triacs.
            if (i >= kRelayCount)
                locked_.lock(edit); // the triacs' texts
            row.edits[f] = edit;
            // Every text change goes straight to the controller.
            connect(edit, &QLineEdit::textChanged, this,
                    [this, i, f](const QString& text) { outputs_.setScheduleText(i, Field(f), text); });
            // Row 0 holds the enable box; fields 0 to 3 put their caption and edit on rows 1 and
            // 2, 3 and 4, 5 and 6, and 7 and 8.
            grid->addWidget(captionLabel(field, on, this), 1 + 2 * f, column);
            grid->addWidget(edit, 2 + 2 * f, column);
        }
        if (i < kRelayCount)
            addInputAids(i, grid, column);
        else
            keepPickerRoom(rows_[i], grid, column);
    }

    auto* clockRow = new QHBoxLayout;
    dateLabel_ = digitsLabel(QStringLiteral("Dt"), this);
    clockLabel_ = digitsLabel(QStringLiteral("clock"), this);
    // showClock writes the digits through these holders rather than to the labels directly.
    dateText_.emplace(*dateLabel_);
    clockText_.emplace(*clockLabel_);
    clockRow->addWidget(dateLabel_);
    clockRow->addSpacing(24);
    clockRow->addWidget(clockLabel_);
    clockRow->addStretch(1);
    outer->addLayout(clockRow);
    // The relay lamps get a row of their own so the clock digits are never squeezed.
    auto* lampRow = new QHBoxLayout;
    for (int r = 0; r < kRelayCount; ++r) {
        auto* lamp = new LampButton(this);
        lamp->setObjectName(QStringLiteral("RelayState%1").arg(r + 1));
        lamp->setAccessibleName(QStringLiteral("Relay %1").arg(r + 1));
        // Lamp r shows relay r + 1; RelayLampClick takes the 1-based number.
        connect(lamp, &LampButton::clicked, this, [this, r] { RelayLampClick(r + 1); });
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

    // Lamps are painted from the current states before the panel starts listening for changes.
    showStates(outputs_.states());
    connect(&outputs_, &OutputController::scheduleTextChanged, this, &SchedulePanel::showText);
    connect(&outputs_, &OutputController::outputEnabledChanged, this, &SchedulePanel::showEnabled);
    connect(&outputs_, &OutputController::relayStatesChanged, this, &SchedulePanel::showStates);
    // A new decision clears any "too fast" note before the tooltips are redrawn.
    connect(&outputs_, &OutputController::relayDecisionsChanged, this, [this] {
        refusals_.fill(QString());
        showDecisions();
    });
    showDecisions();
    connect(&outputs_, &OutputController::clockShown, this, &SchedulePanel::showClock);
    // Next-switch lines follow texts and enables here; state changes and clock ticks refresh them
    // through showStates and showClock.
    connect(&outputs_, &OutputController::scheduleTextChanged, this, &SchedulePanel::showNextSwitches);
    connect(&outputs_, &OutputController::outputEnabledChanged, this, &SchedulePanel::showNextSwitches);
    showNextSwitches();
}

// Relays only: each edit shares its grid cell with a picker and is checked as it changes, and the
// column gains a next-switch label below the last edit.
void SchedulePanel::addInputAids(int relay, QGridLayout* grid, int column) {
    Row& row = rows_[relay];
    for (int f = 0; f < kFields; ++f) {
        QLineEdit* edit = row.edits[f];
        const bool time = f == TimeOn || f == TimeOff;
        // The edit and its picker button share the edit's grid cell.
        grid->removeWidget(edit);
        auto* cell = new QHBoxLayout;
        cell->setSpacing(kPickerSpacing);
        cell->addWidget(edit, 1);
        cell->addWidget(new ScheduleTextPicker(
            edit, time ? ScheduleTextPicker::Kind::Time : ScheduleTextPicker::Kind::Date, this));
        grid->addLayout(cell, 2 + 2 * f, column);
        const auto field = static_cast<Field>(f);
        connect(edit, &QLineEdit::textChanged, this,
                [this, relay, field] { checkScheduleText(relay, field); });
        // One check now, so a stored text that cannot match shows its problem from the start.
        checkScheduleText(relay, field);
    }
    auto* next = new QLabel(this);
    next->setObjectName(QStringLiteral("Rel%1NextSwitch").arg(relay + 1));
    next->setWordWrap(true);
    // Wraps within the column rather than widening it.
    next->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    nextSwitch_[relay] = next;
    // Row 9 is just below the date-off edit on row 8.
    grid->addWidget(next, 1 + 2 * kFields, column);
}

void SchedulePanel::keepPickerRoom(const Row& row, QGridLayout* grid, int column) {
    // The triacs get no pickers (nothing evaluates their texts); their edits keep the relay
    // edits' width so the two blocks' columns line up.
    const int room =
        ScheduleTextPicker(row.edits[0], ScheduleTextPicker::Kind::Time, nullptr).sizeHint().width() +
        kPickerSpacing;
    for (int f = 0; f < kFields; ++f) {
        grid->removeWidget(row.edits[f]);
        auto* cell = new QHBoxLayout;
        cell->addWidget(row.edits[f], 1);
        cell->addSpacing(room);
        grid->addLayout(cell, 2 + 2 * f, column);
    }
}

void SchedulePanel::checkScheduleText(int relay, Field field) {
    // A new forecast is made on each call from the current regional formats, so a format change is
    // picked up at the next check.
    const ScheduleForecast forecast(services().regional);
    QLineEdit* edit = rows_[relay].edits[field];
    const QString hint = QString::fromLatin1(kOutputDesigns[relay].fields[field].hint);
    const bool time = field == TimeOn || field == TimeOff;
    // Date fields are judged against today's date from the clock service, so a date that has
    // passed is flagged.
    showScheduleCheck(edit, hint,
                      time ? forecast.checkTime(edit->text())
                           : forecast.checkDate(edit->text(), services().clock->now().date()));
}

void SchedulePanel::showNextSwitches() {
    const ScheduleForecast forecast(services().regional);
    const QDateTime now = services().clock->now();
    for (int r = 0; r < kRelayCount; ++r)
        if (nextSwitch_[r])
            nextSwitch_[r]->setText(
                QStringLiteral("Next switch: ") +
                forecast.nextSwitch(outputs_.schedules()[r], outputs_.scheduleStates()[r], now));
}

// Enables are restored first, then the texts through the controller; each enable read is its own
// attempt, so one failure does not stop the rest.
void SchedulePanel::restoreFromStore(ErrorCollector& errors) {
    const auto& names = outputNames();
    for (int i = 0; i < kOutputCount; ++i)
        errors.attempt([&] {
            // Only exactly "True" ticks the box; setChecked then fires the toggled handlers, which
            // store the word and tell the controller.
            rows_[i].enable->setChecked(ReadSetting(keys::RelaysAndTriacs, names[i].enable) ==
                                        QLatin1String("True"));
        });
    outputs_.restoreScheduleTexts(errors);
}

void SchedulePanel::VrShadowButton1Click() {
    guarded([&] { outputs_.saveSchedule(); });
}

void SchedulePanel::OutputCheckClick(int output) {
    guarded([&] {
        // Writes "True" capitalised but "false" in lower case; restoreFromStore tests only for
        // "True".
        WriteSetting(keys::RelaysAndTriacs, outputNames()[output].enable,
                     rows_[output].enable->isChecked() ? QStringLiteral("True") : QStringLiteral("false"));
    });
}

void SchedulePanel::showText(int output, Field field, const QString& text) {
    QLineEdit* edit = rows_[output].edits[field];
    // Setting the text only when it differs keeps the cursor where it is and stops the change
    // echoing back through textChanged.
    if (edit->text() != text)
        edit->setText(text);
}

void SchedulePanel::showEnabled(int output, bool enabled) {
    // setChecked with an unchanged state emits nothing, so the echo from the controller ends here.
    rows_[output].enable->setChecked(enabled);
}

void SchedulePanel::showStates(const RelayStates& states) {
    // A lamp is lit only for kRelayOn.
    for (int i = 0; i < kRelayCount; ++i)
        lamps_[i]->setLit(states[i] == kRelayOn);
    showNextSwitches();
}

void SchedulePanel::RelayLampClick(int relay) {
    guarded([&] {
        // `relay` is 1-based, and i indexes the 0-based arrays.
        const std::size_t i = std::size_t(relay - 1);
        // Asks for the opposite of the current relay state, so a click toggles it.
        const bool on = outputs_.states()[i] != kRelayOn;
        if (outputs_.setManualOverride(relay, on, QStringLiteral("desktop"), services().clock->now()))
            return; // the decision's change repaints the tooltip
        // On refusal the note goes into the tooltip, a message is sent out, and the tooltip is
        // shown at the lamp at once.
        refusals_[i] = QStringLiteral("Too fast: this click was not taken (at most 2 switches a second).");
        showDecisions();
        emit relayMessage(QStringLiteral("Relay %1: too fast, the click was not taken (at most 2 switches a "
                                         "second).")
                              .arg(relay));
        LampButton* lamp = lamps_[i];
        // A hidden lamp gets no floating tooltip.
        if (lamp->isVisible())
            QToolTip::showText(lamp->mapToGlobal(lamp->rect().center()), lamp->toolTip(), lamp);
    });
}

void SchedulePanel::showDecisions() {
    for (int r = 1; r <= kRelayCount; ++r) {
        // decision takes the 1-based relay number.
        const RelayDecision d = outputs_.decision(r);
        const QString state = d.on ? QStringLiteral("on") : QStringLiteral("off");
        const QString other = d.on ? QStringLiteral("off") : QStringLiteral("on");
        QString text = QStringLiteral("Relay %1 is %2 (%3)").arg(r).arg(state, d.reason);
        // A relay held by an alarm gets a click hint that mentions the alarm.
        text += d.source == RelaySource::Alarm
                    ? QStringLiteral("\nClick to switch it %1 by hand once the alarm clears.").arg(other)
                    : QStringLiteral("\nClick to switch it %1 by hand.").arg(other);
        const QString& refusal = refusals_[std::size_t(r - 1)];
        // The refusal line, if any, is added last.
        if (!refusal.isEmpty())
            text += u'\n' + refusal;
        LampButton* lamp = lamps_[std::size_t(r - 1)];
        lamp->setToolTip(text);
        // Screen readers get the same text as the tooltip.
        lamp->setAccessibleDescription(text);
    }
}

void SchedulePanel::showClock(const QString& timeText, const QString& dateText) {
    clockText_->set(timeText);
    dateText_->set(dateText);
    // A new day can leave a typed date behind.
    if (dateText != checkedDate_) {
        checkedDate_ = dateText;
        for (int r = 0; r < kRelayCount; ++r)
            for (Field f : {DateOn, DateOff})
                checkScheduleText(r, f);
    }
    // Next-switch lines refresh on every clock signal, so "today" and "tomorrow" stay right across
    // midnight.
    showNextSwitches();
}

} // namespace vora
