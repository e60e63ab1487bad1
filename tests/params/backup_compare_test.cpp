/*
 * Reads the full parameter set from a simulated controller and checks it against the simulator's
 * own registers, then compares a changed copy with a second read. Both tests obtain their sets
 * through one helper that waits for the asynchronous reader to finish. The first also sends a set
 * through JSON and back, and the second checks the state given to each kind of difference, the row
 * order and the CSV form.
 */
#include "params/compare.h"
#include "params/parameter_reader.h"
#include "params_rig.h"

#include <gtest/gtest.h>

namespace {

// Runs one complete read and returns the set. The signal is connected before start(), so a read
// that finishes early is not missed, and waitFor then waits until the lambda has set ended.
tc::ParameterSet ReadAll(ParamsRig &rig, const tc::RegisterLayout &layout) {
    tc::ParameterReader reader(rig.line(), layout);
    bool ended = false, ok = false;
    QString error;
    QObject::connect(&reader, &tc::ParameterReader::finished, [&](bool o, const QString &e) {
        ended = true;
        ok = o;
        error = e;
    });
    reader.start();
    EXPECT_TRUE(ParamsRig::waitFor([&] { return ended; }, 10000));
    // Checked apart from the wait: a read can end in time and still report failure, in which case
    // its error text is printed.
    EXPECT_TRUE(ok) << error.toStdString();
    return reader.set();
}

} // namespace

TEST(Backup, HoldsEveryReadableItemWithTheControllersWordsInAFewReads) {
    ParamsRig rig;
    rig.sim().withModel([](sim::ControllerModel &m) {
        // Stored as the 16-bit two's complement word 0xFFDD. With one decimal it must come back as
        // "-3.5", which covers both sign and scaling.
        m.set(4, static_cast<uint16_t>(-35)); // AL1, negative
        // The high byte is filled on purpose: without masking, the decimal point would read 257
        // instead of 1.
        m.set(54, 0x0101);                    // decimal point 1 in the low byte
    });
    const tc::RegisterLayout layout;
    // Drops earlier traffic, so the frame count below covers this one read only.
    rig.sim().clearWireLog();
    const tc::ParameterSet set = ReadAll(rig, layout);

    EXPECT_EQ(rig.framesReceived(false).size(), 3u); // the three blocks
    EXPECT_EQ(set.decimalPoint, 1);
    EXPECT_EQ(set.station, 1);
    // Unreadable items get an entry as well, so the set matches the layout in size.
    ASSERT_EQ(set.entries.size(), layout.items().size());
    int readable = 0;
    for (const tc::ParameterEntry &e : set.entries) {
        const tc::LayoutItem *l = layout.find(e.name);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(e.readable, l->readable()) << e.name.toStdString();
        if (!e.readable)
            continue;
        ++readable;
        uint16_t word = rig.simRegister(e.readRegister);
        // Items held in the low byte are compared without the high one, so 0x0101 counts as 1.
        if (l->lowByte)
            word &= 0xFF;
        EXPECT_EQ(e.raw, word) << e.name.toStdString();
    }
    // The loop takes readability from the layout itself and would accept an item that turned
    // unreadable there; the fixed count catches that.
    EXPECT_EQ(readable, 51);
    EXPECT_EQ(set.find("AL1")->text, "-3.5");
    EXPECT_FALSE(set.find("P2")->readable);

    // A second backup equals the first, and the file gives back what was written.
    const tc::ParameterSet again = ReadAll(rig, layout);
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(again.entries.size(), set.entries.size());
    for (size_t i = 0; i < set.entries.size(); ++i) {
        EXPECT_EQ(again.entries[i].name, set.entries[i].name);
        EXPECT_EQ(again.entries[i].raw, set.entries[i].raw) << set.entries[i].name.toStdString();
        EXPECT_EQ(again.entries[i].text, set.entries[i].text);
    }
    tc::ParameterSet parsed;
    QString error;
    ASSERT_TRUE(tc::ParseParameterSet(tc::ParameterSetJson(set), parsed, &error));
    // Comparing the two JSON texts covers all that the file stores, without naming each field.
    EXPECT_EQ(tc::ParameterSetJson(parsed), tc::ParameterSetJson(set));
}

TEST(Compare, NamesEachStateAgainstAFreshRead) {
    ParamsRig rig;
    const tc::RegisterLayout layout;
    // Serves as the saved file. The changes below touch only this copy, so the later read still
    // gives the controller's unchanged values. Only raw is altered and text is left alone, so AL2
    // is found to differ by its word.
    tc::ParameterSet file = ReadAll(rig, layout);
    // The file differs from the controller in one parameter and two measurements, lacks one
    // item and has one of its own.
    for (tc::ParameterEntry &e : file.entries)
        if (e.name == "AL2" || e.name == "CURR" || e.name == "PV")
            e.raw = static_cast<uint16_t>(e.raw + 7);
    file.entries.erase(std::remove_if(file.entries.begin(), file.entries.end(),
                                      [](const tc::ParameterEntry &e) { return e.name == "ALT1"; }),
                       file.entries.end());
    file.entries.push_back({"4", "X.OLD", true, 60, 60, 5, "5"});

    // The order of arguments decides the one-sided states: the file comes first, so X.OLD is
    // OnlyInFile and the removed ALT1 is OnlyInController.
    const std::vector<tc::CompareRow> rows = tc::CompareSets(file, ReadAll(rig, layout));
    struct Case {
        const char *name;
        tc::CompareState state;
    };
    const Case cases[] = {
        {"AL2",   tc::CompareState::Differs         },
        {"X.OLD", tc::CompareState::OnlyInFile      },
        {"ALT1",  tc::CompareState::OnlyInController},
        {"P1",    tc::CompareState::Same            },
        {"P2",    tc::CompareState::NotReadable     },
        {"CURR",  tc::CompareState::Measurement     },
        {"PV",    tc::CompareState::Measurement     },
        {"OUTL",  tc::CompareState::Measurement     },
    };
    // Rows are looked up by name here, since their order is checked separately below.
    for (const Case &c : cases) {
        auto it = std::find_if(rows.begin(), rows.end(),
                               [&](const tc::CompareRow &r) { return r.name == c.name; });
        ASSERT_NE(it, rows.end()) << c.name;
        EXPECT_EQ(it->state, c.state) << c.name;
    }
    // Differences first, measurements last: never a difference.
    EXPECT_EQ(rows[0].name, "AL2");
    EXPECT_EQ(rows[1].name, "X.OLD");
    EXPECT_EQ(rows[2].name, "ALT1");
    // Exactly three rows differ, so the first equal one must follow at index 3.
    EXPECT_EQ(rows[3].state, tc::CompareState::Same);
    // The last seven rows must be measurements. CURR and PV were raised by 7 in the file and still
    // belong here, not among the differences.
    for (size_t i = rows.size() - 7; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].state, tc::CompareState::Measurement) << rows[i].name.toStdString();
    const QByteArray csv = tc::CompareCsv(rows);
    // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding.
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    // One line per row plus the heading, with a line break after the last line too.
    EXPECT_EQ(csv.count('\n'), static_cast<int>(rows.size()) + 1);
    EXPECT_TRUE(csv.contains(QStringLiteral("1,AL2,").toUtf8()));
}
