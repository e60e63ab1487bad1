// The station overview against a running simulator with several controllers on its line, for
// looking at it and for the README's picture: overview_demo LINK [STATION...]. It opens the
// port, ticks "通讯", lists the stations (1 2 3 4 unless given) and switches the overview's
// polling on. Run it with XDG_CONFIG_HOME pointing at a folder of its own: the list is kept in
// the settings.
#include "app/panel_look.h"
#include "app/tform1.h"
#include "demo_panel.h"
#include "overview/overview_window.h"
#include "serial/serial_adapter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

int main(int argc, char **argv) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    const QString link = argc > 1 ? QString::fromLocal8Bit(argv[1]) : "/tmp/tcsim/ttyTC0";
    std::vector<int> stations;
    for (int i = 2; i < argc; ++i)
        stations.push_back(QString::fromLocal8Bit(argv[i]).toInt());
    if (stations.empty())
        stations = {1, 2, 3, 4};
    TForm1 form(new tc::SerialAdapter);
    bench::OpenPortAndCommunicate(form, link);
    QTimer::singleShot(500, &form, [&form, stations] {
        form.findChild<QAction *>(QStringLiteral("OverviewAction"))->trigger();
        auto *window = form.findChild<tc::OverviewWindow *>();
        window->setGeometry(40, 60, 900, 300);
        for (int s : stations)
            window->addStation(s, QStringLiteral("炉 %1").arg(s));
        window->setPolling(true);
    });
    return app.exec();
}
