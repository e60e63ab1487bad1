// The trend window with four overview stations overlaid, from generated readings of the
// overview (two hours, a round every 5 s, station 4 silent for ten minutes), for looking at it
// and for the screenshot in the README: trend_overlay_demo [hours]
#include "app/panel_look.h"
#include "station_trend_day.h"
#include "trend/station_picker.h"
#include "trend/trend_window.h"
#include "trend_day.h"

#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QTimer>

// Builds one history for the panel and one set of trends for the stations, both from generated
// samples ending about now, and shows them in a single trend window. Both stores are declared
// before the window, which takes their addresses, so they outlive it. The cursor is placed by a
// timer that can only fire once app.exec() runs the event loop.
int main(int argc, char **argv) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    const int hours = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2;
    constexpr qint64 kRoundMs = 5000; // five stations listed
    const qint64 rounds = hours * 3600'000LL / kRoundMs;
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - rounds * kRoundMs;

    tc::TrendHistory own;
    // Same span as the rounds but a sample every 1.5 s: two hours are 1440 rounds or 7,200,000 ms,
    // so 4800 samples.
    for (qint64 i = 0; i < rounds * kRoundMs / 1500; ++i)
        own.AddSample(bench::DaySample(i, 1500, start));
    tc::StationTrends trends;
    trends.setStations({
        {1, "炉1"  },
        {2, "炉2"  },
        {3, "炉3"  },
        {4, "三区"},
        {5, "炉5"  }
    });
    // Two thirds into the span: with two hours, 80 minutes after start.
    const qint64 silentFrom = start + rounds * kRoundMs * 2 / 3;
    // Indexed directly by station number, hence six slots for stations up to 5. A silent round
    // leaves the count as it was, so valueReadings repeats its last number.
    int answered[6] = {};
    for (qint64 i = 0; i < rounds; ++i)
        for (uint8_t station = 2; station <= 5; ++station) {
            // Stations are staggered by a second each; station 5 lands on the next round's start,
            // still ahead of that round's station 2.
            const qint64 at = start + i * kRoundMs + station * 1000;
            const bool silent = station == 4 && at >= silentFrom && at < silentFrom + 600'000;
            if (!silent)
                ++answered[station];
            tc::StationReading r = bench::StationDayReading(station, at, start, answered[station]);
            if (silent) {
                r.link = tc::StationReading::Link::Silent;
                r.missedInARow = 1; // no new values while silent
            }
            trends.noteReading(r);
        }

    tc::TrendWindow window(&own, PanelFont(Face::MsSansSerif, 11));
    window.setStationTrends(&trends, [] { return std::optional<uint8_t>(1); });
    window.setFollowMinutes(hours * 60);
    window.setRecordFileReader(&tc::ReadRecordSamples);
    window.addEventLine(silentFrom, QStringLiteral("站 4 通讯中断"));
    window.addEventLine(silentFrom + 600'000,
                        QStringLiteral("站 4 通讯恢复：中断期间 3 次读取无应答"));
    window.move(20, 20);
    window.show();
    for (int key : {2, 3, 4, 5})
        window.stationPicker()->setOverlaid(key, true);
    window.stationPicker()->setOverlaid(1, true); // a fifth: refused on screen
    QTimer::singleShot(300, &window, [&window] {
        QCustomPlot *chart = window.chart();
        const QRect rect = chart->axisRect()->rect();
        const QPoint p(rect.left() + rect.width() * 2 / 5, rect.center().y());
        QMouseEvent move(QEvent::MouseMove, p, chart->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // sendEvent delivers before it returns and takes no ownership, so the event can live on
        // the stack and the replot comes after its handling.
        QCoreApplication::sendEvent(chart, &move);
        chart->replot();
    });
    return app.exec();
}
