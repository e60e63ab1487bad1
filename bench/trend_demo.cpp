// The trend window with six generated hours and a few events, on the screen, for looking at
// it and for the screenshot in the README: trend_demo [hours [width height]] (1000x700 unless
// given)
#include "app/panel_look.h"
#include "trend/trend_window.h"
#include "trend_day.h"

#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QTimer>

int main(int argc, char **argv) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    const int hours = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 6;
    constexpr qint64 kStepMs = 1500; // block 0 at the panel's rate
    const qint64 count = hours * 3600'000LL / kStepMs;
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - count * kStepMs;

    tc::TrendHistory history;
    for (qint64 i = 0; i < count; ++i)
        history.AddSample(bench::DaySample(i, kStepMs, start));
    tc::TrendWindow window(&history, PanelFont(Face::MsSansSerif, 11));
    window.setFollowMinutes(hours * 60);
    // The panel's reader, so "打开记录…" is live here as it is there.
    window.setRecordFileReader(&tc::ReadRecordSamples);
    const char *events[] = {"端口打开 /tmp/tcsim/ttyTC0", "RUN 已发送", "AL1 亮", "AL1 灭",
                            "SV 写入 100.0 -> 120.0 已确认 (105 ms)"};
    qint64 at = start;
    for (const char *text : events)
        window.addEventLine(at += 47 * 60'000, QString::fromUtf8(text));
    if (argc > 3)
        window.resize(QString::fromLocal8Bit(argv[2]).toInt(),
                      QString::fromLocal8Bit(argv[3]).toInt());
    window.move(argc > 3 ? 0 : 20, argc > 3 ? 0 : 20);
    window.show();
    // The cursor over the chart at two thirds of the time, as an operator reads a value.
    QTimer::singleShot(300, &window, [&window] {
        QCustomPlot *chart = window.chart();
        const QRect rect = chart->axisRect()->rect();
        const QPoint p(rect.left() + rect.width() * 2 / 3, rect.center().y());
        QMouseEvent move(QEvent::MouseMove, p, chart->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(chart, &move);
        chart->replot();
    });
    return app.exec();
}
