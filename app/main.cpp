#include "app/panel_services.h"
#include "app/qt_translations.h"
#include "app/tform1.h"
#include "core/panel_core.h"
#include "net/port_link.h"

#include <QApplication>

int main(int, char *argv[]) {
    // The layout is in screen pixels and is not adapted to the screen's resolution.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // The panel reads no argument, and neither does Qt: "-stylesheet FILE", "-reverse",
    // "-platform NAME" and the rest take no effect. QT_QPA_PLATFORM still chooses the platform.
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    InstallQtTranslations(app);
    // The line and the services that listen to it come first; the window is handed them.
    auto *link = new tc::PortLink;
    link->keepRecentInSettings();
    auto *core = new tc::PanelCore(link);
    auto *services = new PanelServices(*core, ServiceSwitches::Load(), nullptr);
    TForm1 form(core, services);
    form.show();
    return app.exec();
}
