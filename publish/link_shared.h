#pragma once
#include "publish/link_state.h"
#include "publish/message_queue.h"
#include "publish/publish_settings.h"

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace tc {

// What the user-interface thread and the link's worker share, under mutex. Held by both
// through a shared pointer, so that a worker left behind at exit touches nothing freed.
struct LinkShared {
    LinkShared();
    ~LinkShared();
    LinkShared(const LinkShared &) = delete;
    LinkShared &operator=(const LinkShared &) = delete;

    // Wakes the worker out of poll(): one write to the eventfd.
    void wake();
    // Hands status to the owner on its thread, unless the owner is gone.
    void report(const LinkStatus &status);
    // Hands a message the broker sent (a command) to the owner on its thread, unless
    // kInMessagesWaiting wait already (then it is counted and dropped). The owner calls
    // taken() for each it takes.
    void receive(InMessage message);
    void taken();
    // Keeps the newest retained message of each topic.
    void keepRetained(const OutMessage &message);

    std::mutex mutex;
    int wakeFd = -1;
    PublishSettings settings;
    uint64_t generation = 0; // raised by every change of the settings
    bool quit = false;
    bool finished = false; // the worker has left
    std::condition_variable finishedChanged;
    MessageQueue queue;
    std::vector<OutMessage> retained;
    LinkCounts counts;
    // Set by the owner; cleared (under the mutex) before it goes.
    std::function<void(const LinkStatus &)> deliver;
    std::function<void(const InMessage &)> deliverMessage;
    // Messages handed to the owner and not yet taken, and those dropped since the last one
    // handed on (kInMessagesWaiting).
    int messagesWaiting = 0;
    uint64_t messagesDropped = 0;
};

} // namespace tc
