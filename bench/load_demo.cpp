// The load window over a folder of sample loads, for the pictures of docs/: a finished 6-hour
// load with its report made (its first page is docs/load-report.png), an earlier one broken
// off, and one running now. Usage: load_demo FOLDER [--quit-after MS]
#include "bench/load_day.h"
#include "load/load_manager.h"
#include "load/load_report.h"
#include "load/load_window.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFont>
#include <QTimer>

#include <cstdio>

// Sample loads are written straight to files under the folder's "loads" directory first, and only
// then is a manager pointed at that directory and given a reading and a running load for station
// 1. The window shows that manager until the event loop ends. All sample times count back from one
// clock reading, so the finished load, the broken-off one and the live row keep their order.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QFont::insertSubstitutions(QStringLiteral("DejaVu Sans"), {QStringLiteral("Noto Sans CJK SC")});
    app.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const QString loads = QDir(folder).filePath(QStringLiteral("loads"));
    QDir().mkpath(loads);
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    const int64_t hour = 3'600'000;
    // 6 hours at one row every 1.5 s.
    const QString done = tc::LoadFilePath(loads, QStringLiteral("2417"));
    // Rewritten on each run, so its times follow the current clock; 2416 below is kept once it
    // exists.
    QFile::remove(done);
    // 14,400 rows × 1.5 s = 21,600 s, so a start 8 hours ago puts the end 2 hours ago.
    bench::WriteDayLoad(done, QStringLiteral("2417"), now - 8 * hour, 14'400);
    const tc::LoadReportOutcome report = tc::MakeLoadReportNow(done);
    std::printf("%s %s\n", qPrintable(report.pdfPath), qPrintable(report.error));
    const QString broken = tc::LoadFilePath(loads, QStringLiteral("2416"));
    if (!QFile::exists(broken)) {
        tc::LoadFileWriter w([] { return int64_t(0); });
        tc::LoadHeader h = bench::DayLoadHeader(QStringLiteral("2416"), now - 30 * hour);
        h.fields.part = QStringLiteral("齿轮 20CrMnTi");
        w.create(broken, h);
        // Ends one hour after its start with no rows added.
        w.end(now - 29 * hour, tc::LoadResult::Interrupted, QStringLiteral("操作员中断"));
    }

    // Declared before the window that uses it, so it is destroyed after it.
    tc::LoadManager manager;
    manager.setFolder(loads);
    tc::RecordRow row;
    row.wallMs = now;
    row.pv = 312.4;
    row.sv = 320.0;
    row.decimalPoint = 1;
    manager.addRow(1, row);
    tc::LoadFields fields;
    fields.number = QStringLiteral("2418");
    fields.part = QStringLiteral("法兰 Q345");
    fields.operatorName = QStringLiteral("李工");
    fields.endWithProgram = true;
    if (!manager.running(1))
        manager.start(1, fields);
    tc::LoadWindow window(manager, [] {
        return std::vector<tc::LoadStation>{
            {1, QStringLiteral("1 号炉")},
            {3, QStringLiteral("3 号炉")}
        };
    });
    window.move(0, 0);
    window.show();
    // The option counts only after a folder argument; a delay that is not a number becomes 0 and
    // quits once the loop runs.
    if (argc > 3 && QString::fromLatin1(argv[2]) == QLatin1String("--quit-after"))
        QTimer::singleShot(QString::fromLatin1(argv[3]).toInt(), &app, &QApplication::quit);
    return app.exec();
}
