#pragma once
#include <QApplication>
#include <QTimer>
#include <QWidget>

// Shows the window, closes it at the event loop's first turn and runs the loop as the program
// does. Returns the loop's exit code: 0 when closing the window ended it, 99 when the loop was
// still running 5 s later.
inline int ShowCloseAndRun(QWidget &window) {
    window.show();
    QTimer::singleShot(0, &window, [&window] { window.close(); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    return QApplication::exec();
}
