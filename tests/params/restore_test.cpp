#include "params/compare.h"
#include "params/parameter_reader.h"
#include "params/parameter_restore.h"
#include "params_rig.h"
#include "record/event_log.h"
#include "sim/registers.h"
#include "users/process_gate.h"

#include <QDate>
#include <algorithm>
#include <functional>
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

// A changed value, as a file without texts has it (the raw words alone).
void Change(tc::ParameterSet &set, const QString &name, int delta) {
    for (tc::ParameterEntry &e : set.entries)
        if (e.name == name) {
            e.raw = static_cast<uint16_t>(e.raw + delta);
            e.text.clear();
        }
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
    // ALD1 differs and is not written: the restore is not complete, and says why.
    EXPECT_EQ(run.ending, tc::ParameterRestore::Ending::Incomplete) << run.text.toStdString();
    EXPECT_EQ(run.text, "未完成：已写入并回读一致 10，写入后不同 0，被拒绝 1，无应答 0，未尝试 0"
                        "（共 11 项）；被拒绝：ALD1");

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
    // The final comparison still shows ALD1 as different, with why, and nothing else: PV moves
    // with PVOF but is a measurement.
    int differing = 0;
    for (const auto &row : restore.finalCompare()) {
        if (row.state == tc::CompareState::Differs) {
            ++differing;
            EXPECT_EQ(row.name, "ALD1");
            EXPECT_TRUE(row.outcome.startsWith("被拒绝：")) << row.outcome.toStdString();
        }
        if (row.name == "PV") {
            EXPECT_EQ(row.state, tc::CompareState::Measurement);
        }
    }
    EXPECT_EQ(differing, 1);
    const QString csv = QString::fromUtf8(tc::CompareCsv(restore.finalCompare(), run.text));
    EXPECT_TRUE(csv.contains("ALD1,") && csv.contains(",不同,被拒绝："));
    EXPECT_TRUE(csv.endsWith("恢复结果," + run.text + "\n")) << csv.toStdString();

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
    EXPECT_EQ(second.text, "未完成：已写入并回读一致 0，写入后不同 0，被拒绝 1，无应答 0，未尝试 0"
                           "（共 1 项）；被拒绝：ALD1");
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
        // The plan said so before: the decimal points differ, and SV is written converted, or
        // held back with the reason.
        const tc::RestorePlan &plan = restore.plan();
        ASSERT_FALSE(plan.mismatches.isEmpty());
        EXPECT_TRUE(
            plan.mismatches.front().startsWith(QStringLiteral("文件的小数点为 %1，控制器的为 %2")
                                                   .arg(row.fileDp)
                                                   .arg(row.controllerDp)));
        // After the restore, SV equals the file's value when it was converted: "123" is 123.0.
        for (const tc::CompareRow &r : restore.finalCompare())
            if (r.name == "SV") {
                EXPECT_EQ(r.state,
                          row.written ? tc::CompareState::Same : tc::CompareState::Differs);
            }
        const tc::PlannedWrite *svWrite = plan.findWrite("SV");
        EXPECT_EQ(svWrite != nullptr, row.written.has_value());
        if (svWrite) {
            EXPECT_EQ(svWrite->written,
                      tc::ValueText(*sv, static_cast<uint16_t>(*row.written), row.controllerDp));
        }
    }
}

// A clamped value is reported as differing after the write; a busy controller is said at once,
// asked again after the line master's back-offs, then read to see whether the write took, and
// written again when it did not.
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
    QStringList waits;
    QObject::connect(&restore, &tc::ParameterRestore::waiting, &restore,
                     [&](const QString &t) { waits << t; });
    const RestoreRun run = Restore(restore, file);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.ending, tc::ParameterRestore::Ending::Incomplete);
    EXPECT_EQ(run.text, "未完成：已写入并回读一致 2，写入后不同 1，被拒绝 0，无应答 0，未尝试 0"
                        "（共 3 项）；写入后不同：AL1");

    ASSERT_EQ(restore.results().size(), 3u);
    EXPECT_EQ(restore.results()[0].outcome, tc::ItemOutcome::DiffersAfterWrite);
    EXPECT_TRUE(restore.results()[0].text.contains("控制器显示"));
    // P1: busy four times, the line master's retries; a read shows it did not take, and the
    // fifth write goes through.
    EXPECT_EQ(restore.results()[1].outcome, tc::ItemOutcome::Written);
    EXPECT_EQ(restore.results()[2].outcome, tc::ItemOutcome::Written);
    // Said at the first busy answer, and again when the write after the read is busy too.
    EXPECT_EQ(waits, QStringList(2, "控制器忙（异常 06），等待中…"));
    const auto writes = Writes(rig);
    ASSERT_EQ(writes.size(), 1u + 6u + 1u);
    for (size_t i = 1; i <= 6; ++i)
        EXPECT_EQ(writes[i].first, 8);
    EXPECT_EQ(writes[7].first, 9);
    EXPECT_EQ(rig.simRegister(8), file.find("P1")->raw);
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
    const QString said = "未完成（已取消）：已写入并回读一致 3，写入后不同 0，被拒绝 0，无应答 0，"
                         "未尝试 7（共 10 项）；未尝试：AL2、AL3、P1、I1、D1、S1、T1";
    EXPECT_EQ(run.text, said);
    EXPECT_EQ(log.readDay(QDate::currentDate()).back().text, "恢复结束（文件 a.json）：" + said);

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
    const RestoreRun run = Restore(restore, file, agreed);
    EXPECT_EQ(run.ending, tc::ParameterRestore::Ending::Done);
    EXPECT_EQ(run.text, "完成：1 项已写入并回读一致");
    EXPECT_EQ(Writes(rig).size(), 1u);
}

// With users on a restore asks for the engineer's password again and a meaning: a wrong
// password writes nothing; the right one writes, and the restore's start line carries the
// signature (name, time, meaning).
TEST(Restore, ASignatureRefusedWithAWrongPasswordWritesNothing) {
    ParamsRig rig;
    const tc::RegisterLayout layout;
    tc::EventLog log;
    log.setFolder(rig.folder());
    tc::UserSession session(rig.folder() + "/users.json", tc::HashLimits::Minimum());
    session.load();
    ASSERT_TRUE(session.turnOn("admin", "adm-pass", 0, nullptr));
    ASSERT_TRUE(session.addUser("eng", "eng-pass", tc::Role::Engineer, nullptr));
    ASSERT_EQ(session.login("eng", "eng-pass", 0), tc::UserSession::LoginResult::Ok);
    session.setLogger([&](const QString &text, bool) {
        log.append(tc::EventKind::Refused, QDateTime::currentMSecsSinceEpoch(), text);
    });
    log.setActor([&] { return session.actorName(); });
    tc::SignatureInput given{"wrong", tc::SignatureMeaning::Execute};
    tc::ParameterRestore restore(rig.line(), layout, &log);
    restore.setGate(tc::SigningGate(
        session, [&](const QString &) { return std::optional<tc::SignatureInput>(given); },
        [] { return int64_t{0}; }, [] { return QDateTime::currentMSecsSinceEpoch(); }));
    tc::ParameterSet file = ReadAll(rig, layout);
    Change(file, "P1", 1);

    rig.sim().clearWireLog();
    const RestoreRun refused = Restore(restore, file);
    EXPECT_EQ(refused.ending, tc::ParameterRestore::Ending::Refused);
    EXPECT_EQ(refused.text, "未写入：签名被拒绝：密码错误");
    EXPECT_TRUE(Writes(rig).empty());
    auto events = log.readDay(QDate::currentDate());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].text, "参数恢复（文件 a.json） 未执行：签名被拒绝：密码错误");
    EXPECT_EQ(events[0].who, "eng");

    given = {"eng-pass", tc::SignatureMeaning::Review};
    const RestoreRun signedRun = Restore(restore, file);
    EXPECT_EQ(signedRun.ending, tc::ParameterRestore::Ending::Done) << signedRun.text.toStdString();
    EXPECT_EQ(Writes(rig).size(), 1u);
    events = log.readDay(QDate::currentDate());
    const auto start = std::find_if(events.begin(), events.end(), [](const tc::LoggedEvent &e) {
        return e.text.startsWith("恢复开始（文件 a.json");
    });
    ASSERT_NE(start, events.end());
    EXPECT_EQ(start->who, "eng");
    EXPECT_TRUE(start->text.contains("；签名：eng，")) << start->text.toStdString();
    EXPECT_TRUE(start->text.endsWith("，审核")) << start->text.toStdString();
}

// What a restore says and does against controllers that differ from the file or misbehave:
// the plan before any write, the writes on the wire, the summary and the event log.
TEST(Restore, SaysBeforeWhatItWillDoAndAfterWhatBecameOfEachItem) {
    struct Row {
        const char *name;
        std::function<void(tc::ParameterSet &)> file;                   // changes to the file
        std::function<void(ParamsRig &, tc::ParameterRestore &)> setup; // the controller's faults
        const char *mismatch;              // in the plan's mismatches, or none
        const char *measured;              // in the plan's measurements, or none
        std::vector<const char *> written; // items written on the wire, in order
        const char *summary;
        const char *waited; // what the restore said while it waited, or none
    };
    const auto liveValues = [](tc::ParameterSet &f) {
        for (const char *m : {"PV", "StatusWord", "OUTL", "CURR", "AT", "RunGroup", "RunSegment"})
            for (tc::ParameterEntry &e : f.entries)
                if (e.name == m) {
                    e.raw = static_cast<uint16_t>(e.raw + 7);
                    e.text = "999";
                }
    };
    const auto twoItems = [](tc::ParameterSet &f) {
        Change(f, "P1", 2);
        Change(f, "I1", 2);
    };
    const auto silentAfterFirstWrite = [](ParamsRig &rig, tc::ParameterRestore &restore) {
        QObject::connect(&restore, &tc::ParameterRestore::itemDone, &restore, [&rig] {
            sim::FaultSettings f;
            f.silent = true;
            rig.sim().setFaults(f);
        });
    };
    const auto silentForAWhile = [](ParamsRig &rig, tc::ParameterRestore &restore) {
        sim::FaultSettings f;
        f.noWriteEcho = true; // the first write is stored but its echo lost
        rig.sim().setFaults(f);
        QObject::connect(&restore, &tc::ParameterRestore::waiting, &restore,
                         [&rig] { rig.sim().setFaults({}); });
    };
    const auto silentFromTheStart = [](ParamsRig &rig, tc::ParameterRestore &) {
        sim::FaultSettings f;
        f.silent = true;
        rig.sim().setFaults(f);
    };
    const auto busyOnEveryWrite = [](ParamsRig &rig, tc::ParameterRestore &) {
        sim::FaultSettings f;
        f.busyWrites = 1000;
        rig.sim().setFaults(f);
    };
    const auto otherStation = [&](tc::ParameterSet &f) {
        twoItems(f);
        f.station = 5;
    };
    const auto otherProfile = [&](tc::ParameterSet &f) {
        twoItems(f);
        f.profile = "B型";
    };
    // A file edited by hand: P1's text no longer says what its raw word does.
    const auto textDisagrees = [&](tc::ParameterSet &f) {
        twoItems(f);
        for (tc::ParameterEntry &e : f.entries)
            if (e.name == "P1")
                e.text = "12345.6";
    };
    const char *const silence = "控制器无应答，等待中…";
    const Row rows[] = {
        {"a text that disagrees with its raw word: the raw word is shown and written, and named",
         textDisagrees, nullptr,
         "P1：文件中的文字“12345.6”与原始值",              nullptr,
         {"P1", "I1"},
         "完成：2 项已写入并回读一致",                                     nullptr                                     },
        {"live values are shown, never written",
         liveValues,    nullptr,
         nullptr,                                                         "CURR",
         {},
         "完成：没有要写入的项",                                             nullptr                                     },
        {"another station",
         otherStation,  nullptr,
         "文件来自站 5，当前控制器为站 1：写入站 1",     nullptr,
         {"P1", "I1"},
         "完成：2 项已写入并回读一致",                                     nullptr                                     },
        {"another profile",
         otherProfile,  nullptr,
         "文件的寄存器配置为“B型”，当前为“内置”", nullptr,
         {"P1", "I1"},
         "完成：2 项已写入并回读一致",                                     nullptr                                     },
        {"a silent controller is given up",
         twoItems,      silentAfterFirstWrite,
         nullptr,                                                         nullptr,
         {"P1", "I1"},
         "未完成（控制器 2.5 秒无应答，已放弃）：已写入并回读一致 1，写入后不同 0，被拒绝 0，"
         "无应答 1，未尝试 0（共 2 项）；无应答：I1",                  silence                                     },
        {"an echo lost, the controller back",
         twoItems,      silentForAWhile,
         nullptr,                                                         nullptr,
         {"P1", "I1"},
         "完成：2 项已写入并回读一致",                                     silence                                     },
        {"silent from the start: nothing written",
         twoItems,      silentFromTheStart,
         nullptr,                                                         nullptr,
         {},
         "未完成（控制器 2.5 秒无应答，已放弃）：未写入任何项", silence                                     },
        {"busy on every write: given up, the rest not tried",
         twoItems,      busyOnEveryWrite,
         nullptr,                                                         nullptr,
         {"P1"},
         "未完成（控制器 2.5 秒内一直忙，已放弃）：已写入并回读一致 0，写入后不同 0，被拒绝 1，"
         "无应答 0，未尝试 1（共 2 项）；被拒绝：P1；未尝试：I1", "控制器忙（异常 06），等待中…"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ParamsRig rig;
        const tc::RegisterLayout layout;
        tc::EventLog log;
        log.setFolder(rig.folder());
        tc::ParameterSet file = ReadAll(rig, layout);
        file.panelVersion = "1.0.0";
        row.file(file);
        tc::ParameterRestore restore(rig.line(), layout, &log);
        QString waited;
        QObject::connect(&restore, &tc::ParameterRestore::waiting, &restore,
                         [&](const QString &t) { waited = t; });
        if (row.setup)
            row.setup(rig, restore);
        rig.sim().clearWireLog();
        tc::ParameterRestore::Options options;
        options.giveUpMs = 2500;
        options.panelVersion = "1.0.0";
        const RestoreRun run = Restore(restore, file, options);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.text, row.summary);
        EXPECT_EQ(waited, row.waited ? QString::fromUtf8(row.waited) : QString());

        const tc::RestorePlan &plan = restore.plan();
        EXPECT_EQ(plan.writes.size(), row.written.empty() ? 0u : 2u);
        // What the preview shows of the file is what the controller will show once written.
        for (const tc::PlannedWrite &w : plan.writes)
            EXPECT_EQ(w.fileText, w.written) << w.name.toStdString();
        if (row.mismatch) {
            EXPECT_TRUE(plan.mismatches.join('|').contains(row.mismatch))
                << plan.mismatches.join('|').toStdString();
        } else {
            EXPECT_TRUE(plan.mismatches.isEmpty()) << plan.mismatches.join('|').toStdString();
        }
        if (row.measured) {
            const bool shown = std::any_of(
                plan.measured.begin(), plan.measured.end(), [&](const tc::MeasuredValue &m) {
                    return m.name == row.measured && m.fileText == "999" &&
                           m.controllerNow != "999";
                });
            EXPECT_TRUE(shown);
            EXPECT_EQ(plan.measured.size(), 7u);
        }
        // The writes on the wire, each once (a lost echo is told by a read, not a second write)
        // but for a busy controller's, asked again.
        const bool busy = row.waited && QString::fromUtf8(row.waited).contains("忙");
        std::vector<int> expected;
        for (const char *name : row.written)
            expected.push_back(layout.find(name)->writeRegister);
        std::vector<int> sent;
        for (const auto &[reg, value] : Writes(rig))
            if (!busy || sent.empty() || sent.back() != reg)
                sent.push_back(reg);
        EXPECT_EQ(sent, expected);
        if (busy) {
            EXPECT_GE(Writes(rig).size(), 4u);
        }

        const auto events = log.readDay(QDate::currentDate());
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().text, QStringLiteral("恢复结束（文件 a.json）：") + row.summary);
    }
}
