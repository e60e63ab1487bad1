/*
 * Keeps the newest traffic entries in a ring and presents them, or only the errors among them, as
 * table rows. Each stored entry gets the next sequence number, which fixes its place in the ring;
 * m_rows lists the numbers on show in ascending order, and data() goes from row to number to
 * entry. Both append() overloads end in store(), directly or, during a pause, by way of m_held.
 * Views learn of changes through the begin/end calls, so m_rows may change only between them.
 */
#include "monitor/traffic_model.h"

#include "diag/traffic_text.h"

#include <QBrush>
#include <QColor>
#include <QStringList>
#include <algorithm>

namespace tc {

QColor TrafficVerdictColour(TrafficVerdict verdict) {
    // There is no default label, so a compiler can warn when a new verdict has no colour; black is
    // left for values outside the enum.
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
    return Qt::black;
}

QString HexLines(const QByteArray &bytes) {
    constexpr qsizetype kPerLine = 16;
    QStringList lines;
    // mid() returns what is left at the end, so 40 bytes give lines of 16, 16 and 8, and an empty
    // array gives an empty string.
    for (qsizetype at = 0; at < bytes.size(); at += kPerLine)
        lines << HexBytes(bytes.mid(at, kPerLine));
    return lines.join(QLatin1Char('\n'));
}

namespace {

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

const TrafficEntry &TrafficModel::bySequence(uint64_t sequence) const {
    // Holds only for m_first <= sequence < m_next. An older number shares its place with a newer
    // entry: once 10,003 is stored, asking for 3 would return that one.
    return m_ring[static_cast<size_t>(sequence % kCapacity)];
}

void TrafficModel::hold(const TrafficEntry &entry) {
    // In a long pause the oldest held entry makes way for the newest, the same choice the ring
    // makes.
    if (m_held.size() == static_cast<size_t>(kCapacity))
        m_held.erase(m_held.begin());
    m_held.push_back(entry);
}

void TrafficModel::append(const TrafficEntry &entry) {
    if (m_paused)
        hold(entry);
    else
        store(&entry, &entry + 1);
}

void TrafficModel::append(const std::vector<TrafficEntry> &entries) {
    if (m_paused) {
        for (const TrafficEntry &entry : entries)
            hold(entry);
        return;
    }
    // An empty vector is fine even if data() is null, as store() returns on a count of 0 before it
    // reads first.
    store(entries.data(), entries.data() + entries.size());
}

void TrafficModel::store(const TrafficEntry *first, const TrafficEntry *last) {
    // Of a batch longer than the ring only its last kCapacity entries could stay.
    if (last - first > kCapacity)
        first = last - kCapacity;
    // Entries skipped above get no sequence number, so the numbers kept stay contiguous.
    const auto count = static_cast<uint64_t>(last - first);
    if (count == 0)
        return;
    if (!m_hasOrigin) {
        m_originUs = first->lineUs;
        m_hasOrigin = true;
    }
    // Room for the batch: the oldest entries go, and their rows with them in one removal,
    // before their places in the ring are taken.
    const uint64_t kept = m_next - m_first;
    // With m_first 0, 9,990 entries kept and 30 arriving, newFirst is 0 + 9,990 + 30 - 10,000 =
    // 20, so entries 0 to 19 go. As count is at most kCapacity by now, newFirst cannot pass
    // m_next.
    if (kept + count > static_cast<uint64_t>(kCapacity)) {
        const uint64_t newFirst = m_first + kept + count - kCapacity;
        // The binary search relies on m_rows being ascending. When only errors are shown, fewer
        // rows than entries go, perhaps none.
        const auto gone = static_cast<int>(
            std::lower_bound(m_rows.begin(), m_rows.end(), newFirst) - m_rows.begin());
        if (gone > 0) {
            // Views are told while the old rows and their entries are still readable; TrafficView
            // adds up the heights of the leaving rows at this signal.
            beginRemoveRows({}, 0, gone - 1);
            m_rows.erase(m_rows.begin(), m_rows.begin() + gone);
            endRemoveRows();
        }
        m_first = newFirst;
    }
    // Taken after the removal, since the insertion is announced in the row numbers valid by then.
    const auto firstRow = static_cast<int>(m_rows.size());
    std::vector<uint64_t> shownSequences;
    for (const TrafficEntry *entry = first; entry != last; ++entry) {
        // While the ring is still growing its size equals m_next, so push_back puts entry n at
        // index n, just where the modulo would.
        if (m_ring.size() < static_cast<size_t>(kCapacity))
            m_ring.push_back(*entry);
        else
            m_ring[static_cast<size_t>(m_next % kCapacity)] = *entry;
        // Collected aside, because the row count must not change before beginInsertRows().
        if (shown(*entry))
            shownSequences.push_back(m_next);
        ++m_next;
    }
    // Entries the filter hides are stored all the same, and setErrorsOnly(false) brings them back.
    if (shownSequences.empty())
        return;
    beginInsertRows({}, firstRow, firstRow + static_cast<int>(shownSequences.size()) - 1);
    m_rows.insert(m_rows.end(), shownSequences.begin(), shownSequences.end());
    endInsertRows();
}

void TrafficModel::clear() {
    beginResetModel();
    m_ring.clear();
    m_rows.clear();
    m_held.clear();
    // Must go to zero together with the emptied ring, or numbers and places would no longer agree.
    // Pause and filter stay as they were.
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
    // m_held is emptied before store() signals the views, so a slot that pauses again starts with
    // an empty list.
    held.swap(m_held);
    store(held.data(), held.data() + held.size());
}

void TrafficModel::setErrorsOnly(bool errorsOnly) {
    if (errorsOnly == m_errorsOnly)
        return;
    beginResetModel();
    m_errorsOnly = errorsOnly;
    m_rows.clear();
    // Walking the kept numbers upwards gives m_rows the ascending order that store() searches by.
    for (uint64_t s = m_first; s < m_next; ++s)
        if (shown(bySequence(s)))
            m_rows.push_back(s);
    endResetModel();
}

const TrafficEntry &TrafficModel::entryAt(int row) const {
    // row must lie in 0 to rowCount() - 1; nothing checks it here. The reference is good until the
    // ring next changes.
    return bySequence(m_rows[static_cast<size_t>(row)]);
}

int TrafficModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TrafficModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString TrafficModel::cellText(const TrafficEntry &entry, int column) const {
    switch (column) {
    case TimeColumn:
        // Microseconds to milliseconds with one decimal: 1,234,567 us after the origin reads
        // 1234.6.
        return QString::number(static_cast<double>(entry.lineUs - m_originUs) / 1000.0, 'f', 1);
    case DirectionColumn:
        return DirectionText(entry.direction);
    case GapColumn:
        // An entry without a gap leaves the cell empty, which keeps it apart from a measured 0.0.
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
        return QBrush(TrafficVerdictColour(entry.verdict));
    case kVerdictRole:
        return static_cast<int>(entry.verdict);
    case kSequenceRole:
        return static_cast<qulonglong>(m_rows[static_cast<size_t>(index.row())]);
    case Qt::ToolTipRole:
        // The whole of a cell the column may cut: the frame 16 bytes a line, the text.
        if (index.column() == BytesColumn && !entry.bytes.isEmpty())
            return HexLines(entry.bytes);
        if (index.column() == TextColumn && !entry.text.isEmpty())
            return entry.text;
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == TimeColumn || index.column() == GapColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Indexed by section, so the order must follow the Column enum. The literals are read as UTF-8
    // below and must be compiled as such.
    static const char *const kHeaders[ColumnCount] = {"时间 (ms)", "方向", "间隔 (ms)", "字节",
                                                      "说明"};
    return QString::fromUtf8(kHeaders[section]);
}

QString TrafficModel::toText() const {
    QString out;
    // Goes by the rows on show, so the filter applies and entries held by a pause are left out;
    // bytes and text are written uncut.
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

#include "moc_traffic_model.cpp"
