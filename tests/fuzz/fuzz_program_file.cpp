// Program files from anyone: ParseProgramFile accepts a file only when every word is one a
// typed cell would give (the same range check, and typing the text it shows gives the word
// back), and an accepted file written again and read again gives the same program and the
// same bytes. A refused file gives a reason; the parser returns nothing else, so the table it
// would have been opened into stays as it was (the window opens only an accepted file).
#include "program/program_edits.h"
#include "program/program_file.h"

#include <QByteArray>
#include <QLocale>

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

bool SameFile(const tc::ProgramFile &a, const tc::ProgramFile &b) {
    return a.table == b.table && a.station == b.station && a.decimalPoint == b.decimalPoint &&
           a.panelVersion == b.panelVersion;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const QLocale kC = QLocale::c();
    const QByteArray json(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QString error;
    const std::optional<tc::ProgramFile> file = tc::ParseProgramFile(json, &error);
    if (!file) {
        Check(!error.isEmpty());
        return 0;
    }
    Check(file->station >= 1 && file->station <= tc::kHighestStation);
    Check(file->decimalPoint >= 0 && file->decimalPoint <= tc::kHighestDecimalPoint);
    for (int c = 0; c < tc::kProgramCells; ++c) {
        const int16_t raw = file->table.raw[static_cast<size_t>(c)];
        Check(tc::CellWordError(c, raw, file->decimalPoint, kC).isEmpty());
        // With decimal point 2 or 3 a SET multiplies S by 10 while the panel shows it whole,
        // so only 0 and 1 type back what they show.
        if (file->decimalPoint <= 1) {
            const tc::ProgramField field = tc::FieldOfCell(c);
            const tc::CellInput typed =
                tc::ParseCell(field, tc::ShownCellText(field, raw, file->decimalPoint, kC),
                              file->decimalPoint, kC);
            Check(typed.raw && *typed.raw == raw);
        }
    }

    const QByteArray written = tc::ProgramFileJson(*file);
    const std::optional<tc::ProgramFile> again = tc::ParseProgramFile(written, &error);
    Check(again.has_value());
    Check(SameFile(*file, *again));
    Check(tc::ProgramFileJson(*again) == written);

    tc::ProgramEdits edits;
    edits.loadTable(file->table);
    Check(!edits.anyInvalid() && edits.shown() == file->table);
    return 0;
}
