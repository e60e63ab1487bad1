#pragma once
#include "alarm/alarm_book.h"

#include <QAbstractTableModel>
#include <optional>
#include <vector>

namespace tc {

// "2026-12-18 07:40:03", local time.
QString AlarmTimeText(int64_t wallMs);

// The alarm window's list: the alarms shown (ActiveUnacked, ActiveAcked, ReturnedUnacked;
// OutOfService too with showOutOfService), filtered by station and priority, in the order of
// AlarmListBefore. Columns 时间 (of its last raise), 站, 报警, 优先级, 状态, 值.
// Colour only for the abnormal states: an active alarm on its priority's colour, a returned
// one in its priority's colour as text; the unacknowledged ones flash (setFlashPhase: in the
// dark phase they show without colour).
class AlarmListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { Time, Station, Name, Priority, State, Value, ColumnCount };

    explicit AlarmListModel(QObject *parent = nullptr);

    // Takes the book's alarms again (after a change).
    void refresh(const AlarmBook &book);
    void setStationFilter(std::optional<uint8_t> station);
    void setPriorityFilter(std::optional<AlarmPriority> priority);
    void setShowOutOfService(bool on);
    // Flips the flashing rows only.
    void setFlashPhase(bool lit);

    const Alarm &alarmAt(int row) const { return m_rows[static_cast<size_t>(row)]; }
    const std::vector<Alarm> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

  private:
    bool passes(const Alarm &a) const;
    void rebuild();

    std::vector<Alarm> m_all;
    std::vector<Alarm> m_rows;
    std::optional<uint8_t> m_station;
    std::optional<AlarmPriority> m_priority;
    bool m_showOutOfService = false;
    bool m_lit = true;
};

} // namespace tc
