#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace vora {

// The latest message per topic while the broker is away: a newer message replaces the older one
// of its topic, so the set never grows with time; past `capacity` topics the oldest is dropped.
class Outbox {
public:
    struct Message {
        QString topic;
        QByteArray payload;
        bool retain = false;
    };

    explicit Outbox(std::size_t capacity = 64)
        : capacity_(capacity) {}

    void put(Message m);
    // Every kept message in the order their topics were first put, and empties the box.
    std::vector<Message> take();
    std::size_t size() const { return messages_.size(); }
    std::size_t capacity() const { return capacity_; }
    void clear() { messages_.clear(); }

private:
    std::size_t capacity_;
    std::vector<Message> messages_;
};

} // namespace vora
