#pragma once
#include "params/parameter_set.h"

#include <QByteArray>
#include <QString>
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

// The comparison as CSV (UTF-8 with a byte-order mark, so a spreadsheet shows the Chinese).
QByteArray CompareCsv(const std::vector<CompareRow> &rows);

} // namespace tc
