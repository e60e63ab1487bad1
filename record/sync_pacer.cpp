/*
 * Syncs at once when the interval has run out, otherwise leaves it to a single-shot timer, which
 * needs the thread's event loop.
 */
#include "record/sync_pacer.h"

#include <algorithm>
#include <utility>

namespace tc {

SyncPacer::SyncPacer(AppendFile &file, Clock now) : m_file(file), m_now(std::move(now)) {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        if (m_file.isOpen() && m_unsynced)
            sync(m_now());
    });
}

void SyncPacer::opened() {
    m_lastSyncMs = m_now();
    m_unsynced = false;
    m_timer.stop();
}

void SyncPacer::written() {
    const int64_t t = m_now();
    m_unsynced = true;
    if (t - m_lastSyncMs >= kIntervalMs) {
        sync(t);
    } else if (!m_timer.isActive()) {
        // Last sync at 1000 and a line at 3000 give 3000 ms; the clamp caps the wait if the clock
        // stepped back. A running timer is never restarted, so steady lines cannot postpone the
        // sync.
        const int64_t due = std::clamp<int64_t>(kIntervalMs - (t - m_lastSyncMs), 0, kIntervalMs);
        m_timer.start(static_cast<int>(due));
    }
}

void SyncPacer::closed() {
    m_unsynced = false;
    m_timer.stop();
}

void SyncPacer::sync(int64_t now) {
    m_file.sync();
    m_lastSyncMs = now;
    m_unsynced = false;
    m_timer.stop();
}

} // namespace tc
