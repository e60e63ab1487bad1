// The parameter window against a running simulator, for looking at it and for the README's
// picture: params_demo LINK [--restore]. It opens the port, ticks "通讯", backs up, changes
// three items of the file as if it came from another controller, and compares that file with
// the controller; with --restore it then presses 恢复, which shows the restore's preview.
#include "app/panel_look.h"
#include "app/tform1.h"
#include "params/params_window.h"
#include "serial/serial_adapter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

namespace {

// The items the demo file differs in, and by how much (raw words).
struct Change {
    const char *name;
    int delta;
};
constexpr Change kChanges[] = {
    {"AL1", 50 },
    {"P1",  3  },
    {"AL2", -20}
};

void ChangeFile(const QString &path) {
    tc::ParameterSet set;
    if (!tc::LoadParameterSet(path, set, nullptr))
        return;
    const tc::RegisterLayout layout;
    for (tc::ParameterEntry &e : set.entries)
        for (const Change &c : kChanges)
            if (e.name == QLatin1String(c.name)) {
                e.raw = static_cast<uint16_t>(e.raw + c.delta);
                e.text = tc::ValueText(*layout.find(e.name), e.raw, set.decimalPoint);
            }
    tc::SaveParameterSet(set, path, nullptr);
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    const QString link = argc > 1 ? QString::fromLocal8Bit(argv[1]) : "/tmp/tcsim/ttyTC0";
    const bool restore = app.arguments().contains(QStringLiteral("--restore"));
    TForm1 form(new tc::SerialAdapter);
    form.show();
    form.ComboBox4->setEditText(link);
    form.ComboBox4Change();
    form.BitBtn7->click();
    form.CheckBox2->click();
    QTimer::singleShot(1500, &form, [&form, restore] {
        form.findChild<QAction *>(QStringLiteral("ParamsAction"))->trigger();
        auto *window = form.findChild<tc::ParamsWindow *>();
        window->setGeometry(20, 20, 760, 900);
        QObject::connect(window, &tc::ParamsWindow::jobEnded, window, [window, restore] {
            static int ended = 0;
            if (++ended == 1) {
                ChangeFile(window->file());
                window->compare();
            } else if (ended == 2 && restore) {
                window->restore();
            }
        });
        window->backup();
    });
    return app.exec();
}
