// The alarm settings file: what it holds, written and read back, and every way a file is
// refused, with its reason and nothing changed.
#include "alarm/alarm_settings.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A sample with a value in each part of the settings: the timeout, the sound, one priority and one
// station with two limits. The tests use it both as content to write and as the earlier state that
// a refused file must leave alone.
tc::AlarmSettings Some() {
    tc::AlarmSettings s;
    s.commLostS = 30;
    s.sound = true;
    s.priorities[static_cast<int>(tc::AlarmSource::AL1)] = tc::AlarmPriority::High;
    tc::StationAlarmSettings st;
    st.station = 4;
    st.pvHigh = {true, 120.5, 1.5, 20};
    st.deviation = {true, 10.0, 0.5, 0};
    s.stations.push_back(st);
    return s;
}

// Writes and parses without touching the disk, then parses two more texts into the same object, so
// each parse also has to replace what the one before left there.
TEST(AlarmSettingsFile, ReadsBackWhatItWritesAndTheExampleOfTheDocs) {
    const tc::AlarmSettings s = Some();
    tc::AlarmSettings back;
    QString error;
    ASSERT_TRUE(tc::ParseAlarmSettings(tc::AlarmSettingsJson(s), back, &error))
        << error.toStdString();
    EXPECT_EQ(back, s);
    // Only format is needed; everything else keeps its default.
    ASSERT_TRUE(tc::ParseAlarmSettings(R"({"format": 1})", back, &error));
    // back still held the sample before this call, so keys left out of a file go to their defaults
    // and do not keep the earlier values.
    EXPECT_EQ(back, tc::AlarmSettings());
    // The path is joined from the source directory given at compile time, so the test does not
    // depend on the directory it is run from.
    QFile example(QStringLiteral(TC_SOURCE_DIR "/docs/examples/alarm-settings.json"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    ASSERT_TRUE(tc::ParseAlarmSettings(example.readAll(), back, &error)) << error.toStdString();
    EXPECT_TRUE(back.station(3).pvHigh.on);
    EXPECT_FALSE(back.station(9).pvHigh.on);
}

// Each case is a text with one thing wrong and the start of the reason expected for it. The reason
// names the place as a path, such as stations[0].pv_low.deadband, so that a user can find the
// entry in a long file.
TEST(AlarmSettingsFile, RefusesWithItsReasonAndChangesNothing) {
    struct Case {
        const char *text;
        const char *why;
    };
    // The range cases sit outside limits that are inclusive in the messages: comm_lost_s allows 1
    // to 3600, so 0 is refused, and on_delay_s allows 0 to 3600, so 7200 is refused. The deviation
    // band has a lower limit that is itself excluded, hence "greater than 0" for the value 0.
    const Case cases[] = {
        {"[1]",                                                                                   "不是 JSON 对象"                         },
        {"{\"format\": 1",                                                                        "不是 JSON"                                },
        {"{}",                                                                                    "缺少 format"                              },
        {R"({"format": 2})",                                                                      "format 2 不是本面板的格式 1"        },
        {R"({"format": 1, "colour": 1})",                                                         "文件 中有未知的键 \"colour\""       },
        {R"({"format": 1, "comm_lost_s": 0})",                                                    "comm_lost_s 的值 0 超出范围 1 .. 3600"},
        {R"({"format": 1, "comm_lost_s": 1.5})",                                                  "comm_lost_s 的值 1.5 不是整数"        },
        {R"({"format": 1, "sound": "yes"})",                                                      "sound 不是 true 或 false"                },
        {R"({"format": 1, "priorities": {"AL4": "high"}})",                                       "priorities 中有未知的报警源 \"AL4\""},
        {R"({"format": 1, "priorities": {"AL1": "urgent"}})",
         "priorities.AL1 不是 high、medium 或 low"                                                                                         },
        {R"({"format": 1, "stations": {}})",                                                      "stations 不是数组"                      },
        {R"({"format": 1, "stations": [{"station": 0}]})",
         "stations[0].station 的值 0 超出范围 1 .. 247"                                                                                  },
        {R"({"format": 1, "stations": [{"station": 2}, {"station": 2}]})",                        "站 2 列出了两次"                      },
        {R"({"format": 1, "stations": [{"pv_high": {}}]})",                                       "stations[0] 缺少 station"                 },
        {R"({"format": 1, "stations": [{"station": 2, "pv_high": {"on": true, "level": 3}}]})",
         "stations[0].pv_high 中有未知的键 \"level\""                                                                                    },
        {R"({"format": 1, "stations": [{"station": 2, "pv_low": {"deadband": -1}}]})",
         "stations[0].pv_low.deadband 的值 -1 超出范围 0 .. 1000"                                                                        },
        {R"({"format": 1, "stations": [{"station": 2, "pv_low": {"on_delay_s": 7200}}]})",
         "stations[0].pv_low.on_delay_s 的值 7200 超出范围 0 .. 3600"                                                                    },
        {R"({"format": 1, "stations": [{"station": 2, "deviation": {"on": true, "value": 0}}]})",
         "stations[0].deviation.value（偏差带）必须大于 0"                                                                            },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Filled afresh for each case, so a parser that stored some fields before finding the
        // fault would be caught by the comparison at the end.
        tc::AlarmSettings s = Some();
        QString error;
        EXPECT_FALSE(tc::ParseAlarmSettings(c.text, s, &error));
        // Only the start is compared, which leaves room for detail after it, such as what the JSON
        // parser itself reports.
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.why))) << error.toStdString();
        EXPECT_EQ(s, Some());
    }
}

// Loading from a folder always yields usable settings: a refused file gives the defaults and a
// reason, not the settings saved there before.
TEST(AlarmSettingsFile, ARefusedFileInTheFolderGivesTheDefaultsAndItsReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(tc::SaveAlarmSettings(dir.path(), Some()));
    QString error;
    EXPECT_EQ(tc::LoadAlarmSettings(dir.path(), &error), Some());
    EXPECT_TRUE(error.isEmpty());
    QFile f(tc::AlarmSettingsPath(dir.path()));
    // WriteOnly empties the file first, so nothing of the saved sample is left behind the shorter
    // text.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"format": 1, "sound": 1})");
    // Closing flushes the buffered bytes; the load below opens the file by itself and would
    // otherwise not see them.
    f.close();
    EXPECT_EQ(tc::LoadAlarmSettings(dir.path(), &error), tc::AlarmSettings());
    EXPECT_EQ(error, QStringLiteral("sound 不是 true 或 false"));
}

// What the panel writes and the example of the docs pass the schema; files the parser refuses
// for what a schema can say fail it too.
TEST(AlarmSettingsFile, TheFilesThePanelWritesPassTheSchema) {
    QTemporaryDir dir;
    // The file is closed, and so flushed, when f goes out of scope on return; the validator, a
    // separate process, then finds it complete. EXPECT is used because ASSERT cannot stand in a
    // lambda that returns a value.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString docs = QStringLiteral(TC_SOURCE_DIR "/docs/");
    // Runs the validator once over all the given files and returns its exit code with what it
    // printed, so that a failure can show which file was wrong.
    auto validate = [&](const QStringList &files) {
        QProcess p;
        p.start("python3", QStringList{docs + "schemas/validate.py",
                                       docs + "schemas/alarm-settings.schema.json"} +
                               files);
        EXPECT_TRUE(p.waitForFinished(30000));
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()));
    };
    const auto good = validate({write("some.json", tc::AlarmSettingsJson(Some())),
                                write("defaults.json", tc::AlarmSettingsJson({})),
                                docs + "examples/alarm-settings.json"});
    EXPECT_EQ(good.first, 0) << good.second.toStdString();
    // The parser and the schema are two descriptions of the same format, and each text here must
    // fail both. A rule changed in one has to be changed in the other. Rules like a station listed
    // twice are left to the parser's own table above.
    for (const char *bad :
         {R"({"format": 1, "sound": "yes"})", R"({"format": 1, "priorities": {"AL1": "urgent"}})",
          R"({"format": 1, "stations": [{"station": 2, "deviation": {"on": true,
                                "value": 0}}]})",
          R"({"format": 1, "colour": 1})"}) {
        SCOPED_TRACE(bad);
        tc::AlarmSettings s;
        EXPECT_FALSE(tc::ParseAlarmSettings(bad, s));
        // Exactly 1, not merely non-zero: python3 ends with 2 when it cannot open the script, and
        // that must not pass for a refused file.
        EXPECT_EQ(validate({write("bad.json", bad)}).first, 1);
    }
}

} // namespace
