// The panel with the connection wizard scanning a port, on the screen, for the screenshot in
// the README: find_demo PORT [first last]. The wizard scans stations first..last (15-18 by
// default) at 9600 and 19200 baud in every format, against whatever answers on PORT (tcsim
// with --line-model for a realistic line).
#include "app/panel_look.h"
#include "app/tform1.h"
#include "find/find_window.h"
#include "find/scope_box.h"
#include "serial/serial_adapter.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTimer>

int main(int argc, char **argv) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString port = QString::fromLocal8Bit(argv[1]);
    const int first = argc > 3 ? QString::fromLocal8Bit(argv[2]).toInt() : 15;
    const int last = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 18;
    TForm1 form(new tc::SerialAdapter);
    form.move(0, 0);
    form.show();
    form.ComboBox4->setEditText(port);
    form.ComboBox4Change();
    form.findChild<QAction *>(QStringLiteral("FindAction"))->trigger();
    auto *wizard = form.findChild<tc::FindWindow *>(QStringLiteral("FindWindow"));
    wizard->scopeBox()->setOnlyPort(port);
    wizard->scopeBox()->setBauds({9600, 19200});
    wizard->scopeBox()->setStations(first, last);
    wizard->move(300, 200);
    QTimer::singleShot(500, wizard, [wizard] { wizard->startScan(); });
    return app.exec();
}
