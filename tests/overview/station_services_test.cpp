// The services of the overview's stations over the four-station line: each station's record
// file holds that station's values with its own decimal point, also after the panel switched
// to another station; the event lines name their station, the panel's own events as well as
// the overview's, and every lamp and PV error text of an overview station is an event.
#include "audit/event_chain.h"
#include "four_stations.h"
#include "overview/station_services.h"
#include "record/day_file.h"
#include "record/event_log.h"
#include "record/event_watcher.h"
#include "record/local_time_text.h"
#include "record/record_reader.h"
#include "record/station_recorders.h"
#include "support/qt_print.h"
#include "trend/trend_sample.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

struct Shown {
    double pv, sv;
    int decimalPoint;
};
// What each answering station shows (see four_stations.h).
const std::map<uint8_t, Shown> kShown = {
    {1, {253, 300, 0}    },
    {2, {1010, 1200, 0}  },
    {4, {234.5, 123.4, 1}},
};

class StationServices : public FourStations {
  protected:
    void SetUp() override {
        FourStations::SetUp();
        records.setFolder(dir.path());
        log.setFolder(dir.path());
        watcher.listenTo(rig.core());
        watcher.listenTo(records);
        tc::LogStationEvents(poller, log, &scope);
    }

    std::vector<tc::RecordRow> rowsOf(uint8_t station) const {
        return tc::ReadRecordFile(
            tc::StationRecordFilePath(dir.path(), QDate::currentDate(), station));
    }
    size_t rowCount(uint8_t station) const {
        const tc::Recorder *r = records.recorder(station);
        return r ? static_cast<size_t>(r->rowsWritten()) : 0;
    }
    // Every row of every station's file shows that station's values, with its decimal point.
    void expectEachFileHoldsItsOwnStation() const {
        for (const auto &[station, shown] : kShown) {
            const std::vector<tc::RecordRow> rows = rowsOf(station);
            EXPECT_FALSE(rows.empty()) << "station " << int(station);
            for (size_t i = 0; i < rows.size(); ++i) {
                EXPECT_DOUBLE_EQ(rows[i].pv, shown.pv)
                    << "station " << int(station) << " row " << i;
                EXPECT_DOUBLE_EQ(rows[i].sv, shown.sv)
                    << "station " << int(station) << " row " << i;
                EXPECT_EQ(rows[i].decimalPoint, shown.decimalPoint)
                    << "station " << int(station) << " row " << i;
            }
        }
        EXPECT_FALSE(QFile::exists(tc::StationRecordFilePath(dir.path(), QDate::currentDate(), 3)))
            << "the silent station has no record";
    }
    std::vector<tc::LoggedEvent> eventsOnFile() const { return log.readDay(QDate::currentDate()); }
    bool logged(uint8_t station, tc::EventKind kind, const QString &text) const {
        const auto all = eventsOnFile();
        return std::any_of(all.begin(), all.end(), [&](const tc::LoggedEvent &e) {
            return e.station == station && e.kind == kind && e.text == text;
        });
    }

    QTemporaryDir dir;
    tc::StationRecorders records;
    tc::StationRecordFeed feed{poller, records};
    tc::EventLog log;
    tc::EventWatcher watcher{log};
};

TEST_F(StationServices, EachStationsRecordHoldsItsOwnValuesAlsoAfterThePanelSwitchedStations) {
    // With the overview's polling off the panel's own reads go to the panel's record only.
    ASSERT_TRUE(rig.pollFullCycle());
    ASSERT_TRUE(rig.pollFullCycle());
    ASSERT_TRUE(row(0).valuesKnown);
    EXPECT_EQ(records.recorder(1), nullptr);
    rig.line().pollTimer()->start();
    poller.setPolling(true);
    ASSERT_TRUE(CoreRig::waitFor(
        [&] { return rowCount(1) >= 2 && rowCount(2) >= 2 && rowCount(4) >= 2; }, 15'000));
    // The panel takes station 4, as a row chosen in the overview makes it: 4's rows now come
    // from the panel's own reads, 1's from the overview's.
    rig.line().setStation(4);
    const size_t four = rowCount(4), one = rowCount(1);
    ASSERT_TRUE(CoreRig::waitFor([&] { return rowCount(4) >= four + 2 && rowCount(1) >= one + 1; },
                                 15'000));
    rig.line().setStation(2);
    const size_t two = rowCount(2), fourAgain = rowCount(4);
    ASSERT_TRUE(CoreRig::waitFor(
        [&] { return rowCount(2) >= two + 2 && rowCount(4) >= fourAgain + 1; }, 15'000));
    rig.line().pollTimer()->stop();
    poller.setPolling(false);
    records.close();

    expectEachFileHoldsItsOwnStation();
    // Rows in time order, one per reading, and the record's header and format unchanged.
    const std::vector<tc::RecordRow> rows = rowsOf(4);
    EXPECT_EQ(rows.size(), rowCount(4));
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LE(rows[i - 1].wallMs, rows[i].wallMs);
    QFile file(tc::StationRecordFilePath(dir.path(), QDate::currentDate(), 4));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readLine(), tc::RecordHeaderLine(tc::kPointStyle));
    EXPECT_EQ(tc::StationOfRecordFileName(file.fileName()), 4);
    // The trend's 打开记录… reads it as it reads the panel's own file.
    const std::vector<tc::TrendSample> samples = tc::ReadRecordSamples(file.fileName()).samples;
    ASSERT_EQ(samples.size(), rows.size());
    EXPECT_DOUBLE_EQ(samples.front().pv, 234.5);
    EXPECT_DOUBLE_EQ(samples.back().sv, 123.4);
    // The state the record window shows.
    EXPECT_EQ(records.stations(), (std::vector<uint8_t>{1, 2, 4}));
    EXPECT_EQ(records.recorder(4)->state(), tc::RecorderState::Recording);
    EXPECT_EQ(records.recorder(3), nullptr);
}

TEST_F(StationServices, AStationsRecordStopsOnItsOwnWhenItsFileCannotBeWrittenAndSaysSo) {
    // A folder where station 2's file should be: that file alone cannot be opened.
    ASSERT_TRUE(QDir().mkpath(tc::StationRecordFilePath(dir.path(), QDate::currentDate(), 2)));
    rig.line().pollTimer()->start();
    poller.setPolling(true);
    ASSERT_TRUE(CoreRig::waitFor(
        [&] {
            return rowCount(4) >= 2 && records.recorder(2) &&
                   records.recorder(2)->state() == tc::RecorderState::Stopped;
        },
        15'000));
    rig.line().pollTimer()->stop();
    poller.setPolling(false);
    EXPECT_EQ(records.recorder(4)->state(), tc::RecorderState::Recording);
    EXPECT_EQ(records.recorder(2)->rowsWritten(), 0);
    const auto all = eventsOnFile();
    const auto stopped = std::find_if(all.begin(), all.end(), [](const tc::LoggedEvent &e) {
        return e.kind == tc::EventKind::Record;
    });
    ASSERT_NE(stopped, all.end());
    EXPECT_EQ(stopped->station, 2);
    EXPECT_TRUE(stopped->text.startsWith(QStringLiteral("站 2 记录停止：")))
        << stopped->text.toStdString();
}

TEST_F(StationServices, EveryEventLineNamesItsStationAndEveryLampOfAnOverviewStationIsAnEvent) {
    rig.line().pollTimer()->start();
    poller.setPolling(true);
    ASSERT_TRUE(CoreRig::waitFor(
        [&] { return row(3).valuesKnown && row(1).valuesKnown && row(2).missedInARow >= 1; },
        15'000));
    // Station 4 lights MAN and shows UUUL, then both go; station 1, the panel's, lights AL2.
    const auto force = [&](uint8_t station, uint16_t bits) {
        rig.sim().withController(station,
                                 [&](sim::ControllerModel *m) { m->setForcedStatusBits(bits); });
    };
    force(4, sim::status::kLampMAN | sim::status::kUUUL);
    force(1, sim::status::kLampAL2);
    ASSERT_TRUE(CoreRig::waitFor(
        [&] {
            return logged(4, tc::EventKind::Alarm, QStringLiteral("站 4 PV 显示 UUUL")) &&
                   logged(1, tc::EventKind::Alarm, QStringLiteral("AL2 亮"));
        },
        15'000));
    force(4, 0);
    ASSERT_TRUE(CoreRig::waitFor(
        [&] {
            return logged(4, tc::EventKind::Alarm, QStringLiteral("站 4 PV 错误 UUUL 消除")) &&
                   logged(4, tc::EventKind::Alarm, QStringLiteral("站 4 MAN 灭"));
        },
        15'000));
    rig.line().pollTimer()->stop();
    poller.setPolling(false);

    EXPECT_TRUE(logged(4, tc::EventKind::Alarm, QStringLiteral("站 4 MAN 亮")));
    EXPECT_TRUE(logged(4, tc::EventKind::Alarm, QStringLiteral("站 4 MAN 灭")));
    EXPECT_TRUE(logged(3, tc::EventKind::Comm, QStringLiteral("站 3 通讯中断")));
    // The panel's own station's lamp is the panel's line, said once, not again by the overview.
    EXPECT_FALSE(logged(1, tc::EventKind::Alarm, QStringLiteral("站 1 AL2 亮")));
    // Every line on file: the station in its own field, the overview's texts naming the same.
    QFile file(tc::EventFilePath(dir.path(), QDate::currentDate()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    int checked = 0;
    for (const QByteArray &line : lines) {
        // The line that starts the day's hash chain is no event.
        if (line.isEmpty() ||
            tc::ReadChainLine(tc::ChainBody(line)).kind == tc::ChainLineKind::Start)
            continue;
        const QList<QByteArray> fields = tc::ChainBody(line).split('\t');
        ASSERT_EQ(fields.size(), 4) << line.toStdString();
        const auto event = tc::ParseEventLine(line);
        ASSERT_TRUE(event) << line.toStdString();
        EXPECT_NE(event->station, 0) << line.toStdString();
        if (event->text.startsWith(QStringLiteral("站 "))) {
            EXPECT_TRUE(event->text.startsWith(QStringLiteral("站 %1 ").arg(event->station)))
                << line.toStdString();
        }
        ++checked;
    }
    EXPECT_GE(checked, 6);
    // The poller said each of its events with the station its text names.
    ASSERT_EQ(events.size(), eventStations.size());
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_TRUE(events[i].startsWith(QStringLiteral("站 %1 ").arg(eventStations[i])))
            << events[i].toStdString();
}

} // namespace
