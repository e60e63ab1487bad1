#include "params/parameter_reader.h"
#include "params/parameter_restore.h"
#include "params_rig.h"
#include "record/event_log.h"
#include "sim/registers.h"

#include <QDate>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

namespace {

tc::ParameterSet ReadAll(ParamsRig &rig, const tc::RegisterLayout &layout) {
    tc::ParameterReader reader(rig.line(), layout);
    bool ended = false;
    QObject::connect(&reader, &tc::ParameterReader::finished,
                     [&](bool, const QString &) { ended = true; });
    reader.start();
    EXPECT_TRUE(ParamsRig::waitFor([&] { return ended; }, 10000));
    return reader.set();
}

void Change(tc::ParameterSet &set, const QString &name, int delta) {
    for (tc::ParameterEntry &e : set.entries)
        if (e.name == name)
            e.raw = static_cast<uint16_t>(e.raw + delta);
}

struct RestoreRun {
    tc::ParameterRestore::Ending ending{};
    QString text;
    bool ended = false;
};

RestoreRun Restore(tc::ParameterRestore &restore, const tc::ParameterSet &file,
                   tc::ParameterRestore::Options options = {}, int waitMs = 20000) {
    RestoreRun run;
    QObject::connect(&restore, &tc::ParameterRestore::finished, &restore,
                     [&](tc::ParameterRestore::Ending e, const QString &t) {
                         run.ending = e;
                         run.text = t;
                         run.ended = true;
                     });
    if (options.fileName.isEmpty())
        options.fileName = QStringLiteral("a.json");
    restore.start(file, options);
    EXPECT_TRUE(ParamsRig::waitFor([&] { return run.ended; }, waitMs));
    QObject::disconnect(&restore, &tc::ParameterRestore::finished, &restore, nullptr);
    return run;
}

// Register written and value of each write on the wire, in order.
std::vector<std::pair<int, int>> Writes(const ParamsRig &rig) {
    std::vector<std::pair<int, int>> out;
    for (const auto &f : rig.framesReceived(true))
        out.push_back({f[2] << 8 | f[3], f[4] << 8 | f[5]});
    return out;
}

// The ten items changed, in the order a restore writes them: configuration, values, program.
const char *const kTen[] = {"PVOF", "L.PVR", "AL1", "AL2", "AL3", "P1", "I1", "D1", "S1", "T1"};

} // namespace

TEST(Restore, WritesExactlyTheDifferencesInOrderEachReadBackAndThenNothing) {
    ParamsRig rig;
    const tc::RegisterLayout layout;
    tc::EventLog log;
    log.setFolder(rig.folder());
    tc::ParameterSet file = ReadAll(rig, layout);
    for (const char *name : {"S1", "AL1", "PVOF", "I1", "T1", "L.PVR", "AL3", "D1", "P1", "AL2"})
        Change(file, name, 3);
    Change(file, "ALD1", 1); // writes 37, O8's read position: shown, never written

    tc::ParameterRestore restore(rig.line(), layout, &log);
    rig.sim().clearWireLog();
    const RestoreRun run = Restore(restore, file);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.ending, tc::ParameterRestore::Ending::Done) << run.text.toStdString();

    const auto writes = Writes(rig);
    ASSERT_EQ(writes.size(), std::size(kTen));
    for (size_t i = 0; i < writes.size(); ++i) {
        const tc::LayoutItem *l = layout.find(kTen[i]);
        EXPECT_EQ(writes[i].first, l->writeRegister) << kTen[i];
        EXPECT_EQ(writes[i].second, file.find(kTen[i])->raw) << kTen[i];
        EXPECT_EQ(rig.simRegister(l->readRegister), file.find(kTen[i])->raw) << kTen[i];
    }
    // Each write is followed by a read of its one register.
    const auto frames = rig.framesReceived(false);
    int readBacks = 0;
    for (size_t i = 0; i + 1 < frames.size(); ++i)
        if (frames[i][1] == 0x06) {
            EXPECT_EQ(frames[i + 1][1], 0x03);
            EXPECT_EQ(frames[i + 1][2] << 8 | frames[i + 1][3], frames[i][2] << 8 | frames[i][3]);
            EXPECT_EQ(frames[i + 1][5], 1);
            ++readBacks;
        }
    EXPECT_EQ(readBacks, 10);
    int refused = 0;
    for (const auto &r : restore.results())
        if (r.name == "ALD1") {
            ++refused;
            EXPECT_FALSE(r.ok);
            EXPECT_TRUE(r.text.contains("O8")) << r.text.toStdString();
        } else {
            EXPECT_TRUE(r.ok) << r.name.toStdString() << r.text.toStdString();
        }
    EXPECT_EQ(refused, 1);
    // The final comparison still shows ALD1 as different, and besides it only what is never
    // restored (PV moves with PVOF).
    bool ald1 = false;
    for (const auto &row : restore.finalCompare())
        if (row.state == tc::CompareState::Differs) {
            ald1 = ald1 || row.name == "ALD1";
            EXPECT_TRUE(row.name == "ALD1" ||
                        layout.find(row.name)->item->group == tc::RestoreGroup::Never)
                << row.name.toStdString();
        }
    EXPECT_TRUE(ald1);

    // Each write is an event of the restore, with the file's name; start and end too.
    const auto events = log.readDay(QDate::currentDate());
    int writeEvents = 0;
    for (const auto &e : events)
        writeEvents += e.text.startsWith("恢复（文件 a.json）：写入") ? 1 : 0;
    EXPECT_EQ(writeEvents, 10);
    ASSERT_GE(events.size(), 12u);
    EXPECT_TRUE(events.front().text.startsWith("恢复开始（文件 a.json"));
    EXPECT_TRUE(events.back().text.startsWith("恢复结束（文件 a.json）"));

    rig.sim().clearWireLog();
    const RestoreRun second = Restore(restore, file);
    EXPECT_EQ(second.ending, tc::ParameterRestore::Ending::Done);
    EXPECT_TRUE(Writes(rig).empty());
}

// A file saved at another decimal point than the controller's now: an item scaled by it is
// converted to the controller's decimal point when that is exact, and refused with the reason
// when it is not; nothing goes out as the raw word of another decimal point (SV 100 saved at
// 0 is "100"; written as 100 at 1 it would be 10.0). Items not scaled by it are written as
// they are.
TEST(Restore, ItemsScaledByTheDecimalPointAreConvertedOrRefused) {
    struct Row {
        const char *name;
        int controllerDp;
        int fileDp;
        int fileSv;                 // SV's word in the file
        std::optional<int> written; // SV's word on the wire, none: refused
    } rows[] = {
        {"123 at 0 is 1230 at 1",             1, 0, 123,  1230        },
        {"25.0 at 1 is 25 at 0",              0, 1, 250,  25          },
        {"25.5 at 1 has no whole value at 0", 0, 1, 255,  std::nullopt},
        {"4000 at 0 does not fit at 1",       1, 0, 4000, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ParamsRig rig;
        rig.sim().setRegister(sim::reg::kDecimalPoint, static_cast<uint16_t>(row.controllerDp));
        const tc::RegisterLayout layout;
        tc::ParameterSet file = ReadAll(rig, layout);
        ASSERT_EQ(file.decimalPoint, row.controllerDp);
        file.decimalPoint = row.fileDp;
        for (tc::ParameterEntry &e : file.entries)
            if (e.name == "SV")
                e.raw = static_cast<uint16_t>(row.fileSv);
        Change(file, "P1", 2);
        tc::ParameterRestore restore(rig.line(), layout, nullptr);
        rig.sim().clearWireLog();
        ASSERT_TRUE(Restore(restore, file).ended);
        // The file says every item at its own decimal point: the other items scaled by it are
        // converted too (and differ now); SV and P1 are the ones this looks at.
        const tc::LayoutItem *sv = layout.find("SV");
        const tc::LayoutItem *p1 = layout.find("P1");
        std::vector<int> svWrites;
        int p1Writes = 0;
        for (const auto &[reg, value] : Writes(rig)) {
            if (reg == sv->writeRegister)
                svWrites.push_back(value);
            if (reg == p1->writeRegister && value == file.find("P1")->raw)
                ++p1Writes;
        }
        EXPECT_EQ(svWrites, row.written ? std::vector<int>{*row.written} : std::vector<int>{});
        EXPECT_EQ(p1Writes, 1);
        for (const auto &r : restore.results()) {
            if (r.name != "SV")
                continue;
            EXPECT_EQ(r.ok, row.written.has_value()) << r.text.toStdString();
            if (!row.written) {
                EXPECT_TRUE(r.text.contains("小数点")) << r.text.toStdString();
            }
        }
    }
}

// A clamped value is reported, a busy controller asked again after a back-off and given up
// after three retries; the restore goes on with the next item either way.
TEST(Restore, ReportsClampedValuesAndBacksOffFromABusyController) {
    ParamsRig rig;
    const tc::RegisterLayout layout;
    tc::ParameterSet file = ReadAll(rig, layout);
    Change(file, "AL1", 500);
    Change(file, "P1", 2);
    Change(file, "I1", 2);
    sim::FaultSettings faults;
    faults.clampRegister = 4; // AL1
    faults.clampMax = static_cast<int16_t>(rig.simRegister(4)) + 100;
    rig.sim().setFaults(faults);

    tc::ParameterRestore restore(rig.line(), layout, nullptr);
    std::function<void(const tc::ParameterRestore::ItemResult &)> onItem =
        [&](const tc::ParameterRestore::ItemResult &r) {
            if (r.name == "AL1") { // the next five writes find the controller busy
                sim::FaultSettings f = rig.sim().faults();
                f.busyWrites = 5;
                rig.sim().setFaults(f);
            }
        };
    QObject::connect(&restore, &tc::ParameterRestore::itemDone, &restore, onItem);
    rig.sim().clearWireLog();
    const RestoreRun run = Restore(restore, file);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.ending, tc::ParameterRestore::Ending::Done);

    ASSERT_EQ(restore.results().size(), 3u);
    EXPECT_FALSE(restore.results()[0].ok);
    EXPECT_TRUE(restore.results()[0].text.contains("控制器显示"));
    EXPECT_FALSE(restore.results()[1].ok); // P1: busy four times, then given up
    EXPECT_TRUE(restore.results()[1].text.contains("异常 06"));
    EXPECT_TRUE(restore.results()[2].ok); // I1: busy once, then written
    const auto writes = Writes(rig);
    ASSERT_EQ(writes.size(), 1u + 4u + 2u);
    EXPECT_EQ(writes[1].first, 8);
    EXPECT_EQ(writes[4].first, 8);
    EXPECT_EQ(writes[5].first, 9);
    EXPECT_EQ(rig.simRegister(8), static_cast<uint16_t>(file.find("P1")->raw - 2));
}

TEST(Restore, CancelledMidwayStopsAfterTheRequestOnTheLineAndLeavesTheLineWorking) {
    ParamsRig rig;
    const tc::RegisterLayout layout;
    tc::EventLog log;
    log.setFolder(rig.folder());
    tc::ParameterSet file = ReadAll(rig, layout);
    for (const char *name : kTen)
        Change(file, name, 1);
    tc::ParameterRestore restore(rig.line(), layout, &log);
    int items = 0;
    QObject::connect(&restore, &tc::ParameterRestore::itemDone, &restore,
                     [&](const tc::ParameterRestore::ItemResult &) {
                         if (++items == 3)
                             restore.cancel();
                     });
    rig.sim().clearWireLog();
    const RestoreRun run = Restore(restore, file);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.ending, tc::ParameterRestore::Ending::Cancelled);
    EXPECT_EQ(Writes(rig).size(), 3u);
    EXPECT_EQ(run.text, "已取消：已写入 3 / 10 项");
    EXPECT_EQ(log.readDay(QDate::currentDate()).back().text,
              "恢复结束（文件 a.json）：已取消：已写入 3 / 10 项");

    tc::LineRequest read;
    read.first = 0;
    read.count = 20;
    bool answered = false;
    rig.line().submit(read, [&](const tc::LineOutcome &o) {
        answered = o.result == tc::RequestResult::Answered;
    });
    EXPECT_TRUE(ParamsRig::waitFor([&] { return answered; }, 3000));
}

TEST(Restore, RefusedWhileAutoTuneRunsAndAskedWhileTheProgramRuns) {
    ParamsRig rig;
    const tc::RegisterLayout layout;
    tc::ParameterSet file = ReadAll(rig, layout);
    Change(file, "P1", 1);
    tc::ParameterRestore restore(rig.line(), layout, nullptr);
    struct Case {
        uint16_t lamps;
        tc::ParameterRestore::Ending ending;
    };
    for (const Case c : {
             Case{tc::kAutoTuneLamp, tc::ParameterRestore::Ending::Refused          },
             Case{tc::kProgramLamp,  tc::ParameterRestore::Ending::NeedsConfirmation}
    }) {
        rig.sim().withModel([&](sim::ControllerModel &m) {
            m.setForcedStatusBits(c.lamps);
            m.set(1, m.value(1)); // the status word is made afresh
        });
        rig.sim().clearWireLog();
        EXPECT_EQ(Restore(restore, file).ending, c.ending);
        EXPECT_TRUE(Writes(rig).empty());
    }
    rig.sim().clearWireLog();
    tc::ParameterRestore::Options agreed;
    agreed.allowRunningProgram = true;
    EXPECT_EQ(Restore(restore, file, agreed).ending, tc::ParameterRestore::Ending::Done);
    EXPECT_EQ(Writes(rig).size(), 1u);
}
