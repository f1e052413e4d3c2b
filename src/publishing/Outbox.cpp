/*
 * Keeps at most one message per topic: put overwrites a queued message of the same topic in place,
 * keeping its position; a new topic goes to the end after the oldest entry is dropped when full.
 * take hands everything over and leaves the box empty.
 */
#include "publishing/Outbox.h"

#include <algorithm>

namespace vora {

void Outbox::put(Message m) {
    const auto same = std::find_if(messages_.begin(), messages_.end(),
                                   [&](const Message& kept) { return kept.topic == m.topic; });
    if (same != messages_.end()) {
        same->payload = std::move(m.payload);
        same->retain = m.retain;
        return;
    }
    // A capacity of 0 keeps nothing new, but a replacement above still updates a topic already
    // held.
    if (capacity_ == 0)
        return;
    if (messages_.size() >= capacity_)
        messages_.erase(messages_.begin());
    messages_.push_back(std::move(m));
}

std::vector<Outbox::Message> Outbox::take() {
    std::vector<Message> out;
    out.swap(messages_);
    return out;
}

} // namespace vora
