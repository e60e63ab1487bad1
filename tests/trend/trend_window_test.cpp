#include "core/panel_core.h"
#include "record/event_log.h"
#include "record/event_page.h"
#include "record/record_row.h"
#include "trend/locale_time.h"
#include "trend/trend_window.h"
#include "trend_samples.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace trend_test;
using tc::TrendCurve;

// A shown trend window on its own history, fed through a panel core as the panel feeds it.
class TrendWindowTest : public ::testing::Test {
  protected:
    TrendWindowTest() {
        QObject::connect(&core, &tc::PanelCore::blockStored, &history,
                         &tc::TrendHistory::blockStored);
        window.show();
    }
    template <class W> W *find(const char *name) {
        auto *w = window.findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QCPRange timeRange() { return window.chart()->xAxis->range(); }
    QCPRange valueRange() { return window.chart()->yAxis->range(); }
    // The points handed to a curve's graph, NaN breaks left out.
    std::vector<std::pair<double, double>> points(TrendCurve curve) {
        std::vector<std::pair<double, double>> out;
        for (auto it = window.chart()->graph(curve)->data()->constBegin();
             it != window.chart()->graph(curve)->data()->constEnd(); ++it)
            if (!std::isnan(it->value))
                out.emplace_back(it->key, it->value);
        return out;
    }
    void feed(const std::vector<tc::TrendSample> &samples) {
        for (const tc::TrendSample &s : samples)
            history.AddSample(s);
    }

    tc::PanelCore core{nullptr};
    tc::TrendHistory history;
    tc::TrendWindow window{&history, QFont()};
};

TEST_F(TrendWindowTest, IsTheTrendWindowWithTheEventList) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("趋势"));
    EXPECT_TRUE(window.isWindow());
    EXPECT_NE(find<QListWidget>("EventList"), nullptr);
    EXPECT_TRUE(window.following());
    EXPECT_EQ(find<QSpinBox>("MinutesBox")->value(), 10);
}

TEST_F(TrendWindowTest, AStoredBlockZeroAppearsOnTheCurvesAsShown) {
    emit core.blockStored(BlockZero(kT0, 1234, 1250, 456));
    tc::BlockStoredEvent other = BlockZero(kT0 + 500, 999, 999, 999);
    other.block = 1;
    emit core.blockStored(other); // not a sample
    const double key = kT0 / 1000.0;
    EXPECT_EQ(points(TrendCurve::Pv), (std::vector<std::pair<double, double>>{
                                          {key, 123.4}
    }));
    EXPECT_EQ(points(TrendCurve::Sv), (std::vector<std::pair<double, double>>{
                                          {key, 125.0}
    }));
    EXPECT_EQ(points(TrendCurve::Out), (std::vector<std::pair<double, double>>{
                                           {key, 45.6}
    }));
}

TEST_F(TrendWindowTest, FollowShowsTheLastNMinutesUntilTheOperatorMovesTheRange) {
    const qint64 last = kT0 + 30 * 60'000;
    feed(Flat(kT0, 61, 30'000, 100, 100)); // 30 minutes, one sample every 30 s
    EXPECT_DOUBLE_EQ(timeRange().upper, last / 1000.0);
    EXPECT_DOUBLE_EQ(timeRange().size(), 600.0);

    find<QSpinBox>("MinutesBox")->setValue(25);
    EXPECT_DOUBLE_EQ(timeRange().upper, last / 1000.0);
    EXPECT_DOUBLE_EQ(timeRange().size(), 1500.0);

    // The operator pans: follow is off and new samples leave the range alone.
    window.chart()->xAxis->moveRange(-300);
    EXPECT_FALSE(window.following());
    const QCPRange moved = timeRange();
    history.AddSample(Sample(last + 60'000, 100, 100, 50));
    EXPECT_EQ(timeRange(), moved);

    find<QCheckBox>("FollowBox")->setChecked(true);
    EXPECT_DOUBLE_EQ(timeRange().upper, (last + 60'000) / 1000.0);
    EXPECT_DOUBLE_EQ(timeRange().size(), 1500.0);
}

TEST_F(TrendWindowTest, WheelZoomsAndDragPansTheTimeOnly) {
    feed(Flat(kT0, 1201, 500, 100, 100)); // 10 minutes at 2 per second
    QCustomPlot *chart = window.chart();
    const QPoint middle = chart->axisRect()->rect().center();
    const QCPRange before = timeRange();
    const QCPRange values = valueRange();

    QWheelEvent wheel(middle, chart->mapToGlobal(middle), {}, {0, 120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(chart, &wheel);
    EXPECT_LT(timeRange().size(), before.size());
    EXPECT_FALSE(window.following());

    const QCPRange zoomed = timeRange();
    QTest::mousePress(chart, Qt::LeftButton, Qt::NoModifier, middle);
    const QPoint to = middle + QPoint(100, 40);
    QMouseEvent move(QEvent::MouseMove, to, chart->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(chart, &move);
    QTest::mouseRelease(chart, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_NEAR(timeRange().size(), zoomed.size(), 1e-6);
    EXPECT_LT(timeRange().lower, zoomed.lower); // dragged right: earlier times come in
    EXPECT_EQ(valueRange(), values);            // the value axis follows the data, not the mouse
}

TEST_F(TrendWindowTest, ABoxDrawnWithCtrlZoomsToItsTimeSpan) {
    feed(Flat(kT0, 1201, 500, 100, 100));
    QCustomPlot *chart = window.chart();
    const QRect rect = chart->axisRect()->rect();
    const QPoint from(rect.left() + rect.width() / 4, rect.center().y());
    const QPoint to(rect.left() + rect.width() / 2, rect.center().y() + 20);
    const double fromKey = chart->xAxis->pixelToCoord(from.x());
    const double toKey = chart->xAxis->pixelToCoord(to.x());

    QTest::mousePress(chart, Qt::LeftButton, Qt::ControlModifier, from);
    QMouseEvent move(QEvent::MouseMove, to, chart->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::ControlModifier);
    QCoreApplication::sendEvent(chart, &move);
    QTest::mouseRelease(chart, Qt::LeftButton, Qt::ControlModifier, to);
    EXPECT_NEAR(timeRange().lower, fromKey, 1.0);
    EXPECT_NEAR(timeRange().upper, toKey, 1.0);
    EXPECT_FALSE(window.following());
}

TEST_F(TrendWindowTest, AHiddenCurveLeavesTheChartAndTheValueScale) {
    feed(Flat(kT0, 20, 1000, 500, 100));
    auto *pvBox = find<QCheckBox>("PvBox");
    EXPECT_GT(valueRange().upper, 500);

    pvBox->setChecked(false);
    EXPECT_FALSE(window.chart()->graph(TrendCurve::Pv)->visible());
    EXPECT_LT(valueRange().upper, 200); // SV alone
    EXPECT_GT(valueRange().lower, 50);

    pvBox->setChecked(true);
    EXPECT_TRUE(window.chart()->graph(TrendCurve::Pv)->visible());
    EXPECT_GT(valueRange().upper, 500);
    find<QCheckBox>("OutBox")->setChecked(false);
    EXPECT_FALSE(window.chart()->graph(TrendCurve::Out)->visible());
    EXPECT_TRUE(window.chart()->graph(TrendCurve::Sv)->visible());
}

// The same registers with decimal point 1 and 0: the curves and the scale move by ten and
// the scale's labels carry one decimal or none.
TEST_F(TrendWindowTest, TheValueScaleFollowsTheDataAndItsDecimalPoint) {
    struct Case {
        uint8_t decimalPoint;
        double low, high;
    };
    const Case cases[] = {
        {1, 200.0, 258.5},
        {0, 2000,  2585 }
    };
    qint64 t = kT0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.decimalPoint);
        for (int i = 0; i < 40; ++i)
            emit core.blockStored(BlockZero(t += 1000, static_cast<int16_t>(2000 + 15 * i), 2300,
                                            500, c.decimalPoint));
        window.chart()->xAxis->setRange((t - 39'000) / 1000.0, t / 1000.0); // these 40 only
        const QCPRange range = valueRange();
        EXPECT_LE(range.lower, c.low);
        EXPECT_GE(range.upper, c.high);
        EXPECT_GT(range.lower, c.low - (c.high - c.low) * 0.2);
        EXPECT_LT(range.upper, c.high + (c.high - c.low) * 0.2);
        EXPECT_EQ(window.chart()->yAxis->numberPrecision(), c.decimalPoint == 1 ? 1 : 0);
    }
}

TEST_F(TrendWindowTest, LampsDrawBandsAndTheCursorReadsTheNearestSample) {
    constexpr uint16_t kAl2 = 0x1000;
    feed({Sample(kT0, 120.5, 125, 40, 1, 0), Sample(kT0 + 1500, 121.0, 125, 42.5, 1, kAl2),
          Sample(kT0 + 3000, 121.5, 125, 45, 1, kAl2), Sample(kT0 + 4500, 122.0, 125, 47, 1, 0)});
    window.chart()->xAxis->setRange(kT0 / 1000.0 - 1, kT0 / 1000.0 + 5);
    const auto band = window.chart()->band(1)->data(); // AL2
    ASSERT_GE(band->size(), 2);
    EXPECT_DOUBLE_EQ(band->constBegin()->key, (kT0 + 1500) / 1000.0);
    EXPECT_TRUE(window.chart()->band(0)->data()->isEmpty()); // AL1 never lit

    const QString text = window.chart()->traceAt(kT0 + 1400);
    EXPECT_TRUE(text.contains(QStringLiteral("PV 121.0"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("输出 42.5%"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("AL2"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("AL1"))) << text.toStdString();

    // Moving the mouse over the chart puts the same kind of text in the readout.
    QCustomPlot *chart = window.chart();
    const int x = static_cast<int>(chart->xAxis->coordToPixel((kT0 + 4500) / 1000.0));
    const QPoint over(x, chart->axisRect()->rect().center().y());
    QMouseEvent move(QEvent::MouseMove, over, chart->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(chart, &move);
    EXPECT_TRUE(find<QLabel>("Readout")->text().contains(QStringLiteral("PV 122.0")))
        << find<QLabel>("Readout")->text().toStdString();
}

// A day at 2 samples a second, shown whole: the graph gets a few points per pixel column and
// still the one spike.
TEST_F(TrendWindowTest, ADayShownWholeIsThinnedToThePixelColumnsKeepingTheSpike) {
    std::vector<tc::TrendSample> day = Flat(kT0, 172'800, 500, 100, 100);
    day[100'000].pv = 333.3;
    window.hide(); // a hidden window only collects; showing it draws once
    feed(day);
    window.show();
    window.chart()->xAxis->setRange(kT0 / 1000.0, (kT0 + 86'400'000) / 1000.0);
    const auto pv = points(TrendCurve::Pv);
    EXPECT_LE(static_cast<int>(pv.size()), 2 * window.chart()->axisRect()->width() + 2);
    EXPECT_TRUE(std::any_of(pv.begin(), pv.end(), [](auto p) { return p.second == 333.3; }));
}

TEST_F(TrendWindowTest, ARecordFileOpensIntoTheChartFromItsFirstToItsLastRow) {
    EXPECT_FALSE(find<QPushButton>("OpenRecordButton")->isEnabled()); // no reader given
    EXPECT_FALSE(window.openRecordFile(QStringLiteral("/nowhere.csv")));

    feed(Flat(kT0, 10, 1000, 100, 100)); // live samples of today
    const qint64 yesterday = kT0 - 86'400'000;
    QString asked;
    window.setRecordFileReader([&](const QString &path) {
        asked = path;
        return path.endsWith(QStringLiteral("empty.csv")) ? std::vector<tc::TrendSample>{}
                                                          : Flat(yesterday, 3600, 1500, 80, 90, 0);
    });
    EXPECT_TRUE(find<QPushButton>("OpenRecordButton")->isEnabled());
    EXPECT_FALSE(window.openRecordFile(QStringLiteral("/data/empty.csv")));
    EXPECT_TRUE(window.following());

    ASSERT_TRUE(window.openRecordFile(QStringLiteral("/data/record-day.csv")));
    EXPECT_EQ(asked, QStringLiteral("/data/record-day.csv"));
    EXPECT_FALSE(window.following());
    EXPECT_DOUBLE_EQ(timeRange().lower, yesterday / 1000.0);
    EXPECT_DOUBLE_EQ(timeRange().upper, (yesterday + 3599 * 1500) / 1000.0);
    const auto pv = points(TrendCurve::Pv);
    ASSERT_FALSE(pv.empty());
    EXPECT_EQ(pv.front().second, 80);
    EXPECT_EQ(window.chart()->yAxis->numberPrecision(), 0);
}

// A real record file of rows, one a second from start, PV 1, 2, 3 ...; the bytes of one row.
qint64 WriteRecordFile(const QString &path, qint64 start, int rows) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tc::RecordHeaderLine(tc::kPointStyle));
    qint64 rowBytes = 0;
    for (int i = 0; i < rows; ++i) {
        tc::RecordRow row;
        row.wallMs = start + i * 1000;
        row.pv = 1000 + i;
        row.sv = 50;
        row.out = 10;
        const QByteArray line = tc::RecordRowLine(row, tc::kPointStyle);
        rowBytes = line.size();
        file.write(line);
    }
    return rowBytes;
}

// The button's way: the file is read on another thread while the window goes on (the reader
// waits for the test, which a read on the window thread would never get past), the button
// says so and takes no second file; a file beyond the bound shows its newest rows and says so.
TEST_F(TrendWindowTest, ARecordFileIsReadOffTheWindowThreadAndABigOneShowsItsNewestRows) {
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("record-big.csv"));
    const qint64 rowBytes = WriteRecordFile(big, kT0, 1000);
    const QString small = dir.filePath(QStringLiteral("record-small.csv"));
    WriteRecordFile(small, kT0 - 86'400'000, 10);
    QSemaphore go;
    QThread *readOn = nullptr;
    window.setRecordFileReader([&](const QString &path) {
        readOn = QThread::currentThread();
        go.tryAcquire(1, 5000); // on the window thread, the test's release would never come
        return tc::ReadRecordSamplesWithin(path, 100 * rowBytes);
    });
    QSignalSpy read(&window, &tc::TrendWindow::recordRead);
    auto *open = find<QPushButton>("OpenRecordButton");
    auto *notice = find<QLabel>("RecordNotice");

    ASSERT_TRUE(window.readRecordFile(big));
    EXPECT_TRUE(window.readingRecord());
    EXPECT_EQ(open->text(), QStringLiteral("正在读取…"));
    EXPECT_FALSE(open->isEnabled());
    EXPECT_FALSE(window.readRecordFile(small)) << "one file at a time";
    EXPECT_FALSE(window.openRecordFile(small));
    window.addEventLine(kT0, QStringLiteral("meanwhile"));
    QTest::qWait(20); // the window's events go on meanwhile
    EXPECT_EQ(find<QListWidget>("EventList")->count(), 1);
    go.release();
    ASSERT_TRUE(read.wait(5000));
    EXPECT_TRUE(read.at(0).at(0).toBool());
    ASSERT_NE(readOn, nullptr);
    EXPECT_NE(readOn, window.thread());
    EXPECT_FALSE(window.readingRecord());
    EXPECT_EQ(open->text(), QStringLiteral("打开记录…"));
    EXPECT_TRUE(open->isEnabled());

    ASSERT_EQ(history.loadedCount(), 100u);
    EXPECT_EQ(history.at(0).wallMs, kT0 + 900'000);
    EXPECT_DOUBLE_EQ(history.at(0).pv, 1900);
    EXPECT_DOUBLE_EQ(history.at(99).pv, 1999);
    EXPECT_DOUBLE_EQ(timeRange().lower, (kT0 + 900'000) / 1000.0);
    EXPECT_DOUBLE_EQ(timeRange().upper, (kT0 + 999'000) / 1000.0);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().startsWith(QStringLiteral("记录文件过大（")))
        << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains(tc::LocaleDateTimeText(kT0 + 900'000, window.locale())));

    // A file within the bound, opened the tests' way through the same reader: whole, no notice.
    go.release();
    ASSERT_TRUE(window.openRecordFile(small));
    EXPECT_EQ(history.loadedCount(), 10u);
    EXPECT_FALSE(notice->isVisible());
}

// The panel closing while a file is read: the rows read reach no window and no history.
TEST_F(TrendWindowTest, AWindowClosedWhileItsRecordFileIsReadTakesNothingAfterwards) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record-day.csv"));
    WriteRecordFile(path, kT0, 100);
    QSemaphore go;
    auto *other = new tc::TrendWindow(&history, QFont());
    QPointer<tc::TrendWindow> alive(other);
    other->setRecordFileReader([&go](const QString &file) {
        go.tryAcquire(1, 5000);
        return tc::ReadRecordSamples(file);
    });
    other->show();
    ASSERT_TRUE(other->readRecordFile(path));
    other->close();
    delete other;
    go.release();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(history.loadedCount(), 0u);
}

TEST_F(TrendWindowTest, SavesTheChartAsAPng) {
    feed(Flat(kT0, 100, 1000, 100, 110));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trend.png"));
    ASSERT_TRUE(window.savePng(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    const QImage image(path);
    EXPECT_EQ(image.size(), window.chart()->size());
    EXPECT_FALSE(window.savePng(dir.filePath(QStringLiteral("missing/trend.png"))));
}

TEST_F(TrendWindowTest, EventLinesCarryTheirTimeAndTheOldestGoBeyondTheLimit) {
    window.addEventLine(kT0, QStringLiteral("端口打开 /dev/ttyUSB0"));
    auto *list = find<QListWidget>("EventList");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(),
              tc::LocaleDateTimeText(kT0) + QStringLiteral("   端口打开 /dev/ttyUSB0"));
    for (int i = 1; i <= tc::TrendWindow::kMaxEventLines; ++i)
        window.addEventLine(kT0 + i, QString::number(i));
    EXPECT_EQ(list->count(), tc::TrendWindow::kMaxEventLines);
    EXPECT_TRUE(list->item(0)->text().endsWith(QStringLiteral("   1")));
}

// The day's event file is read in pages off the window thread: the newest 2,000 lines first,
// above the lines logged meanwhile, and earlier pages on demand, until the file's start.
TEST_F(TrendWindowTest, TheEventFileIsReadInPagesFromItsEndAndPagedBackOnDemand) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("events.log"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const int total = 5000;
    for (int i = 0; i < total; ++i)
        file.write(tc::EventLine(
            tc::LoggedEvent{kT0 + i, tc::EventKind::Write, QStringLiteral("event %1").arg(i)}));
    file.close();
    auto *list = find<QListWidget>("EventList");
    auto *earlier = find<QPushButton>("EarlierEventsButton");
    window.setEventFile(path, QFileInfo(path).size());
    window.addEventLine(kT0 + total, QStringLiteral("logged meanwhile"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.readingEvents(); }, 5000));
    ASSERT_EQ(list->count(), tc::kEventPageLines + 1);
    EXPECT_TRUE(list->item(0)->text().endsWith(QStringLiteral("   event 3000")));
    EXPECT_TRUE(list->item(list->count() - 2)->text().endsWith(QStringLiteral("   event 4999")));
    EXPECT_TRUE(list->item(list->count() - 1)->text().endsWith(QStringLiteral("logged meanwhile")));
    ASSERT_TRUE(earlier->isVisible());
    earlier->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.readingEvents(); }, 5000));
    EXPECT_EQ(list->count(), 2 * tc::kEventPageLines + 1);
    EXPECT_TRUE(list->item(0)->text().endsWith(QStringLiteral("   event 1000")));
    earlier->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.readingEvents(); }, 5000));
    EXPECT_EQ(list->count(), total + 1);
    EXPECT_TRUE(list->item(0)->text().endsWith(QStringLiteral("   event 0")));
    EXPECT_FALSE(earlier->isVisible()) << "the file's start is reached";
}

// The value axes' captions stand level above their axes with the legend between them, none
// of them over the curves; the axes themselves carry no turned caption.
TEST_F(TrendWindowTest, TheAxisCaptionsAndTheLegendStandAboveTheCurves) {
    feed(Flat(kT0, 100, 1000, 100, 110));
    tc::TrendChart *chart = window.chart();
    chart->replot(QCustomPlot::rpImmediateRefresh);
    EXPECT_TRUE(chart->yAxis->label().isEmpty());
    EXPECT_TRUE(chart->yAxis2->label().isEmpty());
    EXPECT_EQ(chart->leftCaption()->text(), QStringLiteral("PV / SV"));
    EXPECT_EQ(chart->rightCaption()->text(), QStringLiteral("输出 %"));
    const QRect curves = chart->axisRect()->rect();
    for (QCPLayoutElement *above : {static_cast<QCPLayoutElement *>(chart->leftCaption()),
                                    static_cast<QCPLayoutElement *>(chart->rightCaption()),
                                    static_cast<QCPLayoutElement *>(chart->legend)})
        EXPECT_LE(above->outerRect().bottom(), curves.top());
    // Each caption over its own axis: the left one from the left edge, the right one to the
    // right edge, the legend between them.
    EXPECT_TRUE(chart->leftCaption()->textFlags() & Qt::AlignLeft);
    EXPECT_TRUE(chart->rightCaption()->textFlags() & Qt::AlignRight);
    EXPECT_LE(chart->leftCaption()->outerRect().left(), chart->yAxis->axisRect()->left());
    EXPECT_GE(chart->rightCaption()->outerRect().right(), curves.right());
    EXPECT_GT(chart->legend->outerRect().left(), chart->leftCaption()->outerRect().left());
    EXPECT_LT(chart->legend->outerRect().right(), chart->rightCaption()->outerRect().right());
}

// Two hours in view: the ticks show the times and the date only once.
TEST_F(TrendWindowTest, TheTimeAxisShowsTheDateOnce) {
    const qint64 noon = QDateTime(QDate(2026, 12, 15), QTime(12, 0)).toMSecsSinceEpoch();
    feed(Flat(noon, 2 * 60 + 1, 60'000, 100, 110));
    window.chart()->showRange(noon, noon + 2 * 3600'000);
    window.chart()->replot(QCustomPlot::rpImmediateRefresh);
    const QVector<QString> labels =
        window.chart()->bandRect()->axis(QCPAxis::atBottom)->tickVectorLabels();
    ASSERT_GE(labels.size(), 3);
    const QString date = QLocale().toString(QDate(2026, 12, 15), QLocale::ShortFormat);
    EXPECT_TRUE(labels.first().endsWith(u'\n' + date)) << labels.first().toStdString();
    for (int i = 1; i < labels.size(); ++i)
        EXPECT_FALSE(labels[i].contains(u'\n')) << labels[i].toStdString();
}

// A curve at the top or bottom of what is shown keeps a tenth of the axis free beyond it.
TEST_F(TrendWindowTest, TheValueAxesLeaveHeadroomAboveAndBelowTheData) {
    std::vector<tc::TrendSample> samples;
    for (int i = 0; i < 100; ++i)
        samples.push_back(Sample(kT0 + i * 1000, 100 + i, 150, i)); // PV 100..199, output 0..99 %
    feed(samples);
    window.chart()->xAxis->setRange(kT0 / 1000.0, (kT0 + 99'000) / 1000.0);
    for (QCPAxis *axis : {window.chart()->yAxis, window.chart()->yAxis2}) {
        const double low = axis == window.chart()->yAxis ? 100 : 0;
        const double high = axis == window.chart()->yAxis ? 199 : 99;
        const QCPRange range = axis->range();
        EXPECT_NEAR(range.upper - high, (high - low) * tc::TrendChart::kHeadroom, 1e-9);
        EXPECT_NEAR(low - range.lower, (high - low) * tc::TrendChart::kHeadroom, 1e-9);
    }
    EXPECT_GE(tc::TrendChart::kHeadroom, 0.08);
    // A flat line stands in the middle of its minimum span, with the same headroom.
    const QCPRange flat = tc::TrendChart::valueRange(50, 50, 10);
    EXPECT_DOUBLE_EQ(flat.lower, 45 - 10 * tc::TrendChart::kHeadroom);
    EXPECT_DOUBLE_EQ(flat.upper, 55 + 10 * tc::TrendChart::kHeadroom);
}

// An event line longer than the list is wide is cut; its tooltip holds all of it.
TEST_F(TrendWindowTest, AnEventLineCarriesItsWholeTextAsItsTooltip) {
    const QString text =
        QStringLiteral("SV 写入 100.0 -> 120.0 已确认 (105 ms) ") + QString(300, u'x');
    window.addEventLine(kT0, text);
    const QListWidgetItem *item = find<QListWidget>("EventList")->item(0);
    EXPECT_EQ(item->toolTip(), item->text());
    EXPECT_TRUE(item->toolTip().endsWith(text));
}

} // namespace
