#include "app/TForm10.h"

#include "app/Keyboard.h"
#include "app/ScreenFit.h"
#include "app/StatusPanel.h"
#include "app/UnlockOption.h"

#include "channels/ChannelConfig.h"
#include "channels/ChannelModel.h"
#include "channels/ChannelRestore.h"
#include "channels/ChannelUnits.h"
#include "channels/ui/ChannelCell.h"
#include "channels/ui/ChannelViews.h"
#include "channels/ui/MeasureRatePanel.h"
#include "channels/ui/RenameAndRangePanel.h"
#include "history/HistoryDb.h"
#include "history/HistoryFeed.h"
#include "history/HistoryRecorder.h"
#include "history/ui/HistoryWindow.h"
#include "link/ChannelFeed.h"
#include "link/LinkController.h"
#include "link/ui/LinkDiagnostics.h"
#include "link/ui/NetworkPanel.h"
#include "outputs/OutputController.h"
#include "outputs/ui/SchedulePanel.h"
#include "platform/ErrorReport.h"
#include "platform/Services.h"
#include "platform/StrictInt.h"
#include "platform/VoraError.h"
#include "platform/ui/UserInteraction.h"
#include "publishing/PublishingFeed.h"
#include "publishing/ui/MqttPublishing.h"
#include "publishing/ui/MqttStatusIndicator.h"
#include "recording/Recorder.h"
#include "recording/ui/GraphsTab.h"
#include "recording/ui/LogFileCommands.h"
#include "recording/ui/LogGrid.h"
#include "recording/ui/LogsTab.h"
#include "settings/Catalogue.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "widgets/BackdropWidget.h"
#include "widgets/ChannelChart.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <utility>

namespace vora {

TForm10::TForm10(Options options, QWidget* parent)
    : QMainWindow(parent)
    , model_(new ChannelModel(this))
    , outputs_(new OutputController(this))
    , link_(new LinkController(this)) {
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(QStringLiteral("VORA solar controller v1"));
    QFont windowFont(QStringLiteral("Tahoma"));
    windowFont.setPixelSize(16);
    setFont(windowFont);

    for (int i = 0; i < kChannelCount; ++i) {
        channels_[i].number = i + 1;
        auto* timer = new QTimer(this);
        timer->setObjectName(QStringLiteral("CmdTimer%1").arg(i + 2));
        timer->setInterval(1000); // the timer default, kept when the stored rate fails to convert
        channels_[i].recordTimer = timer;
    }

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl1"));
    // The log table is referred to by the naming panel, so the Logs tab is built first.
    logs_ = new LogsTab(pages_);
    auto* graphs = buildGraphsTab(channels_, pages_);
    // Each tab's content scrolls when the window is smaller than the content needs.
    pages_->addTab(scrollablePage(buildMeasuresTab(), pages_), QStringLiteral("Measures"));
    pages_->setTabToolTip(0, QStringLiteral("Measures tab"));
    pages_->addTab(scrollablePage(buildSettingsTab(), pages_), QStringLiteral("Settings"));
    pages_->addTab(scrollablePage(graphs, pages_), QStringLiteral("Graphs"));
    pages_->addTab(scrollablePage(logs_, pages_), QStringLiteral("Logs"));
    pages_->setCurrentIndex(0);
    setCentralWidget(pages_);

    views_ = new ChannelViews(*model_, channels_, this);
    feed_ = new ChannelFeed(*link_, *model_, this);
    channelConfig_ = new ChannelConfig(*model_, channels_, regulation_, this);
    recorder_ = new Recorder(channels_, *model_, logs_->grid(), logs_->log(), this);
    fileCommands_ = new LogFileCommands(*logs_, *recorder_, this);
    connect(fileCommands_, &LogFileCommands::unsavedChanged, this, &TForm10::showUnsaved);
    connect(fileCommands_, &LogFileCommands::statusMessage, this,
            [this](const QString& text) { statusBar()->showMessage(text); });
    outputs_->setSender([this](const QByteArray& line) { link_->sendText(line); });
    status_ = new StatusPanel(*link_, *model_, statusBar());
    // The unsaved count is read with the status bar's own refresh.
    connect(status_->refreshTimer(), &QTimer::timeout, this,
            [this] { status_->setUnsavedSamples(logs_->grid().cells().unsavedSamples()); });
    if (options.history)
        startHistory();
    mqtt_ = new MqttPublishing(this); // off until enabled in its dialog
    new PublishingFeed(*model_, *link_, *outputs_, mqtt_->publisher(), mqtt_);
    status_->addPermanentIndicator(mqtt_->createIndicator(status_));

    buildMenu();
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    placeOnScreen();

    if (options.restore) {
        FormCreate();
        unlock_->restore();
    }
}

TForm10::~TForm10() = default;

void TForm10::placeOnScreen() {
    // The client area between the menu and the status bar is 1293 by 915 when the screen has room for it.
    const QSize wanted(kClientWidth,
                       kClientHeight + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        resize(wanted);
        return;
    }
    setGeometry(placeWindow(wanted, expectedWindowFrame(), screen->availableGeometry()));
}

QWidget* TForm10::buildMeasuresTab() {
    auto* tab = new QWidget(pages_);
    auto* grid = new QGridLayout(tab);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(4);
    for (Channel& ch : channels_)
        grid->addWidget(buildChannelCell(ch, tab, &cellLocks_), (ch.number - 1) / 3, (ch.number - 1) % 3);
    new LinkDiagnostics(*link_, tab);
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

    renameAndRange_ = new RenameAndRangePanel(*model_, settingsTab_);
    // The log table's column heads show the model's names.
    connect(model_, &ChannelModel::configChanged, this, [this](int channel, ChannelModel::Field field) {
        if (field == ChannelModel::Field::Name)
            logs_->grid().setCell(channel + 1, 0, model_->record(channel).name);
    });
    rates_ = new MeasureRatePanel(*model_, settingsTab_);
    schedule_ = new SchedulePanel(*outputs_, settingsTab_);
    network_ = new NetworkPanel(*link_, settingsTab_);
    QWidget* network = network_;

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
    // Tab runs down the left side (names and ranges, rates, network), then the schedule.
    chainPanelsTabOrder({renameAndRange_, rates_, network, schedule_});
    return settingsTab_;
}

void TForm10::buildMenu() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    auto addItem = [this](QMenu* menu, const char* name, const QString& caption, auto handler) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    // The commands with a standard key, handed to the keyboard by command.
    std::map<MenuCommand, QAction*> commands;
    struct FileItem {
        const char* name;
        const char* caption;
        void (LogFileCommands::*handler)();
        std::optional<MenuCommand> command;
    };
    static const FileItem fileItems[] = {
        {"New", "New ", &LogFileCommands::NewClick, std::nullopt},
        {"Open", "Open ", &LogFileCommands::OpenClick, MenuCommand::Open},
        {"MainSave", "Save ", &LogFileCommands::MainSaveClick, MenuCommand::Save},
        {"SaveAs", "Save As", &LogFileCommands::SaveAsClick, MenuCommand::SaveAs},
        {"Export", "Export to Excel", &LogFileCommands::ExportClick, MenuCommand::Export},
        {"Print", "Print", &LogFileCommands::PrintClick, MenuCommand::Print},
        {"PrintPreview", "Print preview", &LogFileCommands::PrintPreviewClick, std::nullopt}};
    for (const FileItem& item : fileItems) {
        QAction* action = file->addAction(QString::fromLatin1(item.caption));
        action->setObjectName(QString::fromLatin1(item.name));
        connect(action, &QAction::triggered, fileCommands_, item.handler);
        if (item.command)
            commands[*item.command] = action;
    }
    file->addSeparator();
    commands[MenuCommand::Exit] = addItem(file, "exit", QStringLiteral("Exit"), &TForm10::exitClick);
    QMenu* setup = menuBar()->addMenu(QStringLiteral("&Setup"));
    addItem(setup, "Modulesettings1", QStringLiteral("WIFI Module settings"), &TForm10::Modulesettings1Click);
    LockedControls locked = cellLocks_;
    locked.append(rates_->lockedControls());
    locked.append(schedule_->lockedControls());
    unlock_ = new UnlockOption(std::move(locked), setup, this);
    if (history_) {
        QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
        addItem(view, "History", QStringLiteral("History"), &TForm10::historyClick);
    }
    addItem(setup, "MqttPublishing", QStringLiteral("MQTT publishing…"), &TForm10::MqttPublishingClick);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    commands[MenuCommand::About] = addItem(help, "About", QStringLiteral("About"), &TForm10::AboutClick);
    assignMenuShortcuts(commands);
}

const LockedControls& TForm10::lockedControls() const {
    return unlock_->controls();
}

void TForm10::exitClick() {
    close();
}

void TForm10::showUnsaved(bool unsaved) {
    // A "*" after the caption while the log table holds unsaved samples.
    const QString caption = QStringLiteral("VORA solar controller v1");
    setWindowTitle(unsaved ? caption + QStringLiteral(" *") : caption);
}

void TForm10::closeEvent(QCloseEvent* event) {
    if (property(kCloseWithoutAsking).toBool() || fileCommands_->confirmClose())
        event->accept();
    else
        event->ignore();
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

void TForm10::startHistory() {
    HistoryRecorder::Options options;
    options.path = HistoryDb::defaultPath();
    history_ = new HistoryRecorder(options, this);
    new HistoryFeed(*model_, *link_, *history_, history_);
    auto tell = [](const QString& message) { guarded([&] { userInteraction()->showMessage(message); }); };
    connect(history_, &HistoryRecorder::problem, this, tell);
    connect(history_, &HistoryRecorder::fileSetAside, this, tell);
}

void TForm10::historyClick() {
    guarded([&] {
        if (!history_)
            return;
        if (!historyWindow_)
            historyWindow_ = new HistoryWindow(*history_, this);
        historyWindow_->show();
        historyWindow_->raise();
    });
}

namespace {
// The chart's value axis as built, before any stored range.
constexpr double kBuiltChartMin = 0;
constexpr double kBuiltChartMax = 100;
} // namespace

void TForm10::restoreRangeAndChart(int n) {
    const RestoredRange range = restoreRange(*model_, n);
    // A limit not stored leaves the chart's own limit as built (0 to 100), unless that inverts it.
    ChannelChart* chart = channels_[n - 1].chart;
    const double chartMin = range.minimumStored ? range.minimum : kBuiltChartMin;
    const double chartMax = range.maximumStored ? range.maximum : kBuiltChartMax;
    if (!range.minimumStored || !range.maximumStored)
        chart->setLeftRange(chartMin <= chartMax ? chartMin : range.minimum,
                            chartMin <= chartMax ? chartMax : range.maximum);
}

void TForm10::FormCreate() {
    ErrorCollector errors;
    settingsTab_->setBackdrop(Qt::red);

    errors.attempt([] { runFirstRunInitialisation(); });
    network_->applyStoredAddress(errors);
    for (int n = 1; n <= kChannelCount; ++n)
        errors.attempt([&] { restoreRangeAndChart(n); });
    schedule_->restoreFromStore(errors);
    for (int n = 1; n <= kChannelCount; ++n) {
        errors.attempt([&] { restoreName(*model_, n); });
        errors.attempt([&] { restoreUnit(*model_, n); });
        errors.attempt([&] { restoreRate(*model_, n); });
    }
    for (Channel& ch : channels_)
        errors.attempt([&] {
            const qint64 rate = strictToInt(ReadSetting(keys::TimeRates, meterRateName(ch.number)));
            // Zero or less never fires, like an interval of 0.
            ch.recordTimer->setInterval(static_cast<int>(std::clamp<qint64>(rate * 1000, 0, INT_MAX)));
        });
    for (Channel& ch : channels_)
        errors.attempt([&] { setTimerRunning(ch.recordTimer, restoreEnabled(*model_, ch.number)); });
    errors.attempt([this] { mqtt_->restore(); });
    errors.reportAll();
}

} // namespace vora
