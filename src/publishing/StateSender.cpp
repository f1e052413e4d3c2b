#include "publishing/StateSender.h"

#include "publishing/MqttClient.h"

#include <QMetaObject>

namespace vora {

StateSender::StateSender(MqttClient& client, QObject* parent)
    : QObject(parent)
    , client_(client) {
    thread_ = std::thread([this] { run(); });
}

StateSender::~StateSender() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void StateSender::setBaseTopic(const QString& base) {
    std::lock_guard lock(mutex_);
    for (int n = 1; n <= kPublishedChannels; ++n)
        topics_[n - 1] = channelStateTopic(base, n).toUtf8();
}

void StateSender::send(std::vector<PublishedState>& states) {
    if (states.empty())
        return;
    bool wasEmpty = false;
    {
        std::lock_guard lock(mutex_);
        wasEmpty = queue_.empty();
        if (wasEmpty)
            queue_.swap(states);
        else
            for (auto& s : states)
                queue_.push_back(std::move(s));
    }
    states.clear();
    // One wake-up per hand-over (about one a second), where looking on a timer would wake the
    // sender many times a second for nothing.
    if (wasEmpty)
        wake_.notify_one();
}

void StateSender::drain() {
    // `send` woke the thread for whatever waits; an idle sender is not woken for nothing.
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void StateSender::run() {
    std::vector<PublishedState> batch;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            return;
        batch.swap(queue_);
        const auto topics = topics_;
        busy_ = true;
        lock.unlock();
        // A second's states share their time: its text is made once.
        QDateTime timeOfText;
        QByteArray timeText;
        const MqttClient::Batch together(client_);
        for (PublishedState& r : batch) {
            if (timeText.isEmpty() || r.state.time != timeOfText) {
                timeOfText = r.state.time;
                timeText = isoTimeBytes(timeOfText);
            }
            if (client_.publishRaw(topics[r.channel - 1], channelStatePayload(r.state, timeText), false))
                continue;
            QMetaObject::invokeMethod(
                this, [this, r] { emit failed(r); }, Qt::QueuedConnection);
        }
        batch.clear();
        lock.lock();
        busy_ = false;
        if (queue_.empty())
            idle_.notify_all();
    }
}

} // namespace vora
