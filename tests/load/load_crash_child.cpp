// A panel's load manager in a process of its own, for the crash test: it starts load "1" on
// station 1 in the folder given (or takes an open one up again, as the panel does at its
// start), then adds a row every 2 ms and prints each row's PV once its write returned, until
// it is killed.
#include "load/load_manager.h"
#include "record/event_log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    tc::EventLog log;
    log.setFolder(folder + "/log");
    tc::LoadManager manager;
    manager.setFolder(folder + "/loads");
    manager.setEventLog(&log);
    auto row = [](double pv) {
        tc::RecordRow r;
        r.wallMs = QDateTime::currentMSecsSinceEpoch();
        r.pv = pv;
        r.sv = 100;
        r.decimalPoint = 1;
        r.runGroup = 1;
        r.runSegment = 1;
        r.lamps[5] = true;
        return r;
    };
    double pv = argc > 2 ? QString::fromLatin1(argv[2]).toDouble() : 0;
    manager.addRow(1, row(pv));
    if (manager.recover().isEmpty()) {
        tc::LoadFields fields;
        fields.number = "1";
        fields.endWithProgram = true;
        if (!manager.start(1, fields).isEmpty())
            return 3;
    }
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        pv += 0.1;
        manager.addRow(1, row(pv));
        std::printf("%.1f\n", pv);
        std::fflush(stdout);
    });
    timer.start(2);
    return app.exec();
}
