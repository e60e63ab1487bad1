#include "program/program_edits.h"

#include "write/encode_set_value.h"
#include "write/write_targets.h"

#include <QRegularExpression>
#include <cmath>

namespace tc {
namespace {

TargetKind KindOf(ProgramField field) {
    constexpr TargetKind kKinds[kProgramFields] = {TargetKind::S, TargetKind::T, TargetKind::O};
    return kKinds[static_cast<int>(field)];
}

QString RangeError(const QString &text) {
    return QStringLiteral("'%1' 超出范围 (-1999 .. 9999)").arg(text);
}

CellInput ParseHoursMinutes(const QString &text) {
    static const QRegularExpression kHoursMinutes(QStringLiteral("^\\s*(\\d{1,3}):(\\d{2})\\s*$"));
    const QRegularExpressionMatch m = kHoursMinutes.match(text);
    if (!m.hasMatch())
        return {std::nullopt, QStringLiteral("'%1' 不是 h:mm 时间").arg(text)};
    const int minutes = m.captured(2).toInt();
    if (minutes >= 60)
        return {std::nullopt, QStringLiteral("'%1' 分钟须小于 60").arg(text)};
    const long long raw = (m.captured(1).toLongLong() * 60 + minutes) * 100LL;
    if (raw > static_cast<long long>(kHighestWrittenValue))
        return {std::nullopt, RangeError(text)};
    return {static_cast<int16_t>(raw), {}};
}

} // namespace

CellInput ParseCell(ProgramField field, const QString &text, int decimalPoint,
                    const QLocale &locale) {
    if (field == ProgramField::T && text.contains(QLatin1Char(':')))
        return ParseHoursMinutes(text);
    const int factor = FixedTargetFactor(KindOf(field), static_cast<uint8_t>(decimalPoint));
    const std::optional<double> number = ParseDecimalNumber(text, locale);
    if (!number)
        return {std::nullopt, InvalidNumberMessage(text)};
    // Rounded as the SET rounds (ties to even), then held to the SET's limits.
    const double product = std::nearbyint(*number * factor);
    if (!(product <= kHighestWrittenValue && product >= kLowestWrittenValue))
        return {std::nullopt, RangeError(text)};
    const std::optional<uint16_t> word = EncodeSetValue(text, factor, locale);
    if (!word)
        return {std::nullopt, InvalidNumberMessage(text)};
    return {static_cast<int16_t>(*word), {}};
}

void ProgramEdits::setText(int cell, const QString &text, int decimalPoint, const QLocale &locale) {
    const CellInput in = ParseCell(FieldOfCell(cell), text, decimalPoint, locale);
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
}

void ProgramEdits::markWritten(int cell, int16_t value) {
    m_controller.raw[idx(cell)] = value;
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
