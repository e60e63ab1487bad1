#pragma once
#include "publish/publish_messages.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace tc {

// The messages waiting for the broker, oldest first, at most kCapacity of them, so that a
// broker that is slow or gone costs a bounded amount of memory (500 messages of about 250
// bytes: some 125 kB, or 12 minutes of state messages at one block 0 every 1.5 s).
// A message that finds the queue full makes room by dropping the oldest state message; only
// when no state message is left does the oldest message of another kind go (events are kept
// longest). Not locked: its owner locks.
class MessageQueue {
  public:
    static constexpr size_t kCapacity = 500;

    void push(OutMessage message);
    // Back to the front, as the next to go: a message the broker did not take.
    void pushFront(OutMessage message);
    std::optional<OutMessage> pop();

    bool empty() const { return m_items.empty(); }
    size_t size() const { return m_items.size(); }
    bool holdsTopic(const QByteArray &topic) const;
    void clear() { m_items.clear(); }
    // Messages dropped to make room since the start.
    int64_t dropped() const { return m_dropped; }

  private:
    void makeRoom();

    std::deque<OutMessage> m_items;
    int64_t m_dropped = 0;
};

} // namespace tc
