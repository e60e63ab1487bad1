/*
 * Tests the backup file as JSON and the code that compares such files, without a window. SampleSet
 * builds a complete set from the built-in layout, and ParameterSetJson turns it into bytes. Edited
 * changes one thing in those bytes, and ParseParameterSet must then either give back the same
 * words or refuse with a reason. Other tests feed sets to ProfileMismatches and CompareFiles, or
 * write a RegisterLayout out as a profile and load it again. The schema test reads a set from the
 * simulator through ParamsRig and runs a python3 script over the files, so it needs that
 * interpreter and the docs folder of the source tree.
 */
#include "params/compare.h"
#include "params/parameter_reader.h"
#include "params/parameter_set.h"
#include "params_rig.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A backup of the default layout with a few words, as the reader makes it.
tc::ParameterSet SampleSet(int decimalPoint = 1) {
    // The layout is default-constructed here, so the sample does not follow a profile that a test
    // loads into a layout of its own.
    const tc::RegisterLayout layout;
    tc::ParameterSet set;
    set.panelVersion = tc::PanelVersion();
    set.time = QStringLiteral("2026-12-15T10:02:03.000+01:00");
    set.port = QStringLiteral("/tmp/tcsim/ttyTC0");
    set.lineSettings = QStringLiteral("9600 8_N_2");
    set.decimalPoint = decimalPoint;
    set.profile = layout.profileName();
    // Unreadable items get an entry too, with their registers but with raw and text left at their
    // defaults, so the set has one entry for each layout item.
    for (const tc::LayoutItem &l : layout.items()) {
        tc::ParameterEntry e;
        // The menu is optional in the layout: an item without one gets an empty text, the others
        // their menu's number raised by one.
        e.menu = l.item->menu ? QString::number(int(*l.item->menu) + 1) : QString();
        e.name = l.name();
        e.readable = l.readable();
        e.readRegister = l.readRegister;
        e.writeRegister = l.writeRegister;
        if (e.readable) {
            // Three times the read register gives items with different registers different words:
            // ALD1, read from 38, gets 114. DP is the exception, because its word has to agree
            // with the set's own decimalPoint field.
            e.raw = e.name == "DP" ? uint16_t(decimalPoint) : uint16_t(e.readRegister * 3);
            e.text = tc::ValueText(l, e.raw, decimalPoint);
        }
        set.entries.push_back(e);
    }
    return set;
}

// Finds an entry by a linear search and returns a reference into set.entries, so a test can change
// it in place. The reference must not be kept across adding or erasing entries.
tc::ParameterEntry &Entry(tc::ParameterSet &set, const char *name) {
    for (tc::ParameterEntry &e : set.entries)
        if (e.name == name)
            return e;
    // A misspelt name ends the test with an exception that carries the name, instead of handing
    // back something that is not an entry.
    throw std::runtime_error(name);
}

// Parses the bytes afresh at each call and returns the first item of that name. With no match the
// result is an empty object, whose missing numbers read as 0 and texts as empty, so an expectation
// of a nonzero value also proves that the item is there.
QJsonObject ItemOf(const QByteArray &json, const char *name) {
    for (const QJsonValue &v : QJsonDocument::fromJson(json).object().value("items").toArray())
        if (v.toObject().value("name").toString() == name)
            return v.toObject();
    return {};
}

// The sample's JSON with one change made to its object.
QByteArray Edited(const std::function<void(QJsonObject &)> &edit) {
    // The sample is made anew for each call, at decimal point 1, so edits of one case do not reach
    // the next.
    QJsonObject root = QJsonDocument::fromJson(tc::ParameterSetJson(SampleSet())).object();
    edit(root);
    return QJsonDocument(root).toJson();
}

// Sets key of the named item to value.
std::function<void(QJsonObject &)> ItemField(const char *name, const char *key, QJsonValue value) {
    // The capture copies value, but name and key are copied as pointers. They have to outlive the
    // returned function, which string literals do.
    return [=](QJsonObject &root) {
        // QJsonArray and QJsonObject are values: toArray and toObject give copies. The changed
        // object therefore goes back into the array, and the array back into root, or the edit
        // would be lost.
        QJsonArray items = root.value("items").toArray();
        for (int i = 0; i < items.size(); ++i) {
            QJsonObject o = items[i].toObject();
            // The name is compared before the change, so the helper can also rename an item: AL2
            // with its name set to AL1 leaves two items called AL1.
            if (o.value("name").toString() == name) {
                // An Undefined value asks for the key to be taken out, which lets one table of
                // cases hold wrong values and missing fields alike.
                if (value.isUndefined())
                    o.remove(key);
                else
                    o.insert(key, value);
                items[i] = o;
            }
        }
        root.insert("items", items);
    };
}

} // namespace

// PVOF -0.5 at decimal point 1 is the word 0xFFFB: written -5, and read back as the same word
// from -5 and from the unsigned 65531 an older panel wrote; the low byte and the status word
// stay unsigned.
TEST(BackupFile, WritesSignedItemsSignedAndReadsBothFormsAsTheSameWord) {
    tc::ParameterSet set = SampleSet();
    Entry(set, "PVOF").raw = 0xFFFB;
    Entry(set, "PVOF").text = "-0.5";
    // The top bit is set here on purpose: 0x8400 is 33792 unsigned but would be -31744 if it were
    // written as a signed word.
    Entry(set, "StatusWord").raw = 0x8400;
    const QByteArray json = tc::ParameterSetJson(set);
    EXPECT_EQ(ItemOf(json, "PVOF").value("raw").toInt(), -5);
    EXPECT_EQ(ItemOf(json, "StatusWord").value("raw").toInt(), 0x8400);
    EXPECT_EQ(QJsonDocument::fromJson(json).object().value("format").toInt(), 2);

    // The four cases cross both format numbers with both ways of writing the word, so the reading
    // may not depend on which format the file claims.
    struct Case {
        const char *what;
        int format;
        QJsonValue raw;
    };
    const Case cases[] = {
        {"written now",                     2, -5   },
        {"an older panel's unsigned word",  1, 65531},
        {"the unsigned word in format 2",   2, 65531},
        {"a hand-edited -5 in an old file", 1, -5   },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray file = Edited([&](QJsonObject &root) {
            root.insert("format", c.format);
            // ItemField only builds the edit; the second pair of brackets applies it to the same
            // root whose format was just replaced.
            ItemField("PVOF", "raw", c.raw)(root);
        });
        tc::ParameterSet back;
        QString error;
        // Parsing must succeed before find's result is used, so a failure ends the test here and
        // shows the parser's reason.
        ASSERT_TRUE(tc::ParseParameterSet(file, back, &error)) << error.toStdString();
        EXPECT_EQ(back.find("PVOF")->raw, 0xFFFB);
        // Written again, every form becomes the one of today.
        EXPECT_EQ(ItemOf(tc::ParameterSetJson(back), "PVOF").value("raw").toInt(), -5);
    }
}

TEST(BackupFile, NamesThePanelVersionTheUnitAndWhatEachItemIs) {
    const QByteArray json = tc::ParameterSetJson(SampleSet());
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(root.value("panel_version").toString(), TC_EXPECTED_VERSION);
    // Two empty texts would satisfy the check above, so the version is also required to hold
    // something.
    EXPECT_FALSE(tc::PanelVersion().isEmpty());
    struct Case {
        const char *name, *unit, *description;
    };
    // The unit is compared whole, the description only for a part it must contain. DP has an empty
    // unit, which a missing key would also yield here; the loop at the end tells the two apart.
    const Case cases[] = {
        {"SV",   "温度", "设定值"      },
        {"O3",   "%",      "第 3 段输出"},
        {"T1",   "min",    "第 1 段时间"},
        {"DP",   "",       "小数点"      },
        {"PVOF", "温度", "修正"         },
    };
    for (const Case &c : cases) {
        const QJsonObject item = ItemOf(json, c.name);
        EXPECT_EQ(item.value("unit").toString(), QString::fromUtf8(c.unit)) << c.name;
        EXPECT_TRUE(item.value("description").toString().contains(QString::fromUtf8(c.description)))
            << c.name;
    }
    // Every item has both.
    for (const QJsonValue &v : root.value("items").toArray()) {
        // The key is asked for and not its value, since an item without a unit still has to carry
        // an empty one.
        EXPECT_TRUE(v.toObject().contains("unit"));
        EXPECT_FALSE(v.toObject().value("description").toString().isEmpty());
    }
}

TEST(BackupFile, ARefusedFileNamesWhyAndLeavesTheSetAsItWas) {
    using Edit = std::function<void(QJsonObject &)>;
    struct Case {
        const char *what;
        Edit edit;
        const char *reason;
    };
    // Each edit breaks one thing in a file that is otherwise valid, so the reason can come from
    // nowhere else. Several numbers lie one past a limit: 248 follows the highest Modbus station
    // address, -32769 and 65536 lie just outside what a 16-bit word can hold signed or unsigned,
    // and 256 is one more than a byte holds.
    const Case cases[] = {
        {"no items", [](QJsonObject &r) { r.insert("items", QJsonArray()); }, "没有项目"},
        {"items missing", [](QJsonObject &r) { r.remove("items"); }, "没有项目"},
        {"format 3", [](QJsonObject &r) { r.insert("format", 3); }, "格式版本未知"},
        {"station missing", [](QJsonObject &r) { r.remove("station"); }, "站号"},
        {"station 248", [](QJsonObject &r) { r.insert("station", 248); }, "站号"},
        {"decimal point 1.5", [](QJsonObject &r) { r.insert("decimal_point", 1.5); }, "小数点"},
        {"a key of no format", [](QJsonObject &r) { r.insert("stations", 1); },
         "未知字段：stations"},
        {"time not a text", [](QJsonObject &r) { r.insert("time", 5); }, "time 不是文字"},
        {"unknown item", ItemField("AL1", "name", "AL9"), "AL9 无效：未知项目"},
        {"signed word below -32768", ItemField("AL1", "raw", -32769), "AL1 无效：值"},
        {"word above 65535", ItemField("AL1", "raw", 65536), "AL1 无效：值"},
        {"negative status word", ItemField("StatusWord", "raw", -1), "StatusWord 无效"},
        {"decimal point above a byte", ItemField("DP", "raw", 256), "DP 无效"},
        {"raw missing", ItemField("SV", "raw", QJsonValue::Undefined), "SV 无效：值"},
        {"raw a fraction", ItemField("SV", "raw", 1.5), "SV 无效：值"},
        {"register 65536", ItemField("SV", "read_register", 65536), "读寄存器"},
        {"readable missing", ItemField("SV", "readable", QJsonValue::Undefined), "readable"},
        {"a misspelt key", ItemField("SV", "rwa", 3), "未知字段 rwa"},
        {"an item twice", ItemField("AL2", "name", "AL1"), "AL1 出现两次"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The target is made at decimal point 0 while the edited file comes from a sample at 1. A
        // parser that filled in part of the set before refusing would leave different values
        // behind, and the comparison of the JSON below would show it.
        tc::ParameterSet set = SampleSet(0);
        const QByteArray before = tc::ParameterSetJson(set);
        QString error;
        EXPECT_FALSE(tc::ParseParameterSet(Edited(c.edit), set, &error));
        // Only a part of the message is looked for, as the table gives the piece that names the
        // field or item and not the whole sentence.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        EXPECT_EQ(tc::ParameterSetJson(set), before);
    }
    tc::ParameterSet set;
    QString error;
    // Valid JSON with an array at the top has no fields to look at, so it has a reason of its own.
    EXPECT_FALSE(tc::ParseParameterSet("[1, 2]", set, &error));
    EXPECT_TRUE(error.contains("JSON 对象"));
}

TEST(BackupFile, AFileOfAnotherProfileIsNamedAsSuch) {
    const tc::ParameterSet file = SampleSet();
    tc::RegisterLayout layout;
    // The same set against an untouched layout gives no lines, which shows that the two lines
    // further down come from the loaded profile.
    EXPECT_TRUE(tc::ProfileMismatches(file, layout).isEmpty());
    QString error;
    // The profile gives only ALD1's write register. Its read register stays at the built-in 38,
    // which is why the expected line shows 38 for reading on both sides.
    ASSERT_TRUE(layout.loadProfile(
        R"({"format": 1, "name": "alarm fix", "items": {"ALD1": {"write": 38}}})", &error));
    const QStringList lines = tc::ProfileMismatches(file, layout);
    // One line is for the profile's name and one for the item whose registers differ. The count is
    // asserted because both are indexed next.
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains("“内置”") && lines[0].contains("“alarm fix”"));
    EXPECT_EQ(lines[1], "ALD1：文件中读 38、写 37，当前配置读 38、写 38");
}

// Two files side by side: the rows the controller comparison gives, and the decimal point,
// station and version that differ besides.
TEST(BackupFile, TwoFilesCompareWithoutAController) {
    tc::ParameterSet first = SampleSet(1);
    tc::ParameterSet second = SampleSet(1);
    // Raw and text are separate fields, so they are changed together: 77 at decimal point 1 is
    // shown as 7.7.
    Entry(second, "AL2").raw = 77;
    Entry(second, "AL2").text = "7.7";
    // With P1 gone from the second set, its row has only the first set's side. The second set
    // takes the controller's place in a comparison, so the state expected below is OnlyInFile.
    second.entries.erase(std::remove_if(second.entries.begin(), second.entries.end(),
                                        [](const tc::ParameterEntry &e) { return e.name == "P1"; }),
                         second.entries.end());
    const tc::FileComparison same = tc::CompareFiles(first, first);
    EXPECT_TRUE(same.notes.isEmpty());
    // Measurements are shown apart and never count as the same or as a difference.
    for (const tc::CompareRow &r : same.rows)
        EXPECT_TRUE(r.state == tc::CompareState::Same || r.state == tc::CompareState::NotReadable ||
                    r.state == tc::CompareState::Measurement)
            << r.name.toStdString();

    // SampleSet does not set a station, so the first set keeps the default, which the expected
    // note shows as 1.
    second.station = 5;
    second.panelVersion = "0.9.0";
    const tc::FileComparison c = tc::CompareFiles(first, second);
    // The rows that do not match stand ahead of the others, which lets the test look at fixed
    // positions once it knows that there are two.
    ASSERT_GE(c.rows.size(), 2u);
    EXPECT_EQ(c.rows[0].name, "AL2");
    EXPECT_EQ(c.rows[0].state, tc::CompareState::Differs);
    EXPECT_EQ(c.rows[0].controllerText, "7.7");
    EXPECT_EQ(c.rows[1].name, "P1");
    EXPECT_EQ(c.rows[1].state, tc::CompareState::OnlyInFile);
    // Comparing whole lists also fixes the order of the notes, station before version, and that
    // there are no others.
    EXPECT_EQ(c.notes, QStringList({"站号不同：1 与 5", "面板版本不同：1.0.0 与 0.9.0"}));
    second.decimalPoint = 0;
    EXPECT_TRUE(tc::CompareFiles(first, second).notes.contains("小数点不同：1 与 0"));
}

// The files the panel writes (a backup of the simulator, a profile) and the examples in docs/
// pass their schemas; a file the parser refuses fails it too.
TEST(BackupFile, TheFilesThePanelWritesPassTheirSchemas) {
    ParamsRig rig;
    tc::RegisterLayout layout;
    QString error;
    ASSERT_TRUE(layout.loadProfile(
        R"({"format": 1, "name": "alarm fix", "items": {"ALD1": {"write": 38, "read": 38},
            "P2": {"read": null, "scale": "10"}}})",
        &error));
    // The cast makes the word 65531, so the set read from the simulator holds a word with its top
    // bit set when it is checked against the schema.
    rig.sim().withModel([](sim::ControllerModel &m) { m.set(44, uint16_t(-5)); });
    tc::ParameterReader reader(rig.line(), layout);
    bool ended = false;
    // The signal is connected before start, so that the end of the reading cannot be missed
    // however early it comes.
    QObject::connect(&reader, &tc::ParameterReader::finished, [&] { ended = true; });
    reader.start();
    // The wait runs the event loop, on which the reader's requests and answers depend. Blocking
    // here without it would leave the reader standing still.
    ASSERT_TRUE(ParamsRig::waitFor([&] { return ended; }, 10000));
    EXPECT_EQ(reader.set().panelVersion, TC_EXPECTED_VERSION);

    QTemporaryDir dir;
    // The file is closed when f goes out of scope at the return, so its bytes are on disk before
    // the script opens it. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString docs = QStringLiteral(TC_SOURCE_DIR "/docs/");
    // Runs the script once for a schema and all the files given, and returns its exit code with
    // what it printed. A python3 that cannot be started fails the wait, and so the test.
    auto validate = [&](const char *schema, const QStringList &files) {
        QProcess p;
        p.start("python3",
                QStringList{docs + "schemas/validate.py", docs + "schemas/" + schema} + files);
        EXPECT_TRUE(p.waitForFinished(30000));
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()));
    };
    const auto backups =
        validate("backup.schema.json",
                 {write("backup.json", tc::ParameterSetJson(reader.set())),
                  write("sample.json", tc::ParameterSetJson(SampleSet())),
                  docs + "examples/backup.json", docs + "examples/backup-format1.json"});
    EXPECT_EQ(backups.first, 0) << backups.second.toStdString();
    // The JSON shown in the profile's page is a profile too.
    QFile page(docs + "register-profile.md");
    EXPECT_TRUE(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    // The opening fence with its line break is 8 characters long, so from points at the first
    // character of the JSON, and the length runs to the next fence. The check for ALD1 shows that
    // the text cut out is the profile.
    const qsizetype from = text.indexOf("```json\n") + 8;
    const QString shown = text.mid(from, text.indexOf("```", from) - from);
    EXPECT_TRUE(shown.contains("ALD1"));
    const auto profiles =
        validate("register-profile.schema.json",
                 {write("profile.json", layout.profileJson()),
                  write("builtin.json", tc::RegisterLayout().profileJson()),
                  docs + "examples/register-profile.json", write("page.json", shown.toUtf8())});
    EXPECT_EQ(profiles.first, 0) << profiles.second.toStdString();

    // Both files must be named in the output, so the script has to go on after the first one
    // fails.
    const auto bad = validate(
        "backup.schema.json",
        {write("empty.json", Edited([](QJsonObject &r) { r.insert("items", QJsonArray()); })),
         write("signed.json", Edited(ItemField("DP", "raw", -1)))});
    EXPECT_EQ(bad.first, 1);
    EXPECT_TRUE(bad.second.contains("empty.json: items")) << bad.second.toStdString();
    EXPECT_TRUE(bad.second.contains("signed.json: items/")) << bad.second.toStdString();
}

// A layout written out as a profile reads back to the same layout: only what differs from the
// built-in table is written, with all three fields.
TEST(BackupFile, ALayoutWritesOutAsAProfileThatReadsBackTheSame) {
    tc::RegisterLayout layout;
    // The comparison is between parsed objects, so spacing and the order of keys in the text do
    // not matter.
    EXPECT_EQ(QJsonDocument::fromJson(layout.profileJson()).object(),
              QJsonDocument::fromJson(R"({"format": 1, "name": "内置", "items": {}})").object());
    QString error;
    // ALD1 and P2 get values that differ from the built-in table, while SV is given the write
    // register it already has. Naming an item in a profile is therefore not enough to have it
    // written out again.
    ASSERT_TRUE(layout.loadProfile(R"({"format": 1, "name": "two fixes", "items": {
        "ALD1": {"write": 38}, "P2": {"read": 60, "scale": "10"}, "SV": {"write": 1}}})",
                                   &error));
    const QJsonObject items =
        QJsonDocument::fromJson(layout.profileJson()).object().value("items").toObject();
    // QJsonObject gives its keys sorted, so this list is alphabetical and says nothing about the
    // order in the profile.
    EXPECT_EQ(items.keys(), QStringList({"ALD1", "P2"})); // SV's write register is built in
    EXPECT_EQ(items.value("ALD1").toObject(),
              QJsonDocument::fromJson(R"({"write": 38, "read": 38, "scale": "none"})").object());
    tc::RegisterLayout back;
    ASSERT_TRUE(back.loadProfile(layout.profileJson(), &error)) << error.toStdString();
    EXPECT_EQ(back.profileName(), "two fixes");
    for (const tc::LayoutItem &l : layout.items()) {
        const tc::LayoutItem *b = back.find(l.name());
        EXPECT_TRUE(b->readRegister == l.readRegister && b->writeRegister == l.writeRegister &&
                    b->scale == l.scale)
            << l.name().toStdString();
    }
    // Here the bytes themselves are compared: writing the reloaded layout gives exactly the same
    // file as the first time.
    EXPECT_EQ(back.profileJson(), layout.profileJson());
}
