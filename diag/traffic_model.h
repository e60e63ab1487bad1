#pragma once
#include "diag/traffic_entry.h"

#include <QAbstractTableModel>
#include <deque>
#include <vector>

namespace tc {

// The traffic monitor's lines: a ring of the last kCapacity entries, and the rows shown,
// which are all of them or only the errors. No widget per line: a view draws what it needs.
// Appending is O(1): once the ring is full the oldest entry drops off the top.
class TrafficModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int kCapacity = 10'000;
    enum Column { TimeColumn, DirectionColumn, GapColumn, BytesColumn, TextColumn, ColumnCount };
    static constexpr int kVerdictRole = Qt::UserRole + 1;

    explicit TrafficModel(QObject *parent = nullptr);

    void append(const TrafficEntry &entry);
    void clear();
    // Paused: entries are held (at most kCapacity) and shown when the pause ends.
    void setPaused(bool paused);
    bool paused() const { return m_paused; }
    void setErrorsOnly(bool errorsOnly);
    bool errorsOnly() const { return m_errorsOnly; }

    // The rows shown, one line each, columns separated by tabs, for saving as text.
    QString toText() const;
    const TrafficEntry &entryAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    void store(const TrafficEntry &entry);
    bool shown(const TrafficEntry &entry) const;
    QString cellText(const TrafficEntry &entry, int column) const;
    const TrafficEntry &bySequence(uint64_t sequence) const;

    std::vector<TrafficEntry> m_ring; // entry n (from 0) at n % kCapacity
    uint64_t m_first = 0;             // sequence number of the oldest entry kept
    uint64_t m_next = 0;              // sequence number of the next entry
    std::deque<uint64_t> m_rows;      // sequence numbers of the rows shown
    std::vector<TrafficEntry> m_held; // arrived while paused
    int64_t m_originUs = 0;           // times are shown from the first entry on
    bool m_hasOrigin = false;
    bool m_paused = false;
    bool m_errorsOnly = false;
};

} // namespace tc
