/*
 * Turns typed text into the controller's signed 16-bit words and keeps the operator's edits as a
 * layer over the words read from the controller. The arrays share one cell index: controller word,
 * read time, optional edit, typed text and error. setText() and loadTable() fill the edit layer,
 * setController() and markWritten() the controller layer, and value(), shown() and changes()
 * combine the two. An edit counts only while it differs from the controller's word.
 */
#include "program/program_edits.h"

#include "write/encode_set_value.h"
#include "write/write_targets.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace tc {
namespace {

TargetKind KindOf(ProgramField field) {
    // The entries must stand in the order of ProgramField's numeric values, which index them.
    constexpr TargetKind kKinds[kProgramFields] = {TargetKind::S, TargetKind::T, TargetKind::O};
    return kKinds[static_cast<int>(field)];
}

// What the controller takes lies within what a SET can send, so a cell in range is never one a
// SET would clamp.
constexpr bool RangesWithinTheSetsLimits() {
    for (const FieldRange &r : kFieldRanges)
        if (r.lowest < kLowestWrittenValue || r.highest > kHighestWrittenValue)
            return false;
    return true;
}
// ParseCell() relies on this: if a field's range grew past the SET's limits, the build stops here.
static_assert(RangesWithinTheSetsLimits());

// The range check every cell goes through, typed or opened: the text and the range.
CellInput Checked(ProgramField field, long long raw, const QString &text, int decimalPoint,
                  const QLocale &locale) {
    // The range is checked on the wide number, before the narrowing cast, so a value out of range
    // ends as an error and is not wrapped into 16 bits.
    const QString range = CellRangeError(field, raw, decimalPoint, locale);
    if (!range.isEmpty())
        return {std::nullopt, QStringLiteral("'%1' %2").arg(text, range)};
    return {static_cast<int16_t>(raw), {}};
}

CellInput ParseHoursMinutes(const QString &text, const QLocale &locale) {
    static const QRegularExpression kHoursMinutes(QStringLiteral("^\\s*(\\d{1,3}):(\\d{2})\\s*$"));
    const QRegularExpressionMatch m = kHoursMinutes.match(text);
    if (!m.hasMatch())
        return {std::nullopt, QStringLiteral("'%1' 不是 h:mm 时间").arg(text)};
    const int minutes = m.captured(2).toInt();
    if (minutes >= 60)
        return {std::nullopt, QStringLiteral("'%1' 分钟须小于 60").arg(text)};
    // "0:45" gives 45 * 100 = 4500. "2:00" gives 12000, which has the right form but is refused by
    // T's range check below.
    const long long raw = (m.captured(1).toLongLong() * 60 + minutes) * 100LL;
    return Checked(ProgramField::T, raw, text, 0, locale);
}

} // namespace

CellInput ParseCell(ProgramField field, const QString &text, int decimalPoint,
                    const QLocale &locale) {
    if (field == ProgramField::T && text.contains(QLatin1Char(':')))
        return ParseHoursMinutes(text, locale);
    const int factor = FixedTargetFactor(KindOf(field), static_cast<uint8_t>(decimalPoint));
    const std::optional<double> number = ParseDecimalNumber(text, locale);
    if (!number)
        return {std::nullopt, InvalidNumberMessage(text)};
    // Rounded as the SET rounds (ties to even), then held to what the controller accepts in
    // that field, which lies within the SET's limits: nothing a SET would clamp gets through.
    const double product = std::nearbyint(*number * factor);
    // NaN must go before the clamp, which would pass it on to a cast that is undefined for it.
    if (std::isnan(product))
        return {std::nullopt, InvalidNumberMessage(text)};
    // Casting a double too large for long long is undefined. The clamp keeps a huge number
    // castable and still far out of range, so it is refused with the range message.
    const CellInput in = Checked(field, static_cast<long long>(std::clamp(product, -1e9, 1e9)),
                                 text, decimalPoint, locale);
    if (!in.raw)
        return in;
    // The encoder works from the text by itself, and its word must match the one accepted above. A
    // text the two read differently is refused, so the cell shows what a SET would send.
    const std::optional<uint16_t> word = EncodeSetValue(text, factor, locale);
    if (!word || static_cast<int16_t>(*word) != *in.raw)
        return {std::nullopt, InvalidNumberMessage(text)};
    return in;
}

QString CellWordError(int cell, long long raw, int decimalPoint, const QLocale &locale) {
    const ProgramField field = FieldOfCell(cell);
    const QString range = CellRangeError(field, raw, decimalPoint, locale);
    if (range.isEmpty())
        return {};
    static constexpr char kFields[] = {'S', 'T', 'O'};
    // Only a word that fits 16 bits can be shown in the field's units; 40000 is reported as the
    // bare number.
    const QString shown = raw >= -32768 && raw <= 32767
                              ? QStringLiteral(" (%1)").arg(ShownCellText(
                                    field, static_cast<int16_t>(raw), decimalPoint, locale))
                              : QString();
    return QStringLiteral("第 %1 段 %2 的值 %3%4 %5")
        .arg(SegmentOfCell(cell))
        .arg(QLatin1Char(kFields[static_cast<int>(field)]))
        .arg(raw)
        .arg(shown, range);
}

void ProgramEdits::setText(int cell, const QString &text, int decimalPoint, const QLocale &locale) {
    const CellInput in = ParseCell(FieldOfCell(cell), text, decimalPoint, locale);
    // The text is kept even when it equals the controller's word and makes no edit, since
    // changeDecimalPoint() encodes it again. A refused text leaves an earlier edit in place, so
    // callers must ask invalid() or anyInvalid() as well as value().
    m_texts[idx(cell)] = text;
    m_errors[idx(cell)] = in.error;
    if (!in.raw)
        return;
    if (*in.raw == m_controller.raw[idx(cell)])
        m_edits[idx(cell)].reset();
    else
        m_edits[idx(cell)] = in.raw;
}

void ProgramEdits::loadTable(const ProgramTable &table) {
    for (int c = 0; c < kProgramCells; ++c) {
        m_errors[idx(c)].clear();
        // Without a text, changeDecimalPoint() converts the word itself. Ranges are not checked
        // here; words from ParseProgramFile() have already passed CellWordError().
        m_texts[idx(c)].clear();
        if (table.raw[idx(c)] == m_controller.raw[idx(c)])
            m_edits[idx(c)].reset();
        else
            m_edits[idx(c)] = table.raw[idx(c)];
    }
}

void ProgramEdits::revert() {
    m_edits.fill(std::nullopt);
    for (QString &e : m_errors)
        e.clear();
    for (QString &t : m_texts)
        t.clear();
}

void ProgramEdits::changeDecimalPoint(int from, int to, const QLocale &locale) {
    const int fromDivisor = FieldDivisor(ProgramField::S, from);
    const int toDivisor = FieldDivisor(ProgramField::S, to);
    for (int n = 1; n <= kProgramSegments; ++n) {
        const int c = CellOf(n, ProgramField::S);
        if (!m_texts[idx(c)].isEmpty()) {
            setText(c, m_texts[idx(c)], to, locale);
            continue;
        }
        // A cell without an edit shows the controller's word, which is not rescaled here.
        if (!m_edits[idx(c)] || fromDivisor == toDivisor)
            continue;
        const long long raw = *m_edits[idx(c)];
        const long long converted = raw * toDivisor / fromDivisor;
        const QString range = CellWordError(c, converted, to, locale);
        // The word 123 at decimal point 1 leaves remainder 3 at 0, so it is not cut to 12. The
        // cell keeps the text "12.3" with an error and loses its edit; a change back to 1 parses
        // that text and gives 123 again.
        if (raw * toDivisor % fromDivisor != 0 || !range.isEmpty()) {
            m_texts[idx(c)] =
                ShownCellText(ProgramField::S, static_cast<int16_t>(raw), from, locale);
            m_errors[idx(c)] =
                QStringLiteral("'%1' 不能换算为小数点 %2").arg(m_texts[idx(c)]).arg(to);
            m_edits[idx(c)].reset();
            continue;
        }
        m_edits[idx(c)] = static_cast<int16_t>(converted);
    }
}

void ProgramEdits::setController(const ProgramTable &table,
                                 const std::array<int64_t, kProgramCells> &readUs) {
    for (int c = 0; c < kProgramCells; ++c) {
        // Equal times are accepted, so calls without read times keep updating cells whose time is
        // still 0. Edits are not touched: one that now equals the controller's word stays stored,
        // and changed() reports it as no change.
        if (readUs[idx(c)] < m_readUs[idx(c)])
            continue;
        m_controller.raw[idx(c)] = table.raw[idx(c)];
        m_readUs[idx(c)] = readUs[idx(c)];
    }
}

void ProgramEdits::markWritten(int cell, int16_t value, int64_t readUs) {
    m_controller.raw[idx(cell)] = value;
    // The time never moves back, so a call with the default 0 keeps the later one already known.
    m_readUs[idx(cell)] = std::max(m_readUs[idx(cell)], readUs);
    // If 6000 was written while the operator typed 7000, the edit differs from the value and stays
    // as a change still to be written.
    if (m_edits[idx(cell)] == value)
        m_edits[idx(cell)].reset();
}

bool ProgramEdits::changed(int cell) const {
    return m_edits[idx(cell)].has_value() && *m_edits[idx(cell)] != m_controller.raw[idx(cell)];
}

bool ProgramEdits::anyInvalid() const {
    for (const QString &e : m_errors)
        if (!e.isEmpty())
            return true;
    return false;
}

int16_t ProgramEdits::value(int cell) const {
    return changed(cell) ? *m_edits[idx(cell)] : m_controller.raw[idx(cell)];
}

ProgramTable ProgramEdits::shown() const {
    ProgramTable t;
    for (int c = 0; c < kProgramCells; ++c)
        t.raw[idx(c)] = value(c);
    return t;
}

std::vector<CellWrite> ProgramEdits::changes() const {
    std::vector<CellWrite> out;
    for (int c = 0; c < kProgramCells; ++c)
        if (changed(c))
            out.push_back({c, static_cast<uint16_t>(*m_edits[idx(c)]), m_controller.raw[idx(c)]});
    return out;
}

} // namespace tc
