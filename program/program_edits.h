#pragma once
#include "program/program_table.h"

#include <QLocale>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace tc {

// A typed cell checked as a SET of that field would take it: the number times the field's
// factor (S 10 with decimal point 1 else 1, T 100, O 10), rounded as the SET rounds. Where a
// SET would silently clamp a product above 9999 or below -1999, the table refuses the cell, so
// that a program is never written with a value nobody typed. A T cell may also be h:mm
// ("1:30" is 90.00 min, raw 9000), converted exactly.
struct CellInput {
    std::optional<int16_t> raw;
    QString error; // why the text was refused; empty when raw is set
};
CellInput ParseCell(ProgramField field, const QString &text, int decimalPoint,
                    const QLocale &locale);

struct CellWrite {
    int cell = 0;
    uint16_t value = 0;
    int16_t before = 0; // the controller's word it replaces
};

// The editor's table: the controller's words, and over them the cells the operator changed
// (typed or opened from a file). A changed cell equal to the controller's word is no change.
class ProgramEdits {
  public:
    void setController(const ProgramTable &table) { m_controller = table; }
    const ProgramTable &controller() const { return m_controller; }

    // A typed text: valid texts become edits (or drop the edit when equal to the controller),
    // invalid ones are kept with their error.
    void setText(int cell, const QString &text, int decimalPoint, const QLocale &locale);
    // A whole table (a program file): every differing word becomes an edit.
    void loadTable(const ProgramTable &table);
    // Drops every edit: the table shows the controller again.
    void revert();
    // A cell the controller now holds (its read-back): its edit is done.
    void markWritten(int cell, int16_t value);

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
    std::array<std::optional<int16_t>, kProgramCells> m_edits{};
    std::array<QString, kProgramCells> m_errors{};
};

} // namespace tc
