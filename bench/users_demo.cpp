// The panel with users on, for the pictures of the login area and the users window: a users
// file in a folder of its own with an administrator, an engineer and an operator.
// Usage: users_demo panel|window|sign [LINK]
//   panel   the operator 李四 logged in: the login area, the controls an operator may not use
//           greyed out
//   window  the administrator logged in, the users window open beside the panel
//   sign    the engineer 王工 logged in, the signature dialog of a restore
// With LINK (the simulator's pseudo-terminal) the panel polls it.
#include "app/panel_look.h"
#include "app/tform1.h"
#include "app/users_view.h"
#include "demo_panel.h"
#include "serial/serial_adapter.h"
#include "users/user_dialogs.h"
#include "users/users_window.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char **argv) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray("panel");
    const bool window = mode == "window";
    QTemporaryDir dir;
    TForm1 form(new tc::SerialAdapter);
    UsersView *users = FindUsersView(form);
    if (!users)
        return 1;
    users->useFile(dir.filePath(QStringLiteral("users.json")), tc::HashLimits::Minimum());
    tc::UserSession &s = users->session();
    s.turnOn(QStringLiteral("管理员"), QStringLiteral("admin-demo"), users->nowMs(), nullptr);
    s.addUser(QStringLiteral("王工"), QStringLiteral("engineer-demo"), tc::Role::Engineer, nullptr);
    s.addUser(QStringLiteral("李四"), QStringLiteral("operator-demo"), tc::Role::Operator, nullptr);
    s.addUser(QStringLiteral("张三"), QStringLiteral("operator-demo"), tc::Role::Operator, nullptr);
    s.setEnabled(QStringLiteral("张三"), false, nullptr);
    s.setPlantRoles(
        {
            {QStringLiteral("scada-line3"), tc::Role::Operator}
    },
        nullptr);
    users->logout();
    if (window)
        users->login(QStringLiteral("管理员"), QStringLiteral("admin-demo"));
    else if (mode == "sign")
        users->login(QStringLiteral("王工"), QStringLiteral("engineer-demo"));
    else
        users->login(QStringLiteral("李四"), QStringLiteral("operator-demo"));
    if (argc > 2)
        bench::OpenPortAndCommunicate(form, QString::fromLocal8Bit(argv[2]));
    else
        form.show();
    form.move(0, 0); // the whole window on a 1280-pixel screen
    if (window)
        QTimer::singleShot(300, &form, [users, &form] {
            users->openUsersWindow();
            if (auto *w = form.findChild<tc::UsersWindow *>(QStringLiteral("UsersWindow")))
                w->move(300, 180);
        });
    if (mode == "sign")
        QTimer::singleShot(300, &form, [&form] {
            auto *dialog = new tc::SignatureDialog(
                QStringLiteral("王工"), QStringLiteral("参数恢复（文件 backup-2026-12-18.json）"),
                &form);
            dialog->move(360, 300);
            dialog->show();
        });
    return app.exec();
}
