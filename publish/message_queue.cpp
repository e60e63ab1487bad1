/*
 * Bounds the deque by making room before either kind of push, so the message being added is never
 * the one dropped.
 */
#include "publish/message_queue.h"

#include <algorithm>

namespace tc {

void MessageQueue::makeRoom() {
    while (m_items.size() >= kCapacity) {
        // The search runs from the front, so the first state message found is the oldest. At 500
        // messages one goes, leaving 499 and one free place.
        const auto state = std::find_if(m_items.begin(), m_items.end(), [](const OutMessage &m) {
            return m.kind == MessageKind::State;
        });
        m_items.erase(state != m_items.end() ? state : m_items.begin());
        ++m_dropped;
    }
}

void MessageQueue::push(OutMessage message) {
    makeRoom();
    m_items.push_back(std::move(message));
}

void MessageQueue::pushFront(OutMessage message) {
    makeRoom();
    m_items.push_front(std::move(message));
}

std::optional<OutMessage> MessageQueue::pop() {
    if (m_items.empty())
        return std::nullopt;
    OutMessage m = std::move(m_items.front());
    m_items.pop_front();
    return m;
}

bool MessageQueue::holdsTopic(const QByteArray &topic) const {
    return std::any_of(m_items.begin(), m_items.end(),
                       [&](const OutMessage &m) { return m.topic == topic; });
}

} // namespace tc
