/*
 * Presents the book's alarms as a filtered, sorted table. refresh copies them into m_all, and
 * rebuild picks and sorts m_rows, from which data answers. A changed filter therefore works on the
 * last copy without asking the book again. The flash phase only alters the colours of
 * unacknowledged rows and leaves the rows themselves in place.
 */
#include "alarm/alarm_list_model.h"

#include "alarm/alarm_colors.h"

#include <QBrush>
#include <QDateTime>
#include <algorithm>

namespace tc {

QString AlarmTimeText(int64_t wallMs) {
    return QDateTime::fromMSecsSinceEpoch(wallMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

AlarmListModel::AlarmListModel(QObject *parent) : QAbstractTableModel(parent) {}

// An unset station or priority filter lets all values through. Alarms out of service need
// m_showOutOfService and must pass the other filters too.
bool AlarmListModel::passes(const Alarm &a) const {
    const AlarmState s = a.status.state;
    if (!AlarmShown(s) && !(m_showOutOfService && s == AlarmState::OutOfService))
        return false;
    if (m_station && a.key.station != *m_station)
        return false;
    return !m_priority || a.priority == *m_priority;
}

// The reset makes attached views drop their selection and current row, so a caller that wants them
// kept has to set them again.
void AlarmListModel::rebuild() {
    beginResetModel();
    m_rows.clear();
    for (const Alarm &a : m_all)
        if (passes(a))
            m_rows.push_back(a);
    std::sort(m_rows.begin(), m_rows.end(), AlarmListBefore);
    endResetModel();
}

void AlarmListModel::refresh(const AlarmBook &book) {
    m_all = book.alarms();
    rebuild();
}

void AlarmListModel::setStationFilter(std::optional<uint8_t> station) {
    m_station = station;
    rebuild();
}

void AlarmListModel::setPriorityFilter(std::optional<AlarmPriority> priority) {
    m_priority = priority;
    rebuild();
}

void AlarmListModel::setShowOutOfService(bool on) {
    m_showOutOfService = on;
    rebuild();
}

// An unchanged phase returns early and causes no repaint. Otherwise only the two colour roles of
// the top rows are announced, not a reset, so selection and scrolling survive the flashing.
void AlarmListModel::setFlashPhase(bool lit) {
    if (m_lit == lit)
        return;
    m_lit = lit;
    // The list is sorted unacknowledged first: they are the rows from the top.
    int last = -1;
    // Stops at the first acknowledged row, which is right only while AlarmListBefore ranks both
    // unacknowledged states first. With two such rows above an acknowledged one, last is 1; with
    // none it stays -1 and nothing is emitted.
    for (size_t i = 0; i < m_rows.size() && AlarmUnacked(m_rows[i].status.state); ++i)
        last = static_cast<int>(i);
    if (last >= 0)
        emit dataChanged(index(0, 0), index(last, ColumnCount - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole});
}

int AlarmListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int AlarmListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AlarmListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Alarm &a = m_rows[static_cast<size_t>(index.row())];
    const AlarmState s = a.status.state;
    // An unacknowledged alarm loses its colours in the dark half of the flash; other alarms ignore
    // m_lit.
    const bool dark = AlarmUnacked(s) && !m_lit;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Time:
            // raisedMs is 0 for an alarm that was never raised, such as one only taken out of
            // service; the time of its last change stands in.
            return AlarmTimeText(a.raisedMs ? a.raisedMs : a.changedMs);
        case Station:
            return QStringLiteral("站 %1").arg(a.key.station);
        case Name:
            return AlarmSourceText(a.key.source);
        case Priority:
            return AlarmPriorityText(a.priority);
        case State:
            return AlarmStateText(s);
        case Value:
            return a.value;
        }
        return {};
    case Qt::BackgroundRole:
        // The fill marks a condition that is still active. Its test must match the one for the
        // text colour below, or white text could land on a plain background.
        if (a.status.active && AlarmShown(s) && !dark)
            return QBrush(AlarmPriorityColor(a.priority));
        return {};
    case Qt::ForegroundRole:
        if (s == AlarmState::OutOfService)
            return QBrush(Qt::gray);
        if (dark)
            return {};
        if (a.status.active && AlarmShown(s))
            return QBrush(AlarmPriorityTextColor(a.priority));
        // A returned alarm has no fill, so its text carries the priority colour, darkened by a
        // factor of 1.3: a red part of 208 becomes 160.
        if (s == AlarmState::ReturnedUnacked)
            return QBrush(AlarmPriorityColor(a.priority).darker(130));
        return {};
    case Qt::ToolTipRole:
        return AlarmName(a.key) + QStringLiteral("：") + AlarmStateText(s);
    }
    return {};
}

QVariant AlarmListModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The headings are indexed by column number, so their order must follow the column enum, and a
    // new column needs its heading here.
    static const char *const kHeads[] = {"时间", "站", "报警", "优先级", "状态", "值"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(kHeads[section]) : QVariant();
}

} // namespace tc

#include "moc_alarm_list_model.cpp"
