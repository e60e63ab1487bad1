#pragma once
#include "program/program_table.h"

#include <QLocale>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace tc {

// A typed cell checked as a SET of that field would take it: the number times the field's
// factor (S 10 with decimal point 1 else 1, T 100, O 10), rounded as the SET rounds, then held
// to the range the controller accepts in that field (kFieldRanges): "100" in T (10000), "-1"
// in T and "120" in O are refused, never clamped, so that a program is never written with a
// value nobody typed. A T cell may also be h:mm ("1:30" is 90.00 min, raw 9000), converted
// exactly.
struct CellInput {
    std::optional<int16_t> raw;
    QString error; // why the text was refused; empty when raw is set
};
CellInput ParseCell(ProgramField field, const QString &text, int decimalPoint,
                    const QLocale &locale);

// The same range check for a word that comes as a number (a program file): empty when the
// controller accepts raw in that cell, else why not, naming the segment, the field and the
// range: "第 3 段 T 的值 20000 (200.00) 超出范围 0.00 .. 99.99".
QString CellWordError(int cell, long long raw, int decimalPoint, const QLocale &locale);

struct CellWrite {
    int cell = 0;
    uint16_t value = 0;
    int16_t before = 0; // the controller's word it replaces
};

// The editor's table: the controller's words, and over them the cells the operator changed
// (typed or opened from a file). A changed cell equal to the controller's word is no change.
class ProgramEdits {
  public:
    // The controller's words, each as read at readUs[c] (LineClockUs(); 0: when is not known,
    // older than any read). A word is replaced only by one read at the same time or later, so
    // that a poll's copy older than a cell's write and read-back never shows over it: T3
    // written and read back as 6000 at 5.2 s stays 6000 while the register image still holds
    // the 4000 of its block read at 4.1 s, until a read after 5.2 s says otherwise.
    void setController(const ProgramTable &table,
                       const std::array<int64_t, kProgramCells> &readUs = {});
    const ProgramTable &controller() const { return m_controller; }

    // A typed text: valid texts become edits (or drop the edit when equal to the controller),
    // invalid ones are kept with their error.
    void setText(int cell, const QString &text, int decimalPoint, const QLocale &locale);
    // A whole table (a program file): every differing word becomes an edit.
    void loadTable(const ProgramTable &table);
    // Drops every edit: the table shows the controller again.
    void revert();
    // The decimal point S is shown and typed with changed (or was read at last): a typed S is
    // encoded again from its text ("65" is 65 at 0, 650 at 1), an opened one converted when
    // exact (65 at 0 is 650 at 1; 655 at 1 has no word at 0 and the cell turns invalid).
    void changeDecimalPoint(int from, int to, const QLocale &locale);
    // A cell the controller now holds (its read-back, read at readUs): its edit is done.
    void markWritten(int cell, int16_t value, int64_t readUs = 0);

    bool changed(int cell) const;
    bool invalid(int cell) const { return !m_errors[idx(cell)].isEmpty(); }
    QString error(int cell) const { return m_errors[idx(cell)]; }
    bool anyInvalid() const;
    // The word the cell shows: the edit, else the controller's.
    int16_t value(int cell) const;
    ProgramTable shown() const;
    // The changed cells, in segment order (S1, T1, O1, S2 ...).
    std::vector<CellWrite> changes() const;

  private:
    static size_t idx(int cell) { return static_cast<size_t>(cell); }
    ProgramTable m_controller;
    std::array<int64_t, kProgramCells> m_readUs{};
    std::array<std::optional<int16_t>, kProgramCells> m_edits{};
    std::array<QString, kProgramCells> m_errors{};
    std::array<QString, kProgramCells> m_texts{}; // as typed; empty for an opened cell
};

} // namespace tc
