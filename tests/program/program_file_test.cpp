#include "program/program_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tc {
namespace {

ProgramFile Sample() {
    ProgramFile f;
    for (int c = 0; c < kProgramCells; ++c)
        f.table.raw[static_cast<size_t>(c)] = static_cast<int16_t>(c * 37 - 300);
    f.station = 7;
    f.decimalPoint = 1;
    f.panelVersion = QStringLiteral("1.0.0");
    return f;
}

TEST(ProgramFile, RoundTripThroughAFileGivesTheSameTable) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ramp.json"));
    ASSERT_TRUE(SaveProgramFile(path, Sample()));
    const auto back = LoadProgramFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->table, Sample().table);
    EXPECT_EQ(back->station, 7);
    EXPECT_EQ(back->decimalPoint, 1);
    EXPECT_EQ(back->panelVersion, QStringLiteral("1.0.0"));

    // The shown texts are there for a reader: S1 raw -300 with decimal point 1 is -30.0.
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
    EXPECT_EQ(root.value("format").toInt(), 1);
    const QJsonObject s1 = root.value("segments").toArray().at(0).toObject().value("S").toObject();
    EXPECT_EQ(s1.value("raw").toInt(), -300);
    EXPECT_EQ(s1.value("shown").toString(), QStringLiteral("-30.0"));
}

TEST(ProgramFile, RefusesWhatIsNotAProgram) {
    QJsonObject root = QJsonDocument::fromJson(ProgramFileJson(Sample())).object();
    const char *cases[] = {"not json", "[]", "{\"format\": 2}"};
    for (const char *c : cases) {
        QString error;
        EXPECT_FALSE(ParseProgramFile(c, &error)) << c;
        EXPECT_FALSE(error.isEmpty());
    }
    QJsonArray segments = root.value("segments").toArray();
    QJsonObject first = segments.at(0).toObject();
    first.insert("T", QJsonObject{
                          {"raw", 40000}
    });
    segments[0] = first;
    root.insert("segments", segments);
    EXPECT_FALSE(ParseProgramFile(QJsonDocument(root).toJson()));
    segments.removeLast();
    root.insert("segments", segments);
    EXPECT_FALSE(ParseProgramFile(QJsonDocument(root).toJson()));
}

TEST(ProgramFile, ListShowsTheFolderProgramsNewestFirst) {
    QTemporaryDir dir;
    ASSERT_TRUE(SaveProgramFile(dir.filePath("older.json"), Sample()));
    QFile older(dir.filePath("older.json"));
    ASSERT_TRUE(older.open(QIODevice::ReadWrite));
    older.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    older.close();
    ASSERT_TRUE(SaveProgramFile(dir.filePath("newer.json"), Sample()));
    QFile other(dir.filePath("notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    const auto list = ListProgramFiles(dir.path());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, QStringLiteral("newer"));
    EXPECT_EQ(list[1].name, QStringLiteral("older"));
    EXPECT_EQ(ListProgramFiles(dir.path(), 1).size(), 1u);
}

} // namespace
} // namespace tc
