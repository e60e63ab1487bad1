#pragma once
#include "record/append_file.h"

#include <QTimer>
#include <cstdint>
#include <functional>

namespace tc {

// Paces the fsync of an append-only file: at most one every kIntervalMs, and the last line
// written reaches the disk within kIntervalMs even when no line follows it (communication lost,
// then nothing for hours). The record and the event log each pace their file with one.
class SyncPacer {
  public:
    static constexpr int64_t kIntervalMs = 5000;
    using Clock = std::function<int64_t()>; // milliseconds

    SyncPacer(AppendFile &file, Clock now);
    SyncPacer(const SyncPacer &) = delete;
    SyncPacer &operator=(const SyncPacer &) = delete;

    // The file was just opened: the interval counts from now.
    void opened();
    // A line went to the file: fsync now when the last one is kIntervalMs ago, otherwise when
    // the rest of the interval has passed.
    void written();
    // The file is being closed (which syncs it itself): nothing is left to sync.
    void closed();

  private:
    void sync(int64_t now);

    AppendFile &m_file;
    Clock m_now;
    int64_t m_lastSyncMs = 0;
    bool m_unsynced = false;
    QTimer m_timer;
};

} // namespace tc
