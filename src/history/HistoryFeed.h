#pragma once

#include "channels/SecondSampleStage.h"
#include "link/LinkController.h"

#include <QObject>

namespace vora {

class HistoryRecorder;

// Hands the history every completed second (the last frame of each enabled channel, with its
// displayed value, unit and name) and tells it when the link goes up or down. Recording can be
// paused (this copy of the program is only a viewer).
class HistoryFeed : public QObject {
    Q_OBJECT
public:
    HistoryFeed(const SecondSampleStage& stage, const LinkController& link, HistoryRecorder& history,
                QObject* parent = nullptr);

    void setRecording(bool on) { recording_ = on; }
    bool recording() const { return recording_; }

private:
    void secondCompleted(const SecondSamples& second);
    void linkStateChanged(LinkController::State state);

    HistoryRecorder& history_;
    bool recording_ = true;
};

} // namespace vora
