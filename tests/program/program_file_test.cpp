/*
 * A program is written to JSON, read back, converted between decimal points and listed from a
 * folder. Sample() supplies one valid program that most tests start from. The refusal test breaks
 * a fresh copy of its JSON in one place per case and compares the reason given, while the round
 * trip compares both the table and the bytes. Conversion works on a parsed file in memory,
 * separate from reading it.
 */
#include "program/program_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace tc {
namespace {

// Words the controller accepts in every cell, S signed: S n = -300 + 250 n, T n = 100 n,
// O n = 100 n + 200 (O8 1000).
ProgramFile Sample() {
    ProgramFile f;
    for (int n = 1; n <= kProgramSegments; ++n) {
        // The words run from -50 for S1 to 1700 for S8, so the cast loses nothing, and the
        // negative S1 exercises the sign.
        f.table.set(n, ProgramField::S, static_cast<int16_t>(-300 + 250 * n));
        f.table.set(n, ProgramField::T, static_cast<int16_t>(100 * n));
        f.table.set(n, ProgramField::O, static_cast<int16_t>(100 * n + 200));
    }
    f.station = 7;
    f.decimalPoint = 1;
    f.panelVersion = QStringLiteral("1.0.0");
    return f;
}

// Built by the real writer, so each refusal case starts from a file in the current format that
// opens, and its edit is the only thing wrong with it.
QJsonObject SampleObject() { return QJsonDocument::fromJson(ProgramFileJson(Sample())).object(); }

QByteArray Bytes(const QJsonObject &root) { return QJsonDocument(root).toJson(); }

TEST(ProgramFile, RoundTripThroughAFileGivesTheSameTableAndBytes) {
    // The folder and everything in it is removed when dir goes out of scope, also when an ASSERT
    // ends the test early.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ramp.json"));
    ASSERT_TRUE(SaveProgramFile(path, Sample()));
    QString error;
    const auto back = LoadProgramFile(path, &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(back->table, Sample().table);
    EXPECT_EQ(back->station, 7);
    EXPECT_EQ(back->decimalPoint, 1);
    EXPECT_EQ(back->panelVersion, QStringLiteral("1.0.0"));
    // Comparing the bytes as well catches a written value that changes on reading but is not
    // compared by name above.
    EXPECT_EQ(ProgramFileJson(*back), ProgramFileJson(Sample()));

    // snake_case keys, signed words as signed numbers, the shown texts for a reader: S1 raw
    // -50 with decimal point 1 is -5.0.
    const QJsonObject root = SampleObject();
    // QJsonObject returns its keys sorted, so the expected lists are alphabetical and say nothing
    // about the order of writing.
    EXPECT_EQ(root.keys(),
              (QStringList{"decimal_point", "format", "panel_version", "segments", "station"}));
    EXPECT_EQ(root.value("format").toInt(), 2);
    const QJsonObject first = root.value("segments").toArray().at(0).toObject();
    EXPECT_EQ(first.keys(), (QStringList{"output", "segment", "set_value", "time"}));
    const QJsonObject s1 = first.value("set_value").toObject();
    // Written as an unsigned 16-bit word, -50 would appear as 65486.
    EXPECT_EQ(s1.value("raw").toInt(), -50);
    EXPECT_EQ(s1.value("shown").toString(), QStringLiteral("-5.0"));
    EXPECT_EQ(first.value("time").toObject().value("shown").toString(), QStringLiteral("1.00"));
}

// A file of the first format, as the panel wrote it before (camelCase keys, S/T/O), still
// opens: the same program.
TEST(ProgramFile, ReadsTheFirstFormatWithItsCamelCaseKeys) {
    // Put together by hand because the writer produces only format 2.
    QJsonObject root{
        {"format",       1      },
        {"panelVersion", "1.0.0"},
        {"station",      7      },
        {"decimalPoint", 1      }
    };
    QJsonArray segments;
    const ProgramFile sample = Sample();
    for (int n = 1; n <= kProgramSegments; ++n) {
        QJsonObject segment{
            {"segment", n}
        };
        // The order must match the ProgramField values, as f both picks the key and is cast to the
        // field.
        const char *keys[] = {"S", "T", "O"};
        // The shown text "x" fits none of the raw words, so an equal table proves that the reader
        // takes raw and does not depend on shown.
        for (int f = 0; f < kProgramFields; ++f)
            segment.insert(keys[f], QJsonObject{
                                        {"raw", sample.table.at(n, static_cast<ProgramField>(f))},
                                        {"shown", "x"}
            });
        segments.append(segment);
    }
    root.insert("segments", segments);
    QString error;
    const auto file = ParseProgramFile(Bytes(root), &error);
    ASSERT_TRUE(file) << error.toStdString();
    EXPECT_EQ(file->table, sample.table);
    EXPECT_EQ(file->station, 7);
    EXPECT_EQ(file->panelVersion, QStringLiteral("1.0.0"));
    // Written again, it is the current format.
    EXPECT_EQ(ProgramFileJson(*file), ProgramFileJson(sample));
}

// Changes one segment entry (index 0 .. 7) of the sample.
using Edit = std::function<void(QJsonObject &root)>;
// The index is the position in the array, one less than the segment number in the sample. Qt's
// JSON values are copies, so the changed entry has to go back into the array and the array back
// into the root, or the change would be lost. The lambda captures by value because it runs after
// this function has returned.
Edit Segment(int index, std::function<void(QJsonObject &)> change) {
    return [index, change](QJsonObject &root) {
        QJsonArray segments = root.value("segments").toArray();
        QJsonObject s = segments.at(index).toObject();
        change(s);
        segments[index] = s;
        root.insert("segments", segments);
    };
}
// Replaces only the raw value; the shown text keeps what the sample had. With T3 set to 20000 the
// file still says "3.00", so the "200.00" in the expected reason must be worked out from the raw
// word.
Edit Raw(int index, const char *key, QJsonValue raw) {
    return Segment(index, [key, raw](QJsonObject &s) {
        QJsonObject cell = s.value(key).toObject();
        cell.insert("raw", raw);
        s.insert(key, cell);
    });
}

TEST(ProgramFile, RefusesWhatTheControllerWouldNotTakeAndSaysWhy) {
    struct Case {
        const char *what;
        Edit edit;
        const char *reason; // the whole reason given
    };
    // Raw and Segment take positions, so index 2 is segment 3. 10000 fits 16 bits and is quoted
    // with its shown form 1000.0, whereas 40000 does not fit and is quoted bare. Numbering the
    // second entry 1 also leaves segment 2 absent, yet the duplicate is the reason reported. A
    // number such as 9 names no segment, so that reason gives the entry's position instead.
    const Case cases[] = {
        {"T3 200.00 min", Raw(2, "time", 20000),
         "第 3 段 T 的值 20000 (200.00) 超出范围 0.00 .. 99.99"},
        {"T2 -1.00", Raw(1, "time", -100), "第 2 段 T 的值 -100 (-1.00) 超出范围 0.00 .. 99.99"},
        {"O1 120.0 %", Raw(0, "output", 1200), "第 1 段 O 的值 1200 (120.0) 超出范围 0.0 .. 100.0"},
        {"S4 beyond 999.9", Raw(3, "set_value", 10000),
         "第 4 段 S 的值 10000 (1000.0) 超出范围 -199.9 .. 999.9"},
        {"a word beyond 16 bits", Raw(0, "set_value", 40000),
         "第 1 段 S 的值 40000 超出范围 -199.9 .. 999.9"},
        {"a fraction", Raw(5, "time", 1.5), "第 6 段 T 的值不是整数"},
        {"a text", Raw(5, "output", "100"), "第 6 段 O 的值不是整数"},
        {"two entries numbered 1", Segment(1, [](QJsonObject &s) { s.insert("segment", 1); }),
         "第 1 段出现两次"},
        {"segment 5 missing",
         [](QJsonObject &root) {
             // Position 4 holds segment 5. The seven entries left are each valid, so only the gap
             // can cause the refusal.
             QJsonArray segments = root.value("segments").toArray();
             segments.removeAt(4);
             root.insert("segments", segments);
         }, "缺少第 5 段"},
        {"segment 9", Segment(7, [](QJsonObject &s) { s.insert("segment", 9); }),
         "第 8 项的段号无效 (须为 1 .. 8)"},
        {"no time in segment 4", Segment(3, [](QJsonObject &s) { s.remove("time"); }),
         "第 4 段缺少 T (time)"},
        {"station 0", [](QJsonObject &root) { root.insert("station", 0); },
         "站号无效 (station 须为 1 .. 247)"},
        {"decimal point 7", [](QJsonObject &root) { root.insert("decimal_point", 7); },
         "小数点无效 (decimal_point 须为 0 .. 3)"},
        {"no panel version", [](QJsonObject &root) { root.remove("panel_version"); },
         "缺少面板版本 (panel_version)"},
        {"format 3", [](QJsonObject &root) { root.insert("format", 3); },
         "未知的文件格式版本 (format 须为 1 或 2)"},
        {"no segments", [](QJsonObject &root) { root.remove("segments"); },
         "缺少程序段 (segments)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case keeps one edit from carrying over into the next.
        QJsonObject root = SampleObject();
        c.edit(root);
        QString error;
        EXPECT_FALSE(ParseProgramFile(Bytes(root), &error));
        // The whole reason is compared, so a file refused by a different check than the intended
        // one fails here.
        EXPECT_EQ(error, QString::fromUtf8(c.reason));
    }
    // "[]" is valid JSON but not an object; the other two are not JSON at all. They share the
    // start of the reason, and the rest is left open.
    for (const char *text : {"not json", "[]", ""}) {
        QString error;
        EXPECT_FALSE(ParseProgramFile(text, &error)) << text;
        EXPECT_TRUE(error.startsWith(QStringLiteral("不是程序文件"))) << error.toStdString();
    }
}

// S follows the decimal point: opened at another one it is converted when exact, else the
// file is refused; T and O stay as they are.
TEST(ProgramFile, SetValuesAreConvertedToTheControllersDecimalPointOrRefused) {
    struct Case {
        int fileDp, controllerDp;
        int16_t s3;
        std::optional<int16_t> opened; // S3 as opened; none: refused
        const char *reason;
    };
    // Going from 0 to 1 multiplies by ten and from 1 to 0 divides by ten. 100 becomes 1000 and -20
    // becomes -2, but 505 leaves a remainder and is refused. 1000 would become 10000, above the
    // highest word 9999, so an exact conversion can still be refused for its range.
    const Case cases[] = {
        {0, 1, 100,  1000,         ""                                                                                     },
        {1, 0, 500,  50,           ""                                                                                     },
        {1, 0, -20,  -2,           ""                                                                                     },
        {1, 1, 505,  505,          ""                                                                                     },
        {0, 2, 505,  505,          ""                                                                                     }, // both whole numbers
        {1, 0, 505,  std::nullopt,
         "第 3 段 S 的值 50.5 (文件的小数点 1) 不能换算为控制器的小数点 0"                          },
        {0, 1, 1000, std::nullopt,
         "第 3 段 S 的值 1000 (文件的小数点 0) 换算为控制器的小数点 1 后超出范围 -199.9 .. 999.9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.fileDp << " -> " << c.controllerDp << " S3 " << c.s3);
        ProgramFile file = Sample();
        // Zero converts exactly at any decimal point, so segment 3 alone decides the outcome. The
        // sample's own S6 of 1200 would be refused from 0 to 1, since it becomes 12000.
        for (int n = 1; n <= kProgramSegments; ++n)
            file.table.set(n, ProgramField::S, 0);
        file.table.set(3, ProgramField::S, c.s3);
        file.decimalPoint = c.fileDp;
        QString error;
        const auto table = TableAtDecimalPoint(file, c.controllerDp, &error);
        ASSERT_EQ(table.has_value(), c.opened.has_value());
        if (!table) {
            EXPECT_EQ(error, QString::fromUtf8(c.reason));
            continue;
        }
        // Copying the whole table first makes the comparison cover T, O and the other set values
        // too, all of which must come through unchanged.
        ProgramTable expected = file.table;
        expected.set(3, ProgramField::S, *c.opened);
        EXPECT_EQ(*table, expected);
    }
}

TEST(ProgramFile, ListShowsTheFolderProgramsNewestFirst) {
    QTemporaryDir dir;
    ASSERT_TRUE(SaveProgramFile(dir.filePath("older.json"), Sample()));
    QFile older(dir.filePath("older.json"));
    // The file must be open for its time to be set, and ReadWrite opens it without emptying it.
    ASSERT_TRUE(older.open(QIODevice::ReadWrite));
    // Two saves in quick succession could carry nearly the same time. Moving this one back a
    // minute makes the order certain.
    older.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    older.close();
    ASSERT_TRUE(SaveProgramFile(dir.filePath("newer.json"), Sample()));
    QFile other(dir.filePath("notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    // notes.txt must be left out, and the names come without their extension.
    const auto list = ListProgramFiles(dir.path());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, QStringLiteral("newer"));
    EXPECT_EQ(list[1].name, QStringLiteral("older"));
    // The second argument caps the number of entries returned.
    EXPECT_EQ(ListProgramFiles(dir.path(), 1).size(), 1u);
}

} // namespace
} // namespace tc
