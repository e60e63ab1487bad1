#include "app/tform1.h"
#include "serial/serial_adapter.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    // The layout is in screen pixels and is not adapted to the screen's resolution.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    TForm1 form(new tc::SerialAdapter);
    form.show();
    return app.exec();
}
