/*
 * Builds the main window and wires its parts together. The channel model, output controller, link
 * controller and channel watch come first. Then come the four tabs, the feeds that carry frames
 * into the model and per-second samples, the recorder and log file commands, the status panel with
 * its indicators, and an owner lock that decides whether this copy records history and publishes.
 * Ownership and the through-service choice both flow into applyRole. With the restore option,
 * FormCreate loads stored settings; a store watch then applies changes made elsewhere, and
 * destruction flushes the last second.
 */
#include "app/TForm10.h"

#include "app/DesktopNotifier.h"
#include "app/Keyboard.h"
#include "app/RoleIndicator.h"
#include "app/ScreenFit.h"
#include "app/StatusPanel.h"
#include "app/UnlockOption.h"

#include "channels/ChannelConfig.h"
#include "channels/ChannelCount.h"
#include "channels/ChannelModel.h"
#include "channels/ChannelRestore.h"
#include "channels/ChannelUnits.h"
#include "channels/ChannelWatch.h"
#include "channels/SecondSampleStage.h"
#include "channels/ui/AlarmViews.h"
#include "channels/ui/AlarmsDialog.h"
#include "channels/ui/ChannelCell.h"
#include "channels/ui/ChannelViews.h"
#include "channels/ui/EnergyDialog.h"
#include "channels/ui/MeasureRatePanel.h"
#include "channels/ui/PowerRow.h"
#include "channels/ui/RenameAndRangePanel.h"
#include "history/HistoryDb.h"
#include "history/HistoryFeed.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryViewSource.h"
#include "history/ui/EnergyBarsView.h"
#include "history/ui/HistoryWindow.h"
#include "link/ChannelFeed.h"
#include "link/LinkController.h"
#include "link/ui/LinkDiagnostics.h"
#include "link/ui/NetworkPanel.h"
#include "outputs/AlarmHolds.h"
#include "outputs/OutputController.h"
#include "outputs/ui/ResumeScheduleOption.h"
#include "outputs/ui/SchedulePanel.h"
#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/HiveStore.h"
#include "platform/OwnerLock.h"
#include "platform/Services.h"
#include "platform/StoreWatch.h"
#include "platform/StrictInt.h"
#include "platform/VoraError.h"
#include "platform/ui/UserInteraction.h"
#include "publishing/PublishingFeed.h"
#include "publishing/WatchPublishing.h"
#include "publishing/ui/MqttPublishing.h"
#include "publishing/ui/MqttStatusIndicator.h"
#include "recording/Recorder.h"
#include "recording/ui/GraphsTab.h"
#include "recording/ui/LogFileCommands.h"
#include "recording/ui/LogGrid.h"
#include "recording/ui/LogsTab.h"
#include "recording/ui/RecordingViews.h"
#include "settings/Catalogue.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "widgets/BackdropWidget.h"
#include "widgets/ChannelChart.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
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
    , link_(new LinkController(this))
    , watch_(new ChannelWatch(*model_, this)) {
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(QStringLiteral("VORA solar controller v1"));
    QFont windowFont(QStringLiteral("Tahoma"));
    windowFont.setPixelSize(16);
    setFont(windowFont);

    // channels_[n - 1] holds channel number n. restoreRangeAndChart and the cell grid index the
    // array this way.
    for (int i = 0; i < kChannelCount; ++i)
        channels_[i].number = i + 1;
    // The recorder must exist before the Logs tab, which takes its table.
    recorder_ = new Recorder(*model_, this);

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl1"));
    // The log table is referred to by the naming panel, so the Logs tab is built first.
    logs_ = new LogsTab(recorder_->table(), pages_);
    // The Graphs tab is built before the first tab is added, but it is added third.
    auto* graphs = buildGraphsTab(channels_, pages_);
    // Each tab's content scrolls when the window is smaller than the content needs.
    pages_->addTab(scrollablePage(buildMeasuresTab(), pages_), QStringLiteral("Measures"));
    pages_->setTabToolTip(0, QStringLiteral("Measures tab"));
    // Building the Settings tab sets network_, schedule_, rates_ and regulation_. ChannelConfig,
    // the network connection, the menu's locked controls and wireChannelWatch all use these below,
    // so the tab must be built first.
    pages_->addTab(scrollablePage(buildSettingsTab(), pages_), QStringLiteral("Settings"));
    pages_->addTab(scrollablePage(graphs, pages_), QStringLiteral("Graphs"));
    pages_->addTab(scrollablePage(logs_, pages_), QStringLiteral("Logs"));
    pages_->setCurrentIndex(0);
    setCentralWidget(pages_);

    views_ = new ChannelViews(*model_, channels_, this);
    feed_ = new ChannelFeed(*link_, *model_, this);
    seconds_ = new SecondSampleStage(*model_, this);
    channelConfig_ = new ChannelConfig(*model_, regulation_, this);
    showRecording(*recorder_, channels_, *logs_);
    fileCommands_ = new LogFileCommands(*logs_, *recorder_, this);
    connect(fileCommands_, &LogFileCommands::unsavedChanged, this, &TForm10::showUnsaved);
    // The title shows only the file's name, without its folder, followed by the current unsaved
    // state.
    connect(fileCommands_, &LogFileCommands::fileChanged, this, [this](const QString& fileName) {
        fileName_ = QFileInfo(fileName).fileName();
        showUnsaved(fileCommands_->hasUnsavedSamples());
    });
    connect(fileCommands_, &LogFileCommands::statusMessage, this,
            [this](const QString& text) { statusBar()->showMessage(text); });
    // Through a service, the service owns the outputs: the relay line goes nowhere.
    outputs_->setSender([this](const QByteArray& line) {
        // throughService_ is read at each send, so a change of route applies from the next line
        // without rewiring the sender.
        if (!throughService_)
            link_->sendText(line);
    });
    status_ = new StatusPanel(*link_, *model_, statusBar());
    // The unsaved count is read with the status bar's own refresh.
    connect(status_->refreshTimer(), &QTimer::timeout, this,
            [this] { status_->setUnsavedSamples(recorder_->table().unsavedSamples()); });
    // One running copy per settings folder records the history and publishes; another is a viewer.
    owner_ = new OwnerLock(
        OwnerLock::pathFor(services().store ? services().store->filePath() : HiveStore::defaultPath()),
        std::chrono::seconds(3), this);
    // History starts before buildMenu runs, because the View menu is added only when history_
    // exists.
    if (options.history)
        startHistory();
    mqtt_ = new MqttPublishing(this); // off until enabled in its dialog
    // Until applyRole first runs, the publisher follows ownership alone, without the
    // through-service check.
    mqtt_->setOwner(owner_->owner());
    new PublishingFeed(*seconds_, *link_, *outputs_, mqtt_->publisher(), mqtt_);
    status_->addPermanentIndicator(mqtt_->createIndicator(status_));
    role_ = new RoleIndicator(*owner_, status_);
    status_->addPermanentIndicator(role_);
    // wireChannelWatch uses status_, mqtt_, schedule_ and outputs_, all made above.
    wireChannelWatch();
    connect(owner_, &OwnerLock::becameOwner, this, &TForm10::applyRole);
    // A change of owner and a change of route both rerun applyRole, which combines the two.
    connect(network_, &NetworkPanel::throughServiceChanged, this, [this](bool on) {
        throughService_ = on;
        applyRole();
    });

    buildMenu();
    // The flags are set before the window is first shown; on a visible widget, setWindowFlags
    // would hide it.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    // Placement reads the heights of the menu and the status bar, so it comes after both exist.
    placeOnScreen();

    // Without the restore option, no stored value is loaded and neither the unlock nor the resume
    // option is restored.
    if (options.restore) {
        FormCreate();
        unlock_->restore();
        resume_->restore();
    }
    // Only with a settings store: it is checked every 500 ms, and changes made elsewhere go to
    // takeOutsideChanges.
    if (HiveStore* store = services().store) {
        auto* watch = new StoreWatch(*store, std::chrono::milliseconds(500), this);
        connect(watch, &StoreWatch::changedElsewhere, this, &TForm10::takeOutsideChanges);
    }
    // A viewer copy says so once, at start-up.
    if (!owner_->owner())
        guarded([] {
            userInteraction()->showInformation(
                QStringLiteral("Another copy of the program is running with these settings. This copy is a "
                               "viewer: it shows the device but neither records the history nor publishes, "
                               "until the other copy ends."));
        });
}

TForm10::~TForm10() {
    seconds_->flush(); // the last second still goes to the history and the broker
}

void TForm10::placeOnScreen() {
    // The client area between the menu and the status bar is 1293 by 915 when the screen has room for it.
    const QSize wanted(kClientWidth,
                       kClientHeight + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    // Without a primary screen, the window only takes the wanted size and is not placed.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        resize(wanted);
        return;
    }
    // The wanted size includes the menu and the status bar, so the area between them gets
    // kClientHeight when it fits. The frame is the expected one because the window has none yet.
    setGeometry(placeWindow(wanted, expectedWindowFrame(), screen->availableGeometry()));
}

QWidget* TForm10::buildMeasuresTab() {
    auto* tab = new QWidget(pages_);
    auto* grid = new QGridLayout(tab);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(4);
    for (Channel& ch : channels_)
        grid->addWidget(buildChannelCell(ch, tab, &cellLocks_), (ch.number - 1) / 3, (ch.number - 1) % 3);
    powerRow_ = new PowerRow(*watch_, tab);
    grid->addWidget(powerRow_, 3, 0, 1, 3);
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
    rates_ = new MeasureRatePanel(*model_, settingsTab_);
    schedule_ = new SchedulePanel(*outputs_, settingsTab_);
    network_ = new NetworkPanel(*link_, settingsTab_);
    // network is network_ as a plain QWidget*, so it fits in the panel lists below.
    QWidget* network = network_;

    // Names and ranges span columns 0 and 1 of row 0, with rates and network below them. The
    // schedule spans both rows in column 2, which gets twice the stretch.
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
    // Adds a named action connected to a TForm10 member and returns it, so standard keys can be
    // assigned to it later.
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
    // Each caption carries its mnemonic letter ("&"), unique within its menu.
    static const FileItem fileItems[] = {
        {"New", "&New ", &LogFileCommands::NewClick, std::nullopt},
        {"Open", "&Open ", &LogFileCommands::OpenClick, MenuCommand::Open},
        {"MainSave", "&Save ", &LogFileCommands::MainSaveClick, MenuCommand::Save},
        {"SaveAs", "Save &As", &LogFileCommands::SaveAsClick, MenuCommand::SaveAs},
        {"Export", "&Export to Excel", &LogFileCommands::ExportClick, MenuCommand::Export},
        {"Print", "&Print", &LogFileCommands::PrintClick, MenuCommand::Print},
        {"PrintPreview", "Print pre&view", &LogFileCommands::PrintPreviewClick, MenuCommand::PrintPreview}};
    for (const FileItem& item : fileItems) {
        QAction* action = file->addAction(QString::fromLatin1(item.caption));
        action->setObjectName(QString::fromLatin1(item.name));
        // File items go to fileCommands_, which the constructor creates before buildMenu runs.
        connect(action, &QAction::triggered, fileCommands_, item.handler);
        // Items without a command, such as New, get no standard key.
        if (item.command)
            commands[*item.command] = action;
    }
    file->addSeparator();
    commands[MenuCommand::Exit] = addItem(file, "exit", QStringLiteral("E&xit"), &TForm10::exitClick);
    QMenu* setup = menuBar()->addMenu(QStringLiteral("&Setup"));
    commands[MenuCommand::WifiSettings] = addItem(
        setup, "Modulesettings1", QStringLiteral("&WIFI Module settings"), &TForm10::Modulesettings1Click);
    // Copies cellLocks_ so the member stays intact, then adds the controls of the rates and
    // schedule panels before handing the whole list to UnlockOption.
    LockedControls locked = cellLocks_;
    locked.append(rates_->lockedControls());
    locked.append(schedule_->lockedControls());
    unlock_ = new UnlockOption(std::move(locked), setup, this);
    resume_ = new ResumeScheduleOption(*outputs_, setup, this);
    // The View menu exists only when history was started in the constructor.
    if (history_) {
        QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
        commands[MenuCommand::History] =
            addItem(view, "History", QStringLiteral("&History"), &TForm10::historyClick);
    }
    commands[MenuCommand::MqttPublishing] =
        addItem(setup, "MqttPublishing", QStringLiteral("&MQTT publishing…"), &TForm10::MqttPublishingClick);
    addItem(setup, "EnergySettings", QStringLiteral("&Energy…"), &TForm10::energyClick);
    addItem(setup, "AlarmSettings", QStringLiteral("A&larms…"), &TForm10::alarmsClick);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    commands[MenuCommand::About] = addItem(help, "About", QStringLiteral("&About"), &TForm10::AboutClick);
    // Keys are assigned once, after every command is in the map.
    assignMenuShortcuts(commands);
}

const LockedControls& TForm10::lockedControls() const {
    return unlock_->controls();
}

void TForm10::exitClick() {
    close();
}

void TForm10::showUnsaved(bool unsaved) {
    // The caption, then the log file the table was last saved to or loaded from, and a "*"
    // while the table holds unsaved samples.
    QString title = QStringLiteral("VORA solar controller v1");
    if (!fileName_.isEmpty())
        title += QStringLiteral(" - ") + fileName_;
    // E.g. file log.csv with unsaved samples gives "VORA solar controller v1 - log.csv *".
    setWindowTitle(unsaved ? title + QStringLiteral(" *") : title);
}

void TForm10::closeEvent(QCloseEvent* event) {
    // With the kCloseWithoutAsking property set, the window closes without asking. Otherwise
    // confirmClose decides, and a refusal keeps the window open.
    if (property(kCloseWithoutAsking).toBool() || fileCommands_->confirmClose())
        event->accept();
    else
        event->ignore();
}

namespace {

// How long a refused lamp click's words stay in the status bar.
constexpr int kRelayMessageMs = 5000;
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

void TForm10::energyClick() {
    guarded([this] { editEnergySettings(*watch_, this); });
}

void TForm10::alarmsClick() {
    guarded([this] { editAlarmSettings(*watch_, this); });
}

void TForm10::wireChannelWatch() {
    // The alarm views' status label goes into the status panel, to the right of the indicators
    // added before it.
    alarmViews_ = new AlarmViews(*watch_, channels_, status_);
    status_->addPermanentIndicator(alarmViews_->statusLabel());
    notifier_ = new DesktopNotifier(this);
    notifyAlarmRises(*watch_, *notifier_);
    followAlarmHolds(*watch_, *outputs_);
    // Refused broker commands are news for the status bar, not a box each.
    const auto toStatusBar = [this](const QString& text) { statusBar()->showMessage(text, kRelayMessageMs); };
    mqtt_->publisher().setCommandLog(toStatusBar);
    publishWatch(*watch_, mqtt_->publisher(), *outputs_, toStatusBar);
    connect(schedule_, &SchedulePanel::relayMessage, this,
            [this](const QString& text) { statusBar()->showMessage(text, kRelayMessageMs); });
    // The watch learns only of real changes between connected and not connected. Connecting and
    // WaitingToReconnect both count as not connected, so a move between them is not passed on.
    connect(link_, &LinkController::stateChanged, this, [this](LinkController::State s) {
        const bool open = s == LinkController::State::Connected;
        if (open != watch_->connected())
            watch_->setConnected(open, services().clock->now());
    });
}

void TForm10::AboutClick() {
    showModeless(about_);
}

void TForm10::applyRole() {
    // Only the owning copy talking to the device itself records and publishes.
    const bool records = owner_->owner() && !throughService_;
    // historyFeed_ is null when history was not started.
    if (historyFeed_)
        historyFeed_->setRecording(records);
    mqtt_->setOwner(records);
    role_->setThroughService(throughService_);
}

void TForm10::startHistory() {
    // Records to the default history file. The feed starts out following ownership alone;
    // applyRole later also weighs the through-service route.
    HistoryRecorder::Options options;
    options.path = HistoryDb::defaultPath();
    history_ = new HistoryRecorder(options, this);
    historyFeed_ = new HistoryFeed(*seconds_, *link_, *history_, history_);
    historyFeed_->setRecording(owner_->owner());
    historyFeed_->followWatch(*watch_, *outputs_);
    // History problems and set-aside files are both shown as messages, inside guarded.
    auto tell = [](const QString& message) { guarded([&] { userInteraction()->showMessage(message); }); };
    connect(history_, &HistoryRecorder::problem, this, tell);
    connect(history_, &HistoryRecorder::fileSetAside, this, tell);
}

void TForm10::historyClick() {
    guarded([&] {
        if (!history_)
            return;
        // Through a service, the window browses the service's history; it is made again when
        // the choice changed since it was made.
        if (historyWindow_ && historyWindow_->isRemote() != throughService_)
            delete historyWindow_.data();
        if (!historyWindow_ && throughService_) {
            const QString host = network_->host();
            const QString portText = PeekSetting(keys::Service, names::ServiceHttpPort);
            // An empty stored port falls back to names::kServiceHttpPort.
            const int port = portText.isEmpty() ? names::kServiceHttpPort : strictToInt(portText);
            // E.g. 0 or 70000 ends the click with a VoraError that names the value; no window is
            // made.
            if (port < 1 || port > 65535)
                throw VoraError(QStringLiteral("The service's \"HTTP port\" %1 is not a port").arg(port));
            historyWindow_ = new HistoryWindow(
                *history_,
                [host, port] {
                    return std::make_unique<ServiceViewSource>(host, static_cast<quint16>(port));
                },
                QStringLiteral("%1:%2").arg(host).arg(port), this);
        }
        if (!historyWindow_)
            historyWindow_ = new HistoryWindow(*history_, this);
        // Energy definitions are read through a function, so each use sees the watch's current
        // settings and unit names.
        historyWindow_->setEnergyDefinitions([this] {
            return EnergyCountingSetup{watch_->energySettings(), watch_->unitNames()};
        });
        historyWindow_->show();
        // raise brings an already open window to the front.
        historyWindow_->raise();
    });
}

namespace {
// The chart's value axis as built, before any stored range.
constexpr double kBuiltChartMin = 0;
constexpr double kBuiltChartMax = 100;
} // namespace

// When both limits are stored, nothing is set on the chart here. E.g. with only the minimum stored
// as 20, the chart gets 20 to 100. With only the minimum stored as 150, the pair 150 to 100 would
// invert, so the chart takes range.minimum and range.maximum instead.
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

void TForm10::takeOutsideChanges() {
    // As the restore takes them; a value that cannot be taken leaves the channel as it is (the
    // next start reports it).
    for (int n = 1; n <= kChannelCount; ++n) {
        const ChannelRecord& r = model_->record(n);
        const QString name = PeekSetting(keys::Names, meterNameName(n));
        if (name != r.name)
            model_->setName(n, name);
        const QString minText = PeekSetting(keys::MinMax, meterMinName(n));
        const QString maxText = PeekSetting(keys::MinMax, meterMaxName(n));
        // A range key counts as changed only when it is set and differs from the model's value
        // written by QString::number; e.g. stored "10" against a model value of 10.5 differs.
        const bool rangeChanged = (!minText.isEmpty() && minText != QString::number(r.rangeMin)) ||
                                  (!maxText.isEmpty() && maxText != QString::number(r.rangeMax));
        // A VoraError skips only the rest of that channel. The name is already set, and the loop
        // goes on to the next channel.
        try {
            if (rangeChanged)
                restoreRangeAndChart(n);
            const QString unitText = PeekSetting(keys::Units, meterUnitName(n));
            if (!unitText.isEmpty() && unitText != QString::number(r.unitIndex))
                restoreUnit(*model_, n);
        } catch (const VoraError&) {
        }
    }
    // After the channels, the publishing settings and the watch's definitions are read again.
    mqtt_->storeChanged();
    watch_->reload();
}

void TForm10::FormCreate() {
    // The collector gathers each failed step, so one bad value does not stop the rest. reportAll
    // then reports them together.
    ErrorCollector errors;
    settingsTab_->setBackdrop(Qt::red);

    // First-run setup runs before any stored value is read.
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
    // The recording timers take the rates once, here: saving rates later changes no running timer.
    for (int n = 1; n <= kChannelCount; ++n)
        errors.attempt([&] { recorder_->applyRate(n); });
    // Switching a channel on or off starts or stops its recording timer.
    for (int n = 1; n <= kChannelCount; ++n)
        errors.attempt([&] {
            // Only the exact text "true" switches a channel on; any other text switches it off.
            model_->setEnabled(n, ReadSetting(keys::EnableMeasurement, measureName(n)) ==
                                      QStringLiteral("true"));
        });
    errors.attempt([this] { mqtt_->restore(); });
    // Energy and alarm definitions that cannot count or watch are told once, after the rest.
    QStringList watchProblems;
    errors.attempt([&] { watchProblems = watch_->reload(); });
    errors.reportAll();
    // Watch problems come after the collected errors, one per line.
    if (!watchProblems.isEmpty())
        reportMessage(watchProblems.join(u'\n'));
}

} // namespace vora
