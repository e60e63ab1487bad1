/*
 * Writes cells as a chain of line master callbacks: writeCurrent() submits one write, written()
 * follows its echo with a read of the same register, and readBack() compares the two and moves on
 * to the next cell. One request is submitted at a time, and m_index is the job's position: busy()
 * holds while it is below the size of m_cells. A job therefore ends either by m_index passing the
 * last cell or by fail() setting it to the end, and finished() comes last in both cases.
 */
#include "program/program_writer.h"

namespace tc {

ProgramWriter::ProgramWriter(LineMaster *line, QObject *parent) : QObject(parent), m_line(line) {}

namespace {

// "S3", "T3", "O3".
QString CellItem(int cell) {
    static constexpr char kFields[] = {'S', 'T', 'O'};
    return QStringLiteral("%1%2")
        .arg(QLatin1Char(kFields[static_cast<int>(FieldOfCell(cell))]))
        .arg(SegmentOfCell(cell));
}

} // namespace

bool ProgramWriter::start(std::vector<CellWrite> cells, int decimalPoint) {
    if (busy() || !m_line || !m_line->station() || !m_line->communication())
        return false;
    // Copied once, so that each write and read-back of the job goes to the same station even if
    // the line's station changes meanwhile.
    m_station = *m_line->station();
    m_decimalPoint = decimalPoint;
    m_cells = std::move(cells);
    m_index = 0;
    // Nothing to write counts as success, and finished(true) is emitted before start() returns.
    if (m_cells.empty()) {
        emit finished(true);
        return true;
    }
    writeCurrent();
    return true;
}

void ProgramWriter::cancel() {
    // Changes no state here: the job ends when the cancelled outcome reaches written() or
    // readBack(), which hand it to fail().
    if (busy() && m_requestId != 0)
        m_line->cancel(m_requestId);
}

void ProgramWriter::writeCurrent() {
    const CellWrite &c = m_cells[m_index];
    emit cellStarted(c.cell);
    LineRequest request;
    request.kind = RequestKind::Write;
    request.purpose = RequestPurpose::ProgramWrite;
    request.source = RequestSource::ProgramWindow;
    request.station = m_station;
    request.first = static_cast<uint16_t>(CellRegister(c.cell));
    request.value = c.value;
    request.item = CellItem(c.cell);
    const QLocale locale;
    request.shownBefore = ShownCellText(FieldOfCell(c.cell), c.before, m_decimalPoint, locale);
    // c.value holds the register's 16 bits; the cast gives them their sign, so 0xFFFB is shown
    // from -5 and not from 65531.
    request.sentShown =
        ShownCellText(FieldOfCell(c.cell), static_cast<int16_t>(c.value), m_decimalPoint, locale);
    m_requestId = m_line->submit(request, [this](const LineOutcome &o) { written(o); });
}

void ProgramWriter::written(const LineOutcome &outcome) {
    if (outcome.result != RequestResult::Answered) {
        // A write cancelled after it went out may have reached the controller: its value is
        // not known, as after no answer. One cancelled before it went out was not tried.
        const bool cancelled = outcome.result == RequestResult::Cancelled;
        const ItemOutcome what =
            outcome.result == RequestResult::NoAnswer || (cancelled && outcome.sentUs != 0)
                ? ItemOutcome::NoAnswer
            : cancelled ? ItemOutcome::NotTried
                        : ItemOutcome::Refused;
        fail(OutcomeText(outcome), what);
        return;
    }
    LineRequest request;
    request.kind = RequestKind::Read;
    request.purpose = RequestPurpose::ReadBack;
    request.source = RequestSource::ProgramWindow;
    request.station = m_station;
    request.first = static_cast<uint16_t>(CellRegister(m_cells[m_index].cell));
    request.count = 1;
    request.item = CellItem(m_cells[m_index].cell);
    request.expected = m_cells[m_index].value;
    request.shownFactor = FieldDivisor(FieldOfCell(m_cells[m_index].cell), m_decimalPoint);
    m_requestId = m_line->submit(request, [this](const LineOutcome &o) { readBack(o); });
}

void ProgramWriter::readBack(const LineOutcome &outcome) {
    if (outcome.result != RequestResult::Answered || outcome.registers.size() != 1) {
        // Echoed, but what the controller holds now is not known.
        fail(QStringLiteral("回读: %1").arg(OutcomeText(outcome)), ItemOutcome::NoAnswer);
        return;
    }
    const CellWrite c = m_cells[m_index];
    const auto back = static_cast<int16_t>(outcome.registers[0]);
    // Compared as unsigned: for a sent 0xFFFB, back is -5, which as a plain int would never equal
    // 65531.
    if (static_cast<uint16_t>(back) != c.value) {
        fail(QStringLiteral("回读值 %1 不符").arg(back), ItemOutcome::DiffersAfterWrite);
        return;
    }
    // Moved on before the signal, so that during cellEnded for the last cell busy() is already
    // false.
    ++m_index;
    m_requestId = 0;
    emit cellEnded(c.cell, CellResult::Written, QStringLiteral("已写入"), back);
    if (busy())
        writeCurrent();
    else
        emit finished(true);
}

void ProgramWriter::fail(const QString &text, ItemOutcome outcome) {
    // Stored before any signal goes out, so a slot on cellEnded or finished can read failure().
    m_failure = outcome;
    const int failed = m_cells[m_index].cell;
    const size_t rest = m_index + 1;
    // Ends the job, so the old index is saved first. With 4 cells and a failure at index 1, rest
    // is 2: cell 1 is reported Failed, cells 2 and 3 NotSent.
    m_index = m_cells.size();
    m_requestId = 0;
    emit cellEnded(failed, CellResult::Failed, text, 0);
    for (size_t i = rest; i < m_cells.size(); ++i)
        emit cellEnded(m_cells[i].cell, CellResult::NotSent, QStringLiteral("未写"), 0);
    emit finished(false);
}

} // namespace tc

#include "moc_program_writer.cpp"
