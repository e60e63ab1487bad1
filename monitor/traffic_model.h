#pragma once
#include "diag/traffic_entry.h"

#include <QAbstractTableModel>
#include <QColor>
#include <deque>
#include <vector>

namespace tc {

// The traffic monitor's lines: a ring of the last kCapacity entries, and the rows shown,
// which are all of them or only the errors. No widget per line: a view draws what it needs.
// Appending is O(1) per entry: once the ring is full the oldest entry drops off the top. A
// batch of entries is announced to the views as one removal at the top and one insertion at
// the bottom, so that a view lays out and paints once per batch.
class TrafficModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int kCapacity = 10'000;
    enum Column { TimeColumn, DirectionColumn, GapColumn, BytesColumn, TextColumn, ColumnCount };
    static constexpr int kVerdictRole = Qt::UserRole + 1;
    // The entry's number since the model was last cleared (qulonglong): the same entry keeps
    // it while rows come and go around it, so a view can cache what it drew for it.
    static constexpr int kSequenceRole = Qt::UserRole + 2;

    explicit TrafficModel(QObject *parent = nullptr);

    void append(const TrafficEntry &entry);
    void append(const std::vector<TrafficEntry> &entries);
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
    void hold(const TrafficEntry &entry);
    void store(const TrafficEntry *first, const TrafficEntry *last);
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

// The colour of a line with this verdict.
QColor TrafficVerdictColour(TrafficVerdict verdict);

// The bytes in hex, 16 to a line, for reading a whole frame in a tooltip.
QString HexLines(const QByteArray &bytes);

} // namespace tc
