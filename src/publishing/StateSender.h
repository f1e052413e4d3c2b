#pragma once

#include "publishing/MqttMessages.h"

#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vora {

class MqttClient;

// One channel's state to publish.
struct PublishedState {
    int channel = 0; // 1..9
    ChannelState state;
};

// Builds and publishes channel states on a thread of its own, so that a frame costs the GUI
// thread only a hand-over. States the client cannot publish (the broker just went away) come
// back through `failed` on the owner's thread.
class StateSender : public QObject {
    Q_OBJECT
public:
    StateSender(MqttClient& client, QObject* parent = nullptr);
    ~StateSender() override;

    void setBaseTopic(const QString& base);
    // Takes the states (leaving `states` empty).
    void send(std::vector<PublishedState>& states);
    // Waits until every handed-over state was published or handed back.
    void drain();

signals:
    void failed(const vora::PublishedState& state);

private:
    void run();
    MqttClient& client_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<PublishedState> queue_;                 // guarded by mutex_
    std::array<QByteArray, kPublishedChannels> topics_; // guarded by mutex_
    bool busy_ = false;                                 // guarded by mutex_
    bool stopping_ = false;                             // guarded by mutex_
};

} // namespace vora
