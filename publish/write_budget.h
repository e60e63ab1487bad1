#pragma once
#include <QString>
#include <cstdint>
#include <vector>

namespace tc {

// The plant's writes per item within the last hour, kept in a file so that neither a restart
// nor a kill -9 gives the controller's EEPROM a fresh budget. Each write is one line
// "wall-ms<TAB>key" appended and synced before the write goes out; lines older than an hour are
// left out when the file is read at the start, which rewrites it. A torn or foreign line is
// skipped. Times are wall-clock ms (they must mean the same after a restart); a write stamped
// more than an hour ahead of now (the clock was set back) no longer counts, one less than an
// hour ahead still does. After 256 lines appended the file is written whole again with only
// the hour's writes, so it stays a few kB however long the panel runs.
//
// Worked example (budget 10): ten set values at 08:00 to 08:20, kill -9 at 08:21, a restart
// at 08:22: used("…sv") is 10 until 09:00 and falls by one with each write's hour passing.
class WriteBudget {
  public:
    static constexpr int64_t kHourMs = 3'600'000;

    // The file beside the publishing settings (publish-writes.log).
    static QString DefaultPath();

    explicit WriteBudget(QString path = DefaultPath());

    const QString &path() const { return m_path; }
    // Reads the file again (at the start; a test's restart), dropping what is older than an
    // hour before nowMs and writing the rest back.
    void load(int64_t nowMs);
    // The writes of key within the hour before nowMs.
    int used(const QString &key, int64_t nowMs) const;
    // One write of key at nowMs, on disk before this returns; false when the file could not be
    // written (the write is counted in memory all the same).
    bool note(const QString &key, int64_t nowMs);

  private:
    struct Entry {
        int64_t ms = 0;
        QString key;
    };
    static bool Counts(const Entry &e, int64_t nowMs);
    void rewrite();

    QString m_path;
    std::vector<Entry> m_entries;
    int m_appended = 0; // lines appended since the file was last written whole
};

} // namespace tc
