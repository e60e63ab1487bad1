#pragma once
#include <QMetaType>
#include <QString>
#include <cstdint>

namespace tc {

enum class LinkState {
    Off,        // publishing is turned off
    Connecting, // an attempt is under way (name lookup, TCP, TLS, the broker's answer)
    Connected,  // the broker accepted the login; messages flow
    Waiting,    // the last attempt failed or the connection ended; the next comes later
};

// What the link reports to the user-interface thread, by value.
struct LinkStatus {
    LinkState state = LinkState::Off;
    QString error;           // Waiting: why the attempt failed or the connection ended
    int retryInMs = 0;       // Waiting: until the next attempt
    uint64_t generation = 0; // of the settings it comes from: older ones are stale
};

// Counted on the link's thread, read by the settings window.
struct LinkCounts {
    int64_t acknowledged = 0; // messages the broker confirmed (QoS 1)
    int64_t dropped = 0;      // messages dropped from the full queue
    int64_t queued = 0;       // waiting for the broker now
    int64_t attempts = 0;     // connection attempts since the settings last changed
};

} // namespace tc

Q_DECLARE_METATYPE(tc::LinkStatus)
