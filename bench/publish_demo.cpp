// The publishing settings window against a running simulator and broker, for looking at it and
// for the README's picture: publish_demo LINK. It opens the port, ticks "通讯" and opens 发布;
// the settings come from publish.conf, so run it with XDG_CONFIG_HOME pointing at a folder of
// its own holding one that turns publishing on.
#include "app/panel_look.h"
#include "app/tform1.h"
#include "demo_panel.h"
#include "publish/publish_window.h"
#include "serial/serial_adapter.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

int main(int argc, char **argv) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    const QString link = argc > 1 ? QString::fromLocal8Bit(argv[1]) : "/tmp/tcsim/ttyTC0";
    TForm1 form(new tc::SerialAdapter);
    bench::OpenPortAndCommunicate(form, link);
    QTimer::singleShot(500, &form, [&form] {
        form.findChild<QAction *>(QStringLiteral("PublishAction"))->trigger();
        if (auto *window = form.findChild<tc::PublishWindow *>())
            window->move(40, 40);
    });
    return app.exec();
}
