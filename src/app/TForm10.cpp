#include "app/TForm10.h"

#include "channels/ChannelCell.h"
#include "channels/ChannelConfig.h"
#include "channels/MeasureRatePanel.h"
#include "channels/RenameAndRangePanel.h"
#include "link/DeviceLink.h"
#include "outputs/SchedulePanel.h"
#include "platform/ErrorReport.h"
#include "platform/StrictInt.h"
#include "platform/VoraError.h"
#include "publishing/MqttPublishing.h"
#include "recording/GraphsTab.h"
#include "recording/LogFileCommands.h"
#include "recording/LogsTab.h"
#include "recording/Recorder.h"
#include "settings/Catalogue.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "widgets/AnalogMeter.h"
#include "widgets/BackdropWidget.h"
#include "widgets/ChannelChart.h"
#include "widgets/LogGrid.h"
#include "widgets/RadioGroup.h"
#include "widgets/UnitSelector.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace vora {

TForm10::TForm10(Options options, QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(QStringLiteral("VORA solar controller v1"));
    QFont windowFont(QStringLiteral("Tahoma"));
    windowFont.setPixelSize(16);
    setFont(windowFont);

    for (int i = 0; i < kChannelCount; ++i) {
        channels_[i].number = i + 1;
        auto* timer = new QTimer(this);
        timer->setObjectName(QStringLiteral("CmdTimer%1").arg(i + 2));
        channels_[i].recordTimer = timer;
    }

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl1"));
    // The log table is referred to by the naming panel, so the Logs tab is built first.
    logs_ = new LogsTab(pages_);
    auto* graphs = buildGraphsTab(channels_, pages_);
    pages_->addTab(buildMeasuresTab(), QStringLiteral("Measures"));
    pages_->setTabToolTip(0, QStringLiteral("Measures tab"));
    pages_->addTab(buildSettingsTab(), QStringLiteral("Settings"));
    pages_->addTab(graphs, QStringLiteral("Graphs"));
    pages_->addTab(logs_, QStringLiteral("Logs"));
    pages_->setCurrentIndex(0);
    pages_->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(pages_);

    channelConfig_ = new ChannelConfig(channels_, regulation_, this);
    recorder_ = new Recorder(channels_, logs_->grid(), logs_->log(), this);
    fileCommands_ = new LogFileCommands(*logs_, *recorder_, this);
    schedule_->setSender([this](const QByteArray& line) { link_->sendText(line); });
    mqtt_ = new MqttPublishing(this); // off until enabled in its dialog

    buildMenu();
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    adjustSize();
    setFixedSize(sizeHint());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    if (options.restore)
        FormCreate();
}

TForm10::~TForm10() = default;

QWidget* TForm10::buildMeasuresTab() {
    auto* tab = new QWidget(pages_);
    auto* grid = new QGridLayout(tab);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(4);
    for (Channel& ch : channels_)
        grid->addWidget(buildChannelCell(ch, tab), (ch.number - 1) / 3, (ch.number - 1) % 3);
    link_ = new DeviceLink(channels_, tab, this);
    link_->diagnostics()->setParent(tab);
    link_->diagnostics()->setVisible(false);
    // Hints on this tab disappear after three seconds.
    for (QWidget* w : tab->findChildren<QWidget*>())
        w->setToolTipDuration(3000);
    return tab;
}

QWidget* TForm10::buildSettingsTab() {
    settingsTab_ = new BackdropWidget(pages_);
    settingsTab_->setObjectName(QStringLiteral("SettingsTab"));
    auto* grid = new QGridLayout(settingsTab_);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(8);

    renameAndRange_ = new RenameAndRangePanel(channels_, logs_->grid(), settingsTab_);
    rates_ = new MeasureRatePanel(channels_, settingsTab_);
    schedule_ = new SchedulePanel(settingsTab_);
    QWidget* network = link_->networkPanel();
    network->setParent(settingsTab_);

    grid->addWidget(renameAndRange_, 0, 0, 1, 2);
    grid->addWidget(rates_, 1, 0);
    grid->addWidget(network, 1, 1);
    grid->addWidget(schedule_, 0, 2, 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 2);

    // A hidden, disabled selector bound to channel 1's unit handling.
    auto* regulationLabel = new QLabel(QStringLiteral("Regulation"), settingsTab_);
    regulationLabel->setVisible(false);
    regulation_ = new QComboBox(settingsTab_);
    regulation_->setObjectName(QStringLiteral("Regulation"));
    regulation_->setEnabled(false);
    regulation_->setVisible(false);
    // The panels keep the usual background whatever colour the page shows around them.
    for (QWidget* panel : {static_cast<QWidget*>(renameAndRange_), static_cast<QWidget*>(rates_),
                           static_cast<QWidget*>(schedule_), network})
        panel->setAutoFillBackground(true);
    return settingsTab_;
}

void TForm10::buildMenu() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    auto addItem = [this](QMenu* menu, const char* name, const QString& caption, auto handler) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    struct FileItem {
        const char* name;
        const char* caption;
        void (LogFileCommands::*handler)();
    };
    static const FileItem fileItems[] = {{"New", "New ", &LogFileCommands::NewClick},
                                         {"Open", "Open ", &LogFileCommands::OpenClick},
                                         {"MainSave", "Save ", &LogFileCommands::MainSaveClick},
                                         {"SaveAs", "Save As", &LogFileCommands::SaveAsClick},
                                         {"Export", "Export to Excel", &LogFileCommands::ExportClick},
                                         {"Print", "Print", &LogFileCommands::PrintClick}};
    for (const FileItem& item : fileItems) {
        QAction* action = file->addAction(QString::fromLatin1(item.caption));
        action->setObjectName(QString::fromLatin1(item.name));
        connect(action, &QAction::triggered, fileCommands_, item.handler);
    }
    file->addSeparator();
    addItem(file, "exit", QStringLiteral("Exit"), &TForm10::exitClick);
    QMenu* setup = menuBar()->addMenu(QStringLiteral("Setup"));
    addItem(setup, "Modulesettings1", QStringLiteral("WIFI Module settings"), &TForm10::Modulesettings1Click);
    addItem(setup, "MqttPublishing", QStringLiteral("MQTT publishing…"), &TForm10::MqttPublishingClick);
    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    addItem(help, "About", QStringLiteral("About"), &TForm10::AboutClick);
}

void TForm10::exitClick() {
    close();
}

namespace {
// Shows a window without making it modal; one already visible stays where it is.
void showModeless(QWidget* window) {
    if (window && !window->isVisible())
        window->show();
}
} // namespace

void TForm10::Modulesettings1Click() {
    showModeless(wifiSetup_);
}

// "Setup" > "MQTT publishing…": the broker and Home Assistant settings.
void TForm10::MqttPublishingClick() {
    guarded([this] { mqtt_->MqttPublishingClick(); });
}

void TForm10::AboutClick() {
    showModeless(about_);
}

void TForm10::restoreRange(Channel& ch) {
    const int n = ch.number;
    const QString minText = ReadSetting(keys::MinMax, meterMinName(n));
    const QString maxText = ReadSetting(keys::MinMax, meterMaxName(n));
    // A range is applied as a pair, so any valid stored range is reached whatever the built one.
    const int minimum = minText.isEmpty() ? ch.meter->minimum() : strictToInt(minText);
    const int maximum = maxText.isEmpty() ? ch.meter->maximum() : strictToInt(maxText);
    if (minimum > maximum)
        throw VoraError(QStringLiteral("Value out of range."));
    ch.meter->setRange(minimum, maximum);
    ch.chart->setLeftRange(ch.meter->minimum(), ch.meter->maximum());
}

void TForm10::restoreChannelName(Channel& ch) {
    const int n = ch.number;
    const QString name = ReadSetting(keys::Names, meterNameName(n));
    logs_->grid().setCell(n + 1, 0, name);
    ch.meter->setCaption(name);
    renameAndRange_->nameGroup()->setItem(n - 1, name);
    renameAndRange_->rangeGroup()->setItem(n - 1, name);
    ch.valueLabel->setText(name + QStringLiteral(" = ") + QString::number(ch.meter->position()));
    ch.chart->setTitle(name);
    ch.chart->setLeftAxisTitle(ch.unit->currentText());
    ch.timingLabel->setText(name);
}

void TForm10::restoreChannelUnit(Channel& ch) {
    const int unit = strictToInt(ReadSetting(keys::Units, meterUnitName(ch.number)));
    // A number beyond the list is ignored; selecting a different item runs the unit handler.
    if (unit >= 0 && unit < ch.unit->count())
        ch.unit->setCurrentIndex(unit);
}

void TForm10::FormCreate() {
    ErrorCollector errors;
    settingsTab_->setBackdrop(Qt::red);

    errors.attempt([] { runFirstRunInitialisation(); });
    link_->applyStoredAddress(errors);
    for (Channel& ch : channels_)
        errors.attempt([&] { restoreRange(ch); });
    schedule_->restoreFromStore(errors);
    for (Channel& ch : channels_) {
        errors.attempt([&] { restoreChannelName(ch); });
        errors.attempt([&] { restoreChannelUnit(ch); });
        errors.attempt([&] { ch.timing->setText(ReadSetting(keys::TimeRates, meterRateName(ch.number))); });
    }
    for (Channel& ch : channels_)
        errors.attempt([&] {
            const qint64 rate = strictToInt(ReadSetting(keys::TimeRates, meterRateName(ch.number)));
            // Zero or less never fires, like an interval of 0.
            ch.recordTimer->setInterval(static_cast<int>(std::clamp<qint64>(rate * 1000, 0, INT_MAX)));
        });
    for (Channel& ch : channels_)
        errors.attempt([&] {
            const bool on =
                ReadSetting(keys::EnableMeasurement, measureName(ch.number)) == QStringLiteral("true");
            ch.enable->setChecked(on);
            setTimerRunning(ch.recordTimer, on);
        });
    errors.attempt([this] { mqtt_->restore(); });
    errors.reportAll();
}

} // namespace vora
