/*
 * Checks the register table that the reader and the restore work from, first alone and then
 * through a simulated controller. The built-in layout has to give the expected positions and name
 * the items a restore must leave out. Profiles given as JSON then override single fields of it,
 * and a rejected profile has to leave the layout as it was. The last test carries one override
 * through the whole path: load the profile, read all parameters, change one value, restore, and
 * look at the register number in the frame sent.
 */
#include "params/parameter_reader.h"
#include "params/parameter_restore.h"
#include "params/register_layout.h"
#include "params_rig.h"

#include <gtest/gtest.h>

TEST(RegisterLayout, DefaultFollowsTheTableAndListsSharedWriteRegisters) {
    const tc::RegisterLayout layout;
    EXPECT_TRUE(layout.isDefault());
    EXPECT_EQ(layout.find("ALD1")->writeRegister, 37);
    EXPECT_EQ(layout.find("ALD1")->readRegister, 38);
    EXPECT_EQ(layout.find("DP")->readRegister, 54);
    EXPECT_TRUE(layout.find("DP")->lowByte);
    const QStringList shared = layout.sharedWriteRegisters();
    // An entry names the items that meet on one register, then its number. P2 and S1 meet at 14;
    // ALD1 meets O8 at 37 because it writes where O8 is read.
    EXPECT_TRUE(shared.contains("P2, S1：14"));
    EXPECT_TRUE(shared.contains("DP, S5：26"));
    EXPECT_TRUE(shared.contains("ALD1, O8：37"));

    struct Case {
        const char *name;
        const char *refusal; // part of the reason, "" for restorable
    };
    const Case cases[] = {
        {"AL1",     ""                  },
        {"S1",      ""                  },
        {"P2",      "无读取位置"   },
        {"DP",      "S5 的读取位置"},
        {"ALD1",    "O8 的读取位置"},
        {"PV",      "不恢复"         },
        {"PROGRAM", "不恢复"         },
        {"OUTL",    "不恢复"         },
    };
    for (const Case &c : cases) {
        const QString why = layout.restoreRefusal(*layout.find(c.name));
        // An empty refusal means the item can be restored, so the reason must be empty too.
        // Otherwise only a fragment is compared, which leaves the rest of the wording free to
        // change.
        if (*c.refusal == '\0')
            EXPECT_TRUE(why.isEmpty()) << c.name << ": " << why.toStdString();
        else
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.refusal)))
                << c.name << ": " << why.toStdString();
    }
}

TEST(RegisterLayout, ABadProfileIsRefusedWithItsReasonAndChangesNothing) {
    struct Case {
        const char *json;
        const char *message;
    };
    // Register numbers must be whole and in range: 70000 is above the 16-bit limit of 65535, and
    // 3.5 is refused with the same kind of message.
    const Case cases[] = {
        {"{not json",                                                                 "不是有效的 JSON"},
        {R"({"format": 2, "name": "x", "items": {}})",                                "格式版本"        },
        {R"({"format": 1, "items": {}})",                                             "缺少名称"        },
        {R"({"format": 1, "name": "x"})",                                             "缺少项目表"     },
        {R"({"format": 1, "name": "x", "items": {"NOPE": {"write": 1}}})",            "未知项目：NOPE" },
        {R"({"format": 1, "name": "x", "items": {"AL1": {"write": 70000}}})",         "写寄存器超出"  },
        {R"({"format": 1, "name": "x", "items": {"AL1": {"read": 3.5}}})",            "读寄存器超出"  },
        {R"({"format": 1, "name": "x", "items": {"AL1": {"scale": "7"}}})",           "比例无效"        },
        {R"({"format": 1, "name": "x", "items": {"AL1": {"wirte": 4}}})",             "未知字段：wirte"},
        {R"({"format": 1, "name": "x", "items": {"AL1": 4}})",                        "不是对象"        },
 // A good item before a bad one does not slip through.
        {R"({"format": 1, "name": "x", "items": {"ALD1": {"write": 38}, "ZZ": {}}})", "未知项目"        },
    };
    for (const Case &c : cases) {
        // A new layout for each case keeps one profile's effects from reaching the next.
        tc::RegisterLayout layout;
        QString error;
        EXPECT_FALSE(layout.loadProfile(c.json, &error)) << c.json;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message)))
            << c.json << " -> " << error.toStdString();
        EXPECT_TRUE(layout.isDefault());
        // Looks at values as well as the default flag: the last case sets this register to 38
        // before its unknown item, so a partly applied profile would show here.
        EXPECT_EQ(layout.find("ALD1")->writeRegister, 37);
        EXPECT_EQ(layout.find("AL1")->scale, tc::Scale::DecimalPoint);
    }
}

// A profile that moves ALD1's write register to its read position makes it restorable, and
// the restore writes there.
TEST(RegisterLayout, AProfileMovesAWriteRegisterOnTheWire) {
    tc::RegisterLayout layout;
    QString error;
    ASSERT_TRUE(layout.loadProfile(
        R"({"format": 1, "name": "alarm fix", "items": {"ALD1": {"write": 38}}})", &error))
        << error.toStdString();
    EXPECT_EQ(layout.profileName(), "alarm fix");
    // Register 37 is O8's read position, which is why the built-in layout refuses ALD1. At 38 it
    // writes where it is itself read.
    EXPECT_TRUE(layout.restoreRefusal(*layout.find("ALD1")).isEmpty());

    ParamsRig rig;
    tc::ParameterReader reader(rig.line(), layout);
    bool read = false;
    // Takes over the reader's ok flag, so a failed read leaves this false and the wait below times
    // out.
    QObject::connect(&reader, &tc::ParameterReader::finished,
                     [&](bool ok, const QString &) { read = ok; });
    reader.start();
    ASSERT_TRUE(ParamsRig::waitFor([&] { return read; }, 10000));
    tc::ParameterSet file = reader.set();
    EXPECT_EQ(file.profile, "alarm fix");
    // Raising this one raw word by 1 makes ALD1 the only difference, hence exactly one write and
    // one result below. The cast keeps it a 16-bit word, with 65535 wrapping to 0.
    for (tc::ParameterEntry &e : file.entries)
        if (e.name == "ALD1")
            e.raw = static_cast<uint16_t>(e.raw + 1);

    tc::ParameterRestore restore(rig.line(), layout, nullptr);
    bool ended = false;
    QObject::connect(&restore, &tc::ParameterRestore::finished, [&] { ended = true; });
    // Emptied after the read and before the start, so the frames counted below belong to the
    // restore.
    rig.sim().clearWireLog();
    restore.start(file, {});
    ASSERT_TRUE(ParamsRig::waitFor([&] { return ended; }, 10000));
    const auto writes = rig.framesReceived(true);
    ASSERT_EQ(writes.size(), 1u);
    // Bytes 2 and 3 hold the register, high byte first: 0x00 and 0x26 give 38.
    EXPECT_EQ(writes[0][2] << 8 | writes[0][3], 38);
    ASSERT_EQ(restore.results().size(), 1u);
    EXPECT_TRUE(restore.results()[0].ok) << restore.results()[0].text.toStdString();
}
