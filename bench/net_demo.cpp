// The panel polling a controller behind a network address, with the traffic monitor open, for
// looking at it: net_demo ADDRESS [SHOT.png]. It types the address into the port box, opens
// it, ticks "通讯", opens the traffic monitor and, given a file name, writes a picture of the
// screen's two windows after 4 s and ends.
#include "app/panel_look.h"
#include "app/tform1.h"
#include "net/port_link.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

int main(int argc, char **argv) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    const QString address =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("tcp://127.0.0.1:4001");
    const QString shot = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    TForm1 form(new tc::PortLink);
    form.move(0, 0);
    form.show();
    form.ComboBox4->setEditText(address);
    form.ComboBox4Change();
    form.BitBtn7->click();
    form.CheckBox2->click();
    QTimer::singleShot(500, &form, [&form] {
        if (auto *button = form.findChild<QPushButton *>(QStringLiteral("MonitorButton")))
            button->click();
    });
    if (!shot.isEmpty()) {
        QTimer::singleShot(4000, &form, [&form, shot] {
            QWidget *monitor = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w != &form && w->isVisible() && w->isWindow() && w->width() > 200)
                    monitor = w;
            const QPixmap panel = form.grab();
            const QPixmap lines = monitor ? monitor->grab() : QPixmap();
            QPixmap both(panel.width() + lines.width(), std::max(panel.height(), lines.height()));
            both.fill(Qt::white);
            QPainter p(&both);
            p.drawPixmap(0, 0, panel);
            p.drawPixmap(panel.width(), 0, lines);
            p.end();
            both.save(shot);
            QApplication::quit();
        });
    }
    return app.exec();
}
