// A backup, a restore and the program window's writes against the simulator while the panel
// polls: the poll keeps its rhythm (no job request whose worst case passes the next tick), every
// request reaches the traffic monitor's counters and the controller, every job write reaches
// the event log with its outcome, and the decoder stores only what the poll read, each block
// as itself.
#include "controller/register_image.h"
#include "diag/line_diagnostics.h"
#include "params/parameter_reader.h"
#include "params/parameter_restore.h"
#include "program/program_writer.h"
#include "record/event_log.h"
#include "record/event_watcher.h"
#include "support/core_rig.h"

#include <QDate>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace {

enum class Job { Backup, Restore, ProgramWrite };
// Idle answers everything. From the moment the job starts writing (a backup: when it starts),
// Silent answers nothing, and Refusing answers every read with exception 02 and every write
// with exception 06 (busy, the simulator's only refusal of a write).
enum class Controller { Idle, Silent, Refusing };

struct Row {
    const char *name;
    Job job;
    Controller controller;
    std::vector<QString> writes; // the items the job writes, in order
};

void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

// Items of the polled blocks a restore finds changed, in the order it writes them (an alarm,
// then the program), and the program cells the window writes. The first item or cell that
// fails stops the rest: a restore reads the item in doubt until it gives up on the controller.
const char *const kRestored[] = {"AL1", "S1"};
const int kCells[] = {tc::CellOf(1, tc::ProgramField::S), tc::CellOf(1, tc::ProgramField::T),
                      tc::CellOf(2, tc::ProgramField::S)};

std::vector<Row> Rows() {
    const std::vector<QString> restored(std::begin(kRestored), std::end(kRestored));
    return {
        {"BackupIdle",      Job::Backup,       Controller::Idle,     {}                },
        {"BackupSilent",    Job::Backup,       Controller::Silent,   {}                },
        {"BackupRefusing",  Job::Backup,       Controller::Refusing, {}                },
        {"RestoreIdle",     Job::Restore,      Controller::Idle,     restored          },
        {"RestoreSilent",   Job::Restore,      Controller::Silent,   {"AL1"}           },
        {"RestoreRefusing", Job::Restore,      Controller::Refusing, {"AL1"}           },
        {"ProgramIdle",     Job::ProgramWrite, Controller::Idle,     {"S1", "T1", "S2"}},
        {"ProgramSilent",   Job::ProgramWrite, Controller::Silent,   {"S1"}            },
        {"ProgramRefusing", Job::ProgramWrite, Controller::Refusing, {"S1"}            },
    };
}

// With a controller that answers, each tick sends its read and a job's request fits into what
// is left of the tick. A silent one holds each request its whole response time (1 s, and 150 ms
// for a chunk's delivery): the poll read's and then the job's, before the next poll read.
constexpr int64_t kAnsweredGapUs = 1'200'000;
constexpr int64_t kSilentGapUs = 2 * (tc::kResponseTimeoutUs + 150'000) + 300'000;
constexpr int kJobBoundMs = 30'000;

struct Sent {
    int64_t lineUs;
    bool panel;
    tc::RequestKind kind;
};

int RegisterOf(const tc::ReadMapEntry &e) { return tc::kBlockFirstRegister[e.block] + e.index; }

uint16_t ImageWord(const TRegisterImage &image, const tc::ReadMapEntry &e) {
    switch (e.kind) {
    case tc::FieldKind::Raw:
        return static_cast<uint16_t>(image.*e.raw);
    case tc::FieldKind::Status:
        return image.*e.status;
    case tc::FieldKind::LowByte:
        return image.*e.byte;
    }
    return 0;
}

uint16_t RegisterWord(const tc::ReadMapEntry &e, uint16_t reg) {
    return e.kind == tc::FieldKind::LowByte ? (reg & 0xFF) : reg;
}

// The events of the log's files from day on.
std::vector<tc::LoggedEvent> ReadLog(const tc::EventLog &log, QDate day) {
    std::vector<tc::LoggedEvent> events;
    for (; day <= QDate::currentDate(); day = day.addDays(1))
        for (const tc::LoggedEvent &e : log.readDay(day))
            events.push_back(e);
    return events;
}

int CountStarting(const std::vector<tc::LoggedEvent> &events, const QString &start) {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [&](const auto &e) { return e.text.startsWith(start); }));
}

// A row's job on the rig's line: start() starts it; ended and ok once it finished.
struct JobRun {
    bool ended = false;
    bool ok = false;
    std::function<void()> start;
    std::unique_ptr<tc::ParameterReader> reader;
    std::unique_ptr<tc::ParameterRestore> restore;
    std::unique_ptr<tc::ProgramWriter> writer;
};

// Every item read with the poll stopped: a restore's file.
tc::ParameterSet ReadSet(CoreRig &rig, const tc::RegisterLayout &layout) {
    tc::ParameterReader reader(rig.line(), layout);
    bool ended = false;
    QObject::connect(&reader, &tc::ParameterReader::finished,
                     [&](bool, const QString &) { ended = true; });
    reader.start();
    EXPECT_TRUE(CoreRig::waitFor([&] { return ended; }, 10'000));
    return reader.set();
}

// Builds the row's job; faults() is called when the controller is to change.
void MakeJob(JobRun &run, const Row &row, CoreRig &rig, const tc::RegisterLayout &layout,
             tc::EventLog &log, const std::function<void()> &faults) {
    switch (row.job) {
    case Job::Backup:
        run.reader = std::make_unique<tc::ParameterReader>(rig.line(), layout);
        QObject::connect(run.reader.get(), &tc::ParameterReader::finished,
                         [&run](bool ok, const QString &) {
                             run.ok = ok;
                             run.ended = true;
                         });
        run.start = [&run, faults] {
            faults();
            run.reader->start();
        };
        break;
    case Job::Restore: {
        tc::ParameterSet file = ReadSet(rig, layout);
        for (const char *name : kRestored)
            for (tc::ParameterEntry &e : file.entries)
                if (e.name == name)
                    e.raw = static_cast<uint16_t>(e.raw + 3);
        run.restore = std::make_unique<tc::ParameterRestore>(rig.line(), layout, &log);
        tc::ParameterRestore *restore = run.restore.get();
        // The writes begin once the controller has been read.
        QObject::connect(restore, &tc::ParameterRestore::progress, [faults](int done, int) {
            if (done == 0)
                faults();
        });
        QObject::connect(restore, &tc::ParameterRestore::finished,
                         [&run, restore](tc::ParameterRestore::Ending ending, const QString &) {
                             const auto &r = restore->results();
                             run.ok = ending == tc::ParameterRestore::Ending::Done &&
                                      std::all_of(r.begin(), r.end(),
                                                  [](const auto &i) { return i.ok; });
                             run.ended = true;
                         });
        run.start = [restore, file] {
            tc::ParameterRestore::Options options;
            options.fileName = QStringLiteral("jobs.json");
            options.giveUpMs = 5000; // the rows' silent and refusing controllers never relent
            restore->start(file, options);
        };
        break;
    }
    case Job::ProgramWrite: {
        std::vector<tc::CellWrite> cells;
        for (const int cell : kCells) {
            const uint16_t before = rig.sim().registerValue(tc::CellRegister(cell));
            cells.push_back(
                {cell, static_cast<uint16_t>(before + 5), static_cast<int16_t>(before)});
        }
        run.writer = std::make_unique<tc::ProgramWriter>(&rig.line());
        QObject::connect(run.writer.get(), &tc::ProgramWriter::finished, [&run](bool all) {
            run.ok = all;
            run.ended = true;
        });
        run.start = [&run, &rig, cells, faults] {
            faults();
            EXPECT_TRUE(run.writer->start(cells, rig.core().state().RegisterImage.DecimalPoint));
        };
        break;
    }
    }
}

class JobsShareTheLine : public ::testing::TestWithParam<Row> {};

TEST_P(JobsShareTheLine, PollGoesOnEveryRequestIsCountedAndLoggedAndTheImageStaysTrue) {
    const Row &row = GetParam();
    SCOPED_TRACE(row.name);
    const bool answers = row.controller == Controller::Idle;
    const tc::RegisterLayout layout;
    CoreRig rig;
    QTemporaryDir folder;
    tc::EventLog log;
    log.setFolder(folder.path());
    const QDate day = QDate::currentDate();
    JobRun run;
    MakeJob(run, row, rig, layout, log, [&] {
        sim::FaultSettings f;
        f.silent = row.controller == Controller::Silent;
        f.exceptionCode = row.controller == Controller::Refusing ? 2 : 0;
        f.busyWrites = row.controller == Controller::Refusing ? 1000 : 0;
        rig.sim().setFaults(f);
    });

    // From here on every request is heard by the watcher, the counters and the simulator.
    tc::EventWatcher watcher(log);
    watcher.listenTo(rig.core());
    tc::LineDiagnostics diagnostics(&rig.core());
    rig.sim().clearWireLog();
    const auto before = rig.sim().registers();
    std::vector<Sent> sent;
    std::vector<tc::BlockStoredEvent> stored;
    QObject scope; // ends the connections below before the vectors go
    QObject::connect(&rig.core(), &tc::PanelCore::frameSent, &scope,
                     [&](const tc::FrameSentEvent &e) {
                         const bool panel = tc::IsPanelSource(e.source);
                         EXPECT_EQ(panel, e.purpose == tc::RequestPurpose::Poll);
                         sent.push_back({e.lineUs, panel, e.kind});
                     });
    QObject::connect(&rig.core(), &tc::PanelCore::blockStored, &scope,
                     [&](const tc::BlockStoredEvent &e) { stored.push_back(e); });

    // Each job request with its worst case as the line master gave it, and each tick.
    struct JobSent {
        int64_t lineUs, worstUs;
    };
    std::vector<JobSent> jobSent;
    std::vector<int64_t> ticks;
    QObject::connect(&rig.line(), &tc::LineMaster::requestSent, &scope,
                     [&](const tc::LineRequest &r, const tc::RequestFrame &, int64_t lineUs) {
                         if (!tc::IsPanelSource(r.source))
                             jobSent.push_back({lineUs, r.timeoutUs + r.deliveryUs.value_or(0)});
                     });
    QObject::connect(rig.line().pollTimer(), &QTimer::timeout, &scope,
                     [&] { ticks.push_back(rig.line().lastTimerTickUs()); });
    rig.line().pollTimer()->start();
    ASSERT_TRUE(CoreRig::waitFor([&] { return stored.size() >= 3; }, 3000));
    run.start();
    ASSERT_TRUE(CoreRig::waitFor([&] { return run.ended; }, kJobBoundMs)) << "the job stalled";
    EXPECT_EQ(run.ok, answers);
    // One more poll cycle, then the line drains.
    const size_t storedAtEnd = stored.size();
    const size_t sentAtEnd = sent.size();
    if (answers)
        EXPECT_TRUE(CoreRig::waitFor([&] { return stored.size() >= storedAtEnd + 3; }, 3000));
    else
        EXPECT_TRUE(CoreRig::waitFor([&] { return sent.size() >= sentAtEnd + 2; }, 4000));
    rig.line().pollTimer()->stop();
    ASSERT_TRUE(CoreRig::waitFor(
        [&] { return rig.line().pendingRequests() == 0 && rig.line().waiting() == 0; }, 3000));
    CoreRig::waitFor([] { return false; }, 50); // the simulator logs the last frame
    const auto after = rig.sim().registers();

    // (1) A job request went out only when its worst case ended before the next tick, so the
    // panel's reads keep their rhythm; the poll's longest gap across the job stays a tick and
    // what a silent controller costs the panel's own read.
    int64_t firstJobUs = 0, lastJobUs = 0;
    int jobRequests = 0, jobWrites = 0;
    for (const Sent &s : sent) {
        if (s.panel)
            continue;
        ++jobRequests;
        jobWrites += s.kind == tc::RequestKind::Write ? 1 : 0;
        firstJobUs = firstJobUs ? firstJobUs : s.lineUs;
        lastJobUs = s.lineUs;
    }
    ASSERT_GT(jobRequests, 0);
    ASSERT_EQ(jobSent.size(), static_cast<size_t>(jobRequests));
    for (const JobSent &j : jobSent) {
        const auto next = std::upper_bound(ticks.begin(), ticks.end(), j.lineUs);
        if (next == ticks.end())
            continue; // the timer stopped before a tick came
        // The next tick is known to the millisecond.
        EXPECT_LE(j.lineUs + j.worstUs, *next + 1'000)
            << "a job request at " << j.lineUs << " would have passed the tick at " << *next;
    }
    int64_t longestGapUs = 0, previousPollUs = 0;
    bool pollAfterJob = false;
    for (const Sent &s : sent) {
        if (!s.panel)
            continue;
        if (previousPollUs && s.lineUs >= firstJobUs && previousPollUs <= lastJobUs)
            longestGapUs = std::max(longestGapUs, s.lineUs - previousPollUs);
        previousPollUs = s.lineUs;
        pollAfterJob = pollAfterJob || s.lineUs > lastJobUs;
    }
    EXPECT_TRUE(pollAfterJob);
    EXPECT_LE(longestGapUs, row.controller == Controller::Silent ? kSilentGapUs : kAnsweredGapUs)
        << jobRequests << " job requests";

    // (2) Every request reached the counters and the controller, every job write the counters
    // and the event log with its outcome.
    const tc::LineCounts &counts = diagnostics.counters().counts();
    const auto frames = rig.framesReceived();
    EXPECT_EQ(counts.requestsSent, sent.size());
    EXPECT_EQ(frames.size(), sent.size());
    EXPECT_EQ(counts.writesSent, static_cast<uint64_t>(jobWrites));
    std::vector<int> written, expected; // each item's register once, however often it was tried
    for (const auto &f : frames)
        if (f[1] == 0x06) {
            --jobWrites;
            if (written.empty() || written.back() != (f[2] << 8 | f[3]))
                written.push_back(f[2] << 8 | f[3]);
        }
    EXPECT_EQ(jobWrites, 0) << "writes the controller got and the core did not announce";
    for (const QString &item : row.writes)
        expected.push_back(layout.find(item)->writeRegister);
    EXPECT_EQ(written, expected);
    const auto items = static_cast<uint64_t>(row.writes.size());
    EXPECT_EQ(counts.writesConfirmed, answers ? items : 0);
    EXPECT_EQ(counts.writesReleased, row.controller == Controller::Silent ? items : 0);
    EXPECT_EQ(counts.writesRefused, row.controller == Controller::Refusing ? items : 0);

    const std::vector<tc::LoggedEvent> events = ReadLog(log, day);
    const QString prefix =
        row.job == Job::ProgramWrite ? QStringLiteral("程序窗口：") : QStringLiteral("参数恢复：");
    for (const QString &item : row.writes) {
        SCOPED_TRACE(item.toStdString());
        const QString write = prefix + QStringLiteral("写入 ") + item;
        EXPECT_GE(CountStarting(events, write + QStringLiteral("（寄存器 ")), 1);
        switch (row.controller) {
        case Controller::Idle:
            EXPECT_EQ(CountStarting(events, write + QStringLiteral(" 已确认，用时 ")), 1);
            EXPECT_EQ(CountStarting(events, write + QStringLiteral(" 已确认并回读为 ")), 1);
            break;
        case Controller::Silent:
            EXPECT_EQ(CountStarting(events, write + QStringLiteral(" 无应答，已放弃")), 1);
            break;
        case Controller::Refusing:
            EXPECT_EQ(CountStarting(events, write + QStringLiteral(" 被拒绝：异常码 06")), 1);
            break;
        }
    }
    int outcomeLines = 0;
    for (const tc::LoggedEvent &e : events)
        outcomeLines += e.text.startsWith(prefix) && !e.text.contains(QStringLiteral("（寄存器 "));
    if (row.job == Job::Restore && !answers) { // the write's, then each read of the item in doubt
        EXPECT_GE(outcomeLines, 2);
    } else {
        EXPECT_EQ(outcomeLines, static_cast<int>(items) * (answers ? 2 : 1));
    }
    if (row.controller == Controller::Silent) {
        EXPECT_EQ(CountStarting(events, QStringLiteral("通讯中断：")), 1);
        EXPECT_EQ(CountStarting(events, QStringLiteral("通讯中断：0 次")), 0);
    }

    // (3) Each stored block holds its own registers, as they were before or after the job;
    // the three blocks differ, so a block stored as another would show.
    for (int b = 1; b < tc::kBlockCount; ++b)
        ASSERT_FALSE(std::equal(before.begin(), before.begin() + tc::kBlockRegisters,
                                before.begin() + b * tc::kBlockRegisters));
    ASSERT_GE(stored.size(), 3u);
    for (const tc::BlockStoredEvent &e : stored)
        for (const tc::ReadMapEntry &m : tc::kReadMap) {
            if (m.block != e.block)
                continue;
            const int reg = RegisterOf(m);
            const uint16_t word = ImageWord(e.image, m);
            EXPECT_TRUE(word == RegisterWord(m, before[reg]) || word == RegisterWord(m, after[reg]))
                << "block " << e.block << " register " << reg << " holds " << word;
        }
    if (answers) {
        const TRegisterImage &image = rig.core().state().RegisterImage;
        for (const tc::ReadMapEntry &m : tc::kReadMap)
            EXPECT_EQ(ImageWord(image, m), RegisterWord(m, after[RegisterOf(m)]))
                << "register " << RegisterOf(m);
        for (const int reg : written)
            EXPECT_NE(before[reg], after[reg]) << "register " << reg << " not written";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, JobsShareTheLine, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
