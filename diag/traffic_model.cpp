/*
 * Keeps the monitor's entries in a ring and presents a filtered selection of them as a Qt table.
 * Each entry gets a rising sequence number; m_rows holds the numbers of the visible ones, and a
 * row is resolved through bySequence() to its ring slot. New entries pass through append(), which
 * holds them back during a pause, and then store(), which evicts, writes and announces the row.
 * Changes to m_rows stand between Qt's begin and end calls, so attached views stay in step.
 */
#include "diag/traffic_model.h"

#include "diag/traffic_text.h"

#include <QBrush>
#include <QColor>

namespace tc {
namespace {

QColor VerdictColour(TrafficVerdict verdict) {
    switch (verdict) {
    case TrafficVerdict::Request:
        return {0x00, 0x00, 0x80};
    case TrafficVerdict::Stored:
    case TrafficVerdict::Confirmed:
        return {0x00, 0x64, 0x00};
    case TrafficVerdict::Late:
        return {0xB0, 0x60, 0x00};
    case TrafficVerdict::OwnEcho:
        return {0x80, 0x00, 0x80};
    case TrafficVerdict::Refused:
    case TrafficVerdict::Exception:
    case TrafficVerdict::Unanswered:
    case TrafficVerdict::Released:
        return {0xC0, 0x00, 0x00};
    }
    // Reached only by a value outside the cases above.
    return Qt::black;
}

QString DirectionText(TrafficDirection direction) {
    switch (direction) {
    case TrafficDirection::Sent:
        return QStringLiteral("发");
    case TrafficDirection::Received:
        return QStringLiteral("收");
    case TrafficDirection::None:
        break;
    }
    return QStringLiteral("—");
}

} // namespace

TrafficModel::TrafficModel(QObject *parent) : QAbstractTableModel(parent) {}

bool TrafficModel::shown(const TrafficEntry &entry) const {
    return !m_errorsOnly || IsErrorVerdict(entry.verdict);
}

// Valid only for numbers from m_first up to m_next - 1: entry 10,003 shares slot 3 with entry 3,
// which it replaced.
const TrafficEntry &TrafficModel::bySequence(uint64_t sequence) const {
    return m_ring[static_cast<size_t>(sequence % kCapacity)];
}

void TrafficModel::append(const TrafficEntry &entry) {
    if (m_paused) {
        // A long pause keeps the latest kCapacity entries by dropping the oldest one held.
        if (m_held.size() == static_cast<size_t>(kCapacity))
            m_held.erase(m_held.begin());
        m_held.push_back(entry);
        return;
    }
    store(entry);
}

void TrafficModel::store(const TrafficEntry &entry) {
    if (!m_hasOrigin) {
        m_originUs = entry.lineUs;
        m_hasOrigin = true;
    }
    // The oldest entry must lose its row before its slot is overwritten: entry 10,000 goes to slot
    // 0, where entry 0 was. m_rows is ascending, so only its front can be that entry, and with the
    // filter on the entry may have no row at all.
    if (m_next - m_first == static_cast<uint64_t>(kCapacity)) {
        if (!m_rows.empty() && m_rows.front() == m_first) {
            beginRemoveRows({}, 0, 0);
            m_rows.pop_front();
            endRemoveRows();
        }
        ++m_first;
    }
    // While the ring grows, entry n lands at index n, because numbering starts at 0 with an empty
    // ring; clear() resets both together to keep this true.
    if (m_ring.size() < static_cast<size_t>(kCapacity))
        m_ring.push_back(entry);
    else
        m_ring[static_cast<size_t>(m_next % kCapacity)] = entry;
    // A hidden entry takes a number too, so that setErrorsOnly() can bring it back later.
    const uint64_t sequence = m_next++;
    if (!shown(entry))
        return;
    const int row = static_cast<int>(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.push_back(sequence);
    endInsertRows();
}

// The pause and the filter stay as they are. Held entries are dropped as well, and the next entry
// stored becomes the new time origin.
void TrafficModel::clear() {
    beginResetModel();
    m_ring.clear();
    m_rows.clear();
    m_held.clear();
    m_first = m_next = 0;
    m_hasOrigin = false;
    endResetModel();
}

void TrafficModel::setPaused(bool paused) {
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (paused)
        return;
    std::vector<TrafficEntry> held;
    // The held entries are moved out first, so m_held is already empty when store() starts
    // notifying views.
    held.swap(m_held);
    for (const TrafficEntry &entry : held)
        store(entry);
}

void TrafficModel::setErrorsOnly(bool errorsOnly) {
    if (errorsOnly == m_errorsOnly)
        return;
    beginResetModel();
    m_errorsOnly = errorsOnly;
    m_rows.clear();
    // Walking the ring from oldest to newest keeps m_rows ascending, which the eviction in store()
    // relies on.
    for (uint64_t s = m_first; s < m_next; ++s)
        if (shown(bySequence(s)))
            m_rows.push_back(s);
    endResetModel();
}

// The row must lie within rowCount(), as it is not checked here. The reference holds only until
// the next store() or clear(), which may move or replace the entry.
const TrafficEntry &TrafficModel::entryAt(int row) const {
    return bySequence(m_rows[static_cast<size_t>(row)]);
}

int TrafficModel::rowCount(const QModelIndex &parent) const {
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TrafficModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString TrafficModel::cellText(const TrafficEntry &entry, int column) const {
    switch (column) {
    case TimeColumn:
        // With the origin at 1,000,000 us, an entry at 1,234,567 us shows "234.6". The origin
        // stays the first entry stored, even after that entry has left the ring.
        return QString::number(static_cast<double>(entry.lineUs - m_originUs) / 1000.0, 'f', 1);
    case DirectionColumn:
        return DirectionText(entry.direction);
    case GapColumn:
        // A missing gap gives an empty cell, which keeps it distinct from a measured gap of 0.0.
        return entry.gapUs ? QString::number(static_cast<double>(*entry.gapUs) / 1000.0, 'f', 1)
                           : QString();
    case BytesColumn:
        return HexBytes(entry.bytes);
    case TextColumn:
        return entry.text;
    default:
        break;
    }
    return {};
}

QVariant TrafficModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TrafficEntry &entry = entryAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return cellText(entry, index.column());
    case Qt::ForegroundRole:
        return QBrush(VerdictColour(entry.verdict));
    case kVerdictRole:
        return static_cast<int>(entry.verdict);
    case Qt::TextAlignmentRole:
        if (index.column() == TimeColumn || index.column() == GapColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers and the other roles get Qt's default treatment.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Indexed by section, so the order must follow the Column enum.
    static const char *const kHeaders[ColumnCount] = {"时间 (ms)", "方向", "间隔 (ms)", "字节",
                                                      "说明"};
    return QString::fromUtf8(kHeaders[section]);
}

// Uses the same cellText() as the view, so the text matches what is displayed. Entries hidden by
// the filter or held by a pause are left out, and each row, the last included, ends with a
// newline.
QString TrafficModel::toText() const {
    QString out;
    for (int row = 0; row < rowCount(); ++row) {
        const TrafficEntry &entry = entryAt(row);
        for (int column = 0; column < ColumnCount; ++column) {
            if (column)
                out += QLatin1Char('\t');
            out += cellText(entry, column);
        }
        out += QLatin1Char('\n');
    }
    return out;
}

} // namespace tc
