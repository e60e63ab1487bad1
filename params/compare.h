#pragma once
#include "params/parameter_set.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace tc {

enum class CompareState { Differs, OnlyInFile, OnlyInController, Same, NotReadable };

struct CompareRow {
    QString menu;
    QString name;
    QString fileText;
    QString controllerText;
    CompareState state = CompareState::Same;
};

// "相同", "不同", "仅在文件中", "仅在控制器中", "不可读".
QString CompareStateText(CompareState state);

// The items of both sets, differences first (then same, then not readable), each group in the
// file's order with the controller's extra items after it. Raw words are compared.
std::vector<CompareRow> CompareSets(const ParameterSet &file, const ParameterSet &controller);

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
QByteArray CompareCsv(const std::vector<CompareRow> &rows);

} // namespace tc
