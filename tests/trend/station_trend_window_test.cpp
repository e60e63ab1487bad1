// The trend window's choice of station and its overlay, over a stream of overview readings.
#include "overview/station_poller.h"
#include "trend/station_picker.h"
#include "trend/station_trends.h"
#include "trend/trend_window.h"
#include "trend_samples.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using namespace trend_test;
using tc::StationPicker;
using tc::TrendCurve;

tc::StationReading Reading(uint8_t station, qint64 ms, int16_t pv, int16_t sv, int decimalPoint,
                           int count) {
    tc::StationReading r;
    r.id = {station, {}};
    r.link = tc::StationReading::Link::Answering;
    r.lastReplyMs = ms;
    r.valuesKnown = true;
    r.decimalPoint = decimalPoint;
    r.pv = pv;
    r.sv = sv;
    r.outl = 500;
    r.valueReadings = count;
    return r;
}

// The values handed to a graph, NaN breaks left out; and whether a break is among them.
std::vector<double> Values(const QCPGraph *g) {
    std::vector<double> out;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
        if (!std::isnan(it->value))
            out.push_back(it->value);
    return out;
}
bool HasBreak(const QCPGraph *g) {
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
        if (std::isnan(it->value))
            return true;
    return false;
}

class StationTrendWindow : public ::testing::Test {
  protected:
    StationTrendWindow() {
        trends.setStations({
            {2, "炉2"},
            {3, "炉3"},
            {4, "炉4"},
            {5, ""    },
            {6, "炉6"}
        });
        window.setRecordFileReader(
            [](const QString &) { return Flat(kT0 - 86'400'000, 10, 1000, 1, 1); });
        window.setStationTrends(&trends, [this] { return ownStation; });
        window.show();
    }
    // A minute of samples, one a second: the panel's own PV 25.3 (decimal point 1), station
    // n PV n * 100 + 10 with decimal point 0, station 4 PV 234.5 (decimal point 1).
    void feedAll() {
        for (int i = 0; i < 60; ++i) {
            const qint64 at = kT0 + i * 1000;
            own.AddSample(Sample(at, 25.3, 30.0, 50));
            for (uint8_t s : {2, 3, 5, 6})
                trends.noteReading(
                    Reading(s, at + 100, static_cast<int16_t>(s * 100 + 10), 1200, 0, i + 1));
            trends.noteReading(Reading(4, at + 200, 2345, 1234, 1, i + 1));
        }
    }
    StationPicker *picker() { return window.stationPicker(); }
    QListWidgetItem *overlayItem(int row) {
        return picker()->findChild<QListWidget *>(QStringLiteral("OverlayList"))->item(row);
    }
    std::set<double> pvValues() {
        const auto v = Values(window.chart()->graph(TrendCurve::Pv));
        return {v.begin(), v.end()};
    }

    std::optional<uint8_t> ownStation = 1;
    tc::TrendHistory own;
    tc::StationTrends trends;
    tc::TrendWindow window{&own, QFont()};
};

TEST_F(StationTrendWindow, OffersThePanelsOwnStationFirstThenEachOverviewStation) {
    auto *box = picker()->findChild<QComboBox *>(QStringLiteral("StationBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(picker()->isVisible());
    const QStringList expected = {"本站 (站 1)", "站 2 炉2", "站 3 炉3",
                                  "站 4 炉4",    "站 5",     "站 6 炉6"};
    ASSERT_EQ(box->count(), expected.size());
    for (int i = 0; i < box->count(); ++i) {
        EXPECT_EQ(box->itemText(i), expected[i]);
        EXPECT_EQ(overlayItem(i)->text(), expected[i]);
        EXPECT_EQ(overlayItem(i)->checkState(), Qt::Unchecked);
    }
    EXPECT_EQ(picker()->chosen(), StationPicker::kOwn);
    EXPECT_EQ(window.shownHistory(), &own);

    // The panel's station box moves to 3: its next sample renames "本站".
    ownStation = 3;
    own.AddSample(Sample(kT0, 25.3, 30.0, 50));
    EXPECT_EQ(box->itemText(0), QStringLiteral("本站 (站 3)"));

    // With the overview's list empty the window is the panel's own trend alone.
    trends.setStations({});
    EXPECT_FALSE(picker()->isVisible());
    tc::TrendHistory other;
    tc::TrendWindow plain(&other, QFont());
    plain.show();
    EXPECT_FALSE(plain.stationPicker()->isVisible());
}

// Whichever station is chosen, the curves, the scale's decimals, the cursor's readout and the
// follow range are that station's alone; a sample of another station changes nothing drawn.
TEST_F(StationTrendWindow, ChoosingAStationDrawsItsOwnSamplesOnly) {
    feedAll();
    struct Case {
        int key;
        double pv;
        int precision;
        const char *readout;
        bool canOpenRecord;
    };
    // Whole numbers as the readout writes them in the desktop's format ("1,200" or "1200").
    const QString sv1200 = QLocale().toString(1200.0, 'f', 0);
    const Case cases[] = {
        {2,                   210,   0, "PV 210   SV %1",      false},
        {4,                   234.5, 1, "PV 234.5   SV 123.4", false},
        {StationPicker::kOwn, 25.3,  1, "PV 25.3   SV 30.0",   true },
        {6,                   610,   0, "PV 610   SV %1",      false},
    };
    auto *box = picker()->findChild<QComboBox *>(QStringLiteral("StationBox"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        box->setCurrentIndex(box->findData(c.key)); // as the operator picks it
        EXPECT_EQ(picker()->chosen(), c.key);
        EXPECT_EQ(pvValues(), std::set<double>{c.pv});
        EXPECT_EQ(window.chart()->yAxis->numberPrecision(), c.precision);
        const QString text = window.chart()->traceAt(kT0 + 30'000);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.readout).replace("%1", sv1200)))
            << text.toStdString();
        EXPECT_EQ(window.findChild<QPushButton *>(QStringLiteral("OpenRecordButton"))->isEnabled(),
                  c.canOpenRecord);
    }
    // Station 6 stays chosen: the panel's and station 2's next samples leave it as it is, its
    // own next one is followed.
    const QCPRange before = window.chart()->xAxis->range();
    own.AddSample(Sample(kT0 + 90'000, 99, 99, 50));
    trends.noteReading(Reading(2, kT0 + 91'000, 999, 999, 0, 61));
    EXPECT_EQ(window.chart()->xAxis->range(), before);
    EXPECT_EQ(pvValues(), std::set<double>{610});
    trends.noteReading(Reading(6, kT0 + 92'000, 611, 1200, 0, 61));
    EXPECT_DOUBLE_EQ(window.chart()->xAxis->range().upper, (kT0 + 92'000) / 1000.0);
    EXPECT_EQ(pvValues(), (std::set<double>{610, 611}));

    // A record file is the panel's own station's: opening one shows the panel's own again.
    box->setCurrentIndex(box->findData(2));
    ASSERT_TRUE(window.openRecordFile(QStringLiteral("/data/record-day.csv")));
    EXPECT_EQ(picker()->chosen(), StationPicker::kOwn);
    EXPECT_EQ(window.shownHistory(), &own);
}

// A station taken off the overview's list while chosen and overlaid: its history is gone, and
// the window draws the panel's own station and the overlaid stations still listed.
TEST_F(StationTrendWindow, AStationTakenOffTheListLeavesTheChoiceAndTheOverlay) {
    feedAll();
    picker()->choose(4);
    for (int key : {2, 4})
        picker()->setOverlaid(key, true);
    trends.setStations({
        {2, "炉2"},
        {6, "炉6"}
    });
    EXPECT_EQ(picker()->chosen(), StationPicker::kOwn);
    EXPECT_EQ(window.shownHistory(), &own);
    ASSERT_EQ(window.chart()->overlay().size(), 1u);
    EXPECT_EQ(window.chart()->overlay()[0].history, trends.history(2));
    own.AddSample(Sample(kT0 + 61'000, 25.3, 30.0, 50)); // drawn without the history gone
    EXPECT_EQ(window.chart()->traceAt(kT0 + 30'000).count(QStringLiteral("站 ")), 1);
}

TEST_F(StationTrendWindow, ASilentStationsCurveBreaksAcrossItsSilence) {
    tc::StationReading r = Reading(2, kT0, 100, 100, 0, 1);
    for (int i = 0; i < 5; ++i) {
        r.lastReplyMs = kT0 + i * 2000;
        r.valueReadings = i + 1;
        trends.noteReading(r);
    }
    r.link = tc::StationReading::Link::Silent;
    r.missedInARow = 1;
    trends.noteReading(r);
    r.link = tc::StationReading::Link::Answering;
    r.missedInARow = 0;
    for (int i = 0; i < 5; ++i) {
        r.lastReplyMs = kT0 + 14'000 + i * 2000;
        r.valueReadings = 6 + i;
        trends.noteReading(r);
    }
    picker()->choose(2);
    window.chart()->showRange(kT0 - 1000, kT0 + 23'000);
    EXPECT_TRUE(HasBreak(window.chart()->graph(TrendCurve::Pv)));
    // Two seconds apart without a miss: one line, as the panel's own at that rate.
    trends.setStations({
        {3, {}}
    });
    r.id.station = 3;
    for (int i = 0; i < 10; ++i) {
        r.lastReplyMs = kT0 + i * 2000;
        r.valueReadings = i + 1;
        trends.noteReading(r);
    }
    picker()->choose(3);
    window.chart()->showRange(kT0 - 1000, kT0 + 23'000);
    EXPECT_FALSE(HasBreak(window.chart()->graph(TrendCurve::Pv)));
}

TEST_F(StationTrendWindow, OverlaysUpToFourStationsEachInItsColourAndRefusesAFifth) {
    feedAll();
    QSignalSpy refused(&window, &tc::TrendWindow::refused);
    tc::TrendChart *chart = window.chart();
    // The operator ticks the panel's own station, 2, 4 and 6.
    for (int row : {0, 1, 3, 5})
        overlayItem(row)->setCheckState(Qt::Checked);
    ASSERT_EQ(chart->overlay().size(), 4u);
    const std::vector<std::pair<const char *, double>> drawn = {
        {"本站 (站 1)", 25.3 },
        {"站 2 炉2",     210  },
        {"站 4 炉4",     234.5},
        {"站 6 炉6",     610  }
    };
    std::set<QRgb> colours;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QCPGraph *pv = chart->overlayGraph(i, TrendCurve::Pv);
        const QCPGraph *sv = chart->overlayGraph(i, TrendCurve::Sv);
        EXPECT_EQ(pv->name(), QString::fromUtf8(drawn[static_cast<size_t>(i)].first));
        EXPECT_EQ(sv->name(), QString::fromUtf8(drawn[static_cast<size_t>(i)].first) + " SV");
        EXPECT_TRUE(pv->visible() && sv->visible());
        EXPECT_NE(chart->legend->itemWithPlottable(pv), nullptr);
        const auto values = Values(pv);
        EXPECT_EQ((std::set<double>(values.begin(), values.end())),
                  std::set<double>{drawn[static_cast<size_t>(i)].second});
        EXPECT_EQ(pv->pen().color(), sv->pen().color());
        colours.insert(pv->pen().color().rgb());
    }
    EXPECT_EQ(colours.size(), 4u);
    // The chosen station's own curves give way to the overlay; the scale spans all of it.
    EXPECT_EQ(chart->legend->itemWithPlottable(chart->graph(TrendCurve::Pv)), nullptr);
    EXPECT_TRUE(Values(chart->graph(TrendCurve::Pv)).empty());
    EXPECT_FALSE(chart->yAxis2->visible()) << "no output is drawn, so no output axis";
    EXPECT_LE(chart->yAxis->range().lower, 25.3);
    EXPECT_GE(chart->yAxis->range().upper, 1200);

    // The cursor reads every overlaid station.
    const QString text = chart->traceAt(kT0 + 30'000);
    const QString sv1200 = QLocale().toString(1200.0, 'f', 0);
    for (const char *part : {"本站 (站 1) PV 25.3 SV 30.0", "站 2 炉2 PV 210 SV %1",
                             "站 4 炉4 PV 234.5 SV 123.4", "站 6 炉6 PV 610 SV %1"}) {
        const QString expected = QString::fromUtf8(part).replace("%1", sv1200);
        EXPECT_TRUE(text.contains(expected)) << part << " in " << text.toStdString();
    }

    // A fifth tick is taken back and refused on screen.
    auto *note = picker()->findChild<QLabel *>(QStringLiteral("OverlayNote"));
    EXPECT_TRUE(note->text().isEmpty());
    overlayItem(2)->setCheckState(Qt::Checked); // station 3
    EXPECT_EQ(overlayItem(2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(chart->overlay().size(), 4u);
    EXPECT_EQ(note->text(), QStringLiteral("最多同时叠加 4 个站"));
    ASSERT_EQ(refused.count(), 1);
    EXPECT_TRUE(refused[0][0].toString().contains(QStringLiteral("站 3 炉3")));
    EXPECT_FALSE(picker()->setOverlaid(5, true)); // from code as well
    EXPECT_EQ(refused.count(), 2);

    // Station 2 unticked: station 3 may come, in station 2's place and colour.
    const QColor second = chart->overlayGraph(1, TrendCurve::Pv)->pen().color();
    overlayItem(1)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(note->text().isEmpty());
    EXPECT_TRUE(picker()->setOverlaid(3, true));
    ASSERT_EQ(chart->overlay().size(), 4u);
    EXPECT_EQ(chart->overlay()[3].name, QStringLiteral("站 3 炉3"));
    EXPECT_EQ(chart->overlay()[3].color, second);

    // SV unticked: only the PV curves stay, in the legend too.
    window.findChild<QCheckBox *>(QStringLiteral("SvBox"))->setChecked(false);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(chart->overlayGraph(i, TrendCurve::Sv)->data()->isEmpty() ||
                    !chart->overlayGraph(i, TrendCurve::Sv)->visible());
        EXPECT_EQ(chart->legend->itemWithPlottable(chart->overlayGraph(i, TrendCurve::Sv)),
                  nullptr);
    }
    EXPECT_EQ(chart->legend->itemCount(), 4);

    // All unticked: the chosen station's curves are back.
    for (int row = 0; row < 6; ++row)
        overlayItem(row)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(chart->overlay().empty());
    EXPECT_EQ(pvValues(), std::set<double>{25.3});
    EXPECT_NE(chart->legend->itemWithPlottable(chart->graph(TrendCurve::Pv)), nullptr);
    EXPECT_TRUE(chart->yAxis2->visible());
    EXPECT_EQ(chart->rightCaption()->text(), QStringLiteral("输出 %"));
}

} // namespace
