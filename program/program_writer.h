#pragma once
#include "line/line_master.h"
#include "params/restore_summary.h"
#include "program/program_edits.h"

#include <QObject>
#include <QString>

#include <vector>

namespace tc {

// Writes the changed cells of a program one after another through the line master: each a
// Write Single Register with its echo, then a read of that register; the cell is written when
// the read gives back the value sent. The first cell that fails stops the rest, which are not
// sent (a program half written the way the operator meant is easier to put right than one
// with gaps).
class ProgramWriter : public QObject {
    Q_OBJECT
  public:
    enum class CellResult { Written, Failed, NotSent };

    explicit ProgramWriter(LineMaster *line, QObject *parent = nullptr);

    // Starts writing cells in the order given; false (and nothing sent) while a write is
    // still running, with no station, or with communication off. decimalPoint is the one the
    // window shows S with: the event log names each value as shown.
    bool start(std::vector<CellWrite> cells, int decimalPoint = 0);
    bool busy() const { return m_index < m_cells.size(); }
    // Cancels the request on the line; the cells not yet written end as NotSent.
    void cancel();

    // What the cell that failed came to, in the words of every job's summary: no answer (the
    // controller's value unknown), refused, or a read-back other than the value sent.
    ItemOutcome failure() const { return m_failure; }

  signals:
    void cellStarted(int cell);
    // text: what happened ("已写入", the refusal, "无应答", "回读值 123 不符" ...).
    void cellEnded(int cell, tc::ProgramWriter::CellResult result, const QString &text,
                   int16_t readBack);
    void finished(bool allWritten);

  private:
    void writeCurrent();
    void written(const LineOutcome &outcome);
    void readBack(const LineOutcome &outcome);
    void fail(const QString &text, ItemOutcome outcome);

    LineMaster *m_line;
    std::vector<CellWrite> m_cells;
    size_t m_index = 0;
    uint8_t m_station = 0;
    int m_decimalPoint = 0;
    uint64_t m_requestId = 0;
    ItemOutcome m_failure = ItemOutcome::NoAnswer;
};

} // namespace tc
