#pragma once

#include "app/Keyboard.h"
#include "channels/ui/Channel.h"
#include "widgets/LockedControls.h"

#include <QMainWindow>
#include <QPointer>

#include <map>

class QComboBox;
class QTabWidget;

namespace vora {

class AlarmViews;
class BackdropWidget;
class ChannelWatch;
class DesktopNotifier;
class PowerRow;
class ChannelConfig;
class ChannelFeed;
class SecondSampleStage;
class OwnerLock;
class HistoryFeed;
class ChannelModel;
class ChannelViews;
class LinkController;
class LinkDiagnostics;
class NetworkPanel;
class OutputController;
class LogFileCommands;
class LogsTab;
class MeasureRatePanel;
class MqttPublishing;
class Recorder;
class RenameAndRangePanel;
class ResumeScheduleOption;
class RoleIndicator;
class SchedulePanel;
class StatusPanel;
class UnlockOption;
class HistoryRecorder;
class HistoryWindow;

// The main window: assembles the subsystems' panels into the four tabs, creates the channel
// model, the link controller and the recording timers, wires them together and restores every
// stored setting when it is created.
class TForm10 : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        bool restore = true; // run the restore sequence on creation
        bool history = true; // keep every sample in the measurement history on disk
    };

    explicit TForm10(QWidget* parent = nullptr)
        : TForm10(Options{}, parent) {}
    explicit TForm10(Options options, QWidget* parent = nullptr);
    ~TForm10() override;

    // The restore sequence; every stored value that cannot be applied is reported (all in one
    // report, in order) and the next value is restored all the same.
    void FormCreate();

    void exitClick();
    void Modulesettings1Click();
    void AboutClick();
    // View > History: the history window, created on first use.
    void historyClick();
    void MqttPublishingClick();
    // Setup > "Energy…": the power channels and charge counting.
    void energyClick();
    // Setup > "Alarms…": the alarms per channel and "no frame".
    void alarmsClick();

    void setAboutWindow(QWidget* window) { about_ = window; }
    void setWifiSetupWindow(QWidget* window) { wifiSetup_ = window; }

    Channels& channels() { return channels_; }
    ChannelModel& model() const { return *model_; }
    LinkController& link() const { return *link_; }
    LinkController& linkController() const { return *link_; }
    OutputController& outputs() const { return *outputs_; }
    StatusPanel& status() const { return *status_; }
    NetworkPanel& network() const { return *network_; }
    SchedulePanel& schedule() const { return *schedule_; }
    Recorder& recorder() const { return *recorder_; }
    LogsTab& logs() const { return *logs_; }
    LogFileCommands& fileCommands() const { return *fileCommands_; }
    MqttPublishing& mqtt() const { return *mqtt_; }
    // The controls "Unlock all controls" enables, as the panels locked them.
    const LockedControls& lockedControls() const;
    // The measurement history; null when the window was made without it.
    HistoryRecorder* history() const { return history_; }
    // Whether this copy owns the settings folder (records the history and publishes).
    OwnerLock& ownerLock() const { return *owner_; }
    // Whether the window watches a VORA service ("Through a VORA service" in the Network panel):
    // it then sends no relay line, records no history and does not publish.
    bool throughService() const { return throughService_; }
    // Energy counting and alarms over the channel model: the history, the outputs and the
    // broker follow its signals.
    ChannelWatch& channelWatch() const { return *watch_; }
    // Alarm notifications on the desktop.
    DesktopNotifier& notifier() const { return *notifier_; }
    // The channels' last frame of every second, which the history and the publisher follow.
    SecondSampleStage& seconds() const { return *seconds_; }

    static constexpr int kClientWidth = 1293;
    static constexpr int kClientHeight = 915;

    // Set before a close that must not ask anything (a termination signal).
    static constexpr const char* kCloseWithoutAsking = "closeWithoutAsking";

protected:
    // Asks to save unsaved samples first, unless closed by a termination signal.
    void closeEvent(QCloseEvent* event) override;

private:
    void showUnsaved(bool unsaved);
    QWidget* buildMeasuresTab();
    QWidget* buildSettingsTab();
    void buildMenu();
    void startHistory();
    // Records and publishes only as the owner of the settings and not through a service.
    void applyRole();
    void placeOnScreen();
    // Restores channel N's range into the model and gives its chart the limits it shows.
    void restoreRangeAndChart(int channel);
    // Another program changed the store: channel names, ranges and units and the publishing
    // settings are taken again.
    void takeOutsideChanges();
    // The watch's status label, the marks, the notifications and the link's open and close.
    void wireChannelWatch();

    ChannelModel* model_;
    OutputController* outputs_;
    LinkController* link_;
    ChannelWatch* watch_;
    Channels channels_;
    QTabWidget* pages_ = nullptr;
    BackdropWidget* settingsTab_ = nullptr;
    QComboBox* regulation_ = nullptr;
    LogsTab* logs_ = nullptr;
    NetworkPanel* network_ = nullptr;
    ChannelFeed* feed_ = nullptr;
    SecondSampleStage* seconds_ = nullptr;
    OwnerLock* owner_ = nullptr;
    HistoryFeed* historyFeed_ = nullptr;
    ChannelViews* views_ = nullptr;
    SchedulePanel* schedule_ = nullptr;
    RenameAndRangePanel* renameAndRange_ = nullptr;
    MeasureRatePanel* rates_ = nullptr;
    ChannelConfig* channelConfig_ = nullptr;
    Recorder* recorder_ = nullptr;
    LogFileCommands* fileCommands_ = nullptr;
    UnlockOption* unlock_ = nullptr;
    ResumeScheduleOption* resume_ = nullptr;
    LockedControls cellLocks_; // the Measures tab's locked controls
    HistoryRecorder* history_ = nullptr;
    QPointer<HistoryWindow> historyWindow_;
    StatusPanel* status_ = nullptr;
    MqttPublishing* mqtt_ = nullptr;
    RoleIndicator* role_ = nullptr;
    AlarmViews* alarmViews_ = nullptr;
    PowerRow* powerRow_ = nullptr;
    DesktopNotifier* notifier_ = nullptr;
    bool throughService_ = false;
    QWidget* about_ = nullptr;
    QWidget* wifiSetup_ = nullptr;
    QString fileName_; // the log file the table was last saved to or loaded from, for the title
};

} // namespace vora
