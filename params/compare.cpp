/*
 * Compares two parameter sets item by item and writes the result as rows or CSV. CompareSets walks
 * the file's entries, looks each up by name in the controller's set, then appends what only the
 * controller has and sorts by state. CompareFiles reuses it for two files and adds notes on their
 * general fields, while CompareCsv turns finished rows into text.
 */
#include "params/compare.h"

#include "params/restore_plan.h"

#include <algorithm>

namespace tc {

QString CompareStateText(CompareState state) {
    switch (state) {
    case CompareState::Differs:
        return QStringLiteral("不同");
    case CompareState::OnlyInFile:
        return QStringLiteral("仅在文件中");
    case CompareState::OnlyInController:
        return QStringLiteral("仅在控制器中");
    case CompareState::Same:
        return QStringLiteral("相同");
    case CompareState::NotReadable:
        return QStringLiteral("不可读");
    case CompareState::Measurement:
        return QStringLiteral("测量值，不恢复");
    }
    // Reached only by a value outside the enumeration. Without a default label, a compiler can
    // warn when a new state has no text.
    return {};
}

std::vector<CompareRow> CompareSets(const ParameterSet &file, const ParameterSet &controller,
                                    const RegisterLayout *layout) {
    // With no layout, or for a name the layout lacks, the raw words are compared as they stand. A
    // file word that WordForController cannot convert counts as different.
    const auto sameValue = [&](const ParameterEntry &f, const ParameterEntry &c) {
        const LayoutItem *l = layout ? layout->find(f.name) : nullptr;
        if (!l)
            return f.raw == c.raw;
        const auto word = WordForController(*l, f.raw, file.decimalPoint, controller.decimalPoint);
        return word && *word == c.raw;
    };
    std::vector<CompareRow> rows;
    for (const ParameterEntry &f : file.entries) {
        CompareRow row{f.menu, f.name, f.readable ? f.text : QString(), {}, CompareState::Same, {}};
        // The value compared is the raw word's: the text shown is the word's, and a file text
        // that says otherwise is named beside it.
        if (const LayoutItem *l = layout && f.readable ? layout->find(f.name) : nullptr) {
            QString disagreement;
            row.fileText = FileValueText(*l, f, file.decimalPoint, &disagreement);
            if (!disagreement.isEmpty())
                row.fileText += QStringLiteral("（文件文字不一致）");
        }
        // An item readable on one side only is treated as present on that side only: readable in
        // the file but not in the controller gives OnlyInFile.
        const ParameterEntry *c = controller.find(f.name);
        if (c == nullptr)
            row.state = f.readable ? CompareState::OnlyInFile : CompareState::NotReadable;
        else if (!f.readable || !c->readable)
            row.state = !f.readable && !c->readable ? CompareState::NotReadable
                        : f.readable                ? CompareState::OnlyInFile
                                                    : CompareState::OnlyInController;
        else
            row.state = sameValue(f, *c) ? CompareState::Same : CompareState::Differs;
        if (c != nullptr && c->readable)
            row.controllerText = c->text;
        rows.push_back(row);
    }
    for (const ParameterEntry &c : controller.entries)
        if (file.find(c.name) == nullptr)
            rows.push_back({c.menu,
                            c.name,
                            {},
                            c.readable ? c.text : QString(),
                            c.readable ? CompareState::OnlyInController : CompareState::NotReadable,
                            {}});
    // This has to follow both passes and precede the sort, because the state is the sort key. A
    // measurement that could not be read stays NotReadable.
    for (CompareRow &row : rows)
        if (IsMeasurement(row.name) && row.state != CompareState::NotReadable)
            row.state = CompareState::Measurement;
    // The declaration order of CompareState is the order of the groups, so moving an enumerator
    // moves its rows. The sort must be stable to keep the file's order inside a group.
    std::stable_sort(rows.begin(), rows.end(), [](const CompareRow &a, const CompareRow &b) {
        return static_cast<int>(a.state) < static_cast<int>(b.state);
    });
    return rows;
}

FileComparison CompareFiles(const ParameterSet &first, const ParameterSet &second) {
    FileComparison out{CompareSets(first, second), {}};
    struct Field {
        const char *what;
        QString a, b;
    };
    const Field fields[] = {
        {"小数点",       QString::number(first.decimalPoint), QString::number(second.decimalPoint)},
        {"寄存器配置", first.profile,                       second.profile                      },
        {"站号",          QString::number(first.station),      QString::number(second.station)     },
        {"面板版本",    first.panelVersion,                  second.panelVersion                 },
    };
    // The three texts go in with one arg call, so a percent sign followed by a digit in a profile
    // or version is not taken for a placeholder.
    for (const Field &f : fields)
        if (f.a != f.b)
            out.notes
                << QStringLiteral("%1不同：%2 与 %3").arg(QString::fromUtf8(f.what), f.a, f.b);
    return out;
}

QByteArray CompareCsv(const std::vector<CompareRow> &rows, const QString &summary) {
    // A text with a comma or quote is wrapped in quotes and its own quotes are doubled: a,"b"
    // becomes "a,""b""".
    auto field = [](const QString &text) {
        QString t = text;
        if (t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('"'))) {
            t.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            t = QLatin1Char('"') + t + QLatin1Char('"');
        }
        return t;
    };
    // The summary alone decides on the sixth column, in the heading and in each row alike; without
    // one, the rows' outcomes are left out.
    const bool restored = !summary.isEmpty();
    QString out = restored ? QStringLiteral("\uFEFF菜单,项目,文件,控制器,状态,恢复结果\n")
                           : QStringLiteral("\uFEFF菜单,项目,文件,控制器,状态\n");
    for (const CompareRow &r : rows) {
        QStringList cells{field(r.menu), field(r.name), field(r.fileText), field(r.controllerText),
                          CompareStateText(r.state)};
        if (restored)
            cells << field(r.outcome);
        out += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    if (restored)
        out += QStringLiteral("恢复结果,") + field(summary) + QLatin1Char('\n');
    return out.toUtf8();
}

} // namespace tc
