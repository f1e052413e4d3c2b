#pragma once

#include "channels/Channel.h"

#include <QMainWindow>

class QComboBox;
class QTabWidget;

namespace vora {

class BackdropWidget;
class ChannelConfig;
class DeviceLink;
class LogFileCommands;
class LogsTab;
class MeasureRatePanel;
class MqttPublishing;
class Recorder;
class RenameAndRangePanel;
class SchedulePanel;

// The main window: assembles the subsystems' panels into the four tabs, owns the nine channel
// records and the recording timers, wires the subsystems together and restores every stored
// setting when it is created.
class TForm10 : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        bool restore = true; // run the restore sequence on creation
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
    void MqttPublishingClick();

    void setAboutWindow(QWidget* window) { about_ = window; }
    void setWifiSetupWindow(QWidget* window) { wifiSetup_ = window; }

    Channels& channels() { return channels_; }
    DeviceLink& link() const { return *link_; }
    SchedulePanel& schedule() const { return *schedule_; }
    Recorder& recorder() const { return *recorder_; }
    LogsTab& logs() const { return *logs_; }
    LogFileCommands& fileCommands() const { return *fileCommands_; }
    MqttPublishing& mqtt() const { return *mqtt_; }

    static constexpr int kClientWidth = 1293;
    static constexpr int kClientHeight = 915;

private:
    QWidget* buildMeasuresTab();
    QWidget* buildSettingsTab();
    void buildMenu();
    void restoreRange(Channel& channel);
    void restoreChannelName(Channel& channel);
    void restoreChannelUnit(Channel& channel);

    Channels channels_;
    QTabWidget* pages_ = nullptr;
    BackdropWidget* settingsTab_ = nullptr;
    QComboBox* regulation_ = nullptr;
    LogsTab* logs_ = nullptr;
    DeviceLink* link_ = nullptr;
    SchedulePanel* schedule_ = nullptr;
    RenameAndRangePanel* renameAndRange_ = nullptr;
    MeasureRatePanel* rates_ = nullptr;
    ChannelConfig* channelConfig_ = nullptr;
    Recorder* recorder_ = nullptr;
    LogFileCommands* fileCommands_ = nullptr;
    MqttPublishing* mqtt_ = nullptr;
    QWidget* about_ = nullptr;
    QWidget* wifiSetup_ = nullptr;
};

} // namespace vora
