#pragma once
#include "params/parameter_set.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace tc {

// Measurement: a value the controller measures or keeps as its state (IsMeasurement), shown
// as read, never a difference.
enum class CompareState { Differs, OnlyInFile, OnlyInController, Same, NotReadable, Measurement };

struct CompareRow {
    QString menu;
    QString name;
    QString fileText;
    QString controllerText;
    CompareState state = CompareState::Same;
    QString outcome; // after a restore: what became of the item ("被拒绝：…")
};

// "相同", "不同", "仅在文件中", "仅在控制器中", "不可读", "测量值，不恢复".
QString CompareStateText(CompareState state);

// The items of both sets, differences first (then same, then not readable), each group in the
// file's order with the controller's extra items after it, measurements last. Raw words are
// compared; with a layout, a file word scaled by the decimal point is first converted to the
// controller's decimal point (WordForController), so that 100 saved at 0 equals 1000 at 1.
std::vector<CompareRow> CompareSets(const ParameterSet &file, const ParameterSet &controller,
                                    const RegisterLayout *layout = nullptr);

// Two files side by side, without a controller: the rows CompareSets gives (the first file's
// texts as fileText, the second's as controllerText), and what else tells them apart: the
// decimal point (raw words are compared, so 100 at 0 and 1000 at 1 differ), the register
// profile, the station and the panel version.
struct FileComparison {
    std::vector<CompareRow> rows;
    QStringList notes;
};
FileComparison CompareFiles(const ParameterSet &first, const ParameterSet &second);

// The comparison as CSV (UTF-8 with a byte-order mark, so a spreadsheet shows the Chinese).
// After a restore (summary not empty) each row says what became of its item and a last line
// "恢复结果,<summary>" says what the restore's summary said.
QByteArray CompareCsv(const std::vector<CompareRow> &rows, const QString &summary = {});

} // namespace tc
