/*
 * Passes wake-ups, statuses and messages between the two threads. report(), receive() and taken()
 * lock the mutex themselves, so the caller must not hold it, and the callbacks run under it;
 * keepRetained() takes no lock and relies on its caller's.
 */
#include "publish/link_shared.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace tc {

// Non-blocking, so a write to a full counter fails at once instead of holding up the caller.
LinkShared::LinkShared() : wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

LinkShared::~LinkShared() {
    if (wakeFd >= 0)
        ::close(wakeFd);
}

void LinkShared::wake() {
    const uint64_t one = 1;
    // A full counter (never reached) or a failed write still leaves the worker to wake at
    // its next timeout.
    [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
}

void LinkShared::report(const LinkStatus &status) {
    std::lock_guard<std::mutex> lock(mutex);
    if (deliver)
        deliver(status);
}

void LinkShared::receive(InMessage message) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!deliverMessage)
        return;
    if (messagesWaiting >= kInMessagesWaiting) {
        ++messagesDropped;
        return;
    }
    ++messagesWaiting;
    // After 3 drops this message carries 3 and the count restarts, so each loss is reported once.
    message.droppedBefore = messagesDropped;
    messagesDropped = 0;
    deliverMessage(message);
}

void LinkShared::taken() {
    std::lock_guard<std::mutex> lock(mutex);
    if (messagesWaiting > 0)
        --messagesWaiting;
}

void LinkShared::keepRetained(const OutMessage &message) {
    for (OutMessage &kept : retained) {
        if (kept.topic == message.topic) {
            kept = message;
            return;
        }
    }
    retained.push_back(message);
}

} // namespace tc
