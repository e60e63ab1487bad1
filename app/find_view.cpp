#include "app/find_view.h"

#include "app/overview_view.h"
#include "app/tform1.h"
#include "app/users_view.h"
#include "find/find_window.h"
#include "line/line_master.h"
#include "net/port_link.h"
#include "serial/line_format.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

int FormatIndex(const QString &text) {
    for (int f = 0; f < static_cast<int>(std::size(tc::kLineFormats)); ++f)
        if (tc::FormatText(f) == text)
            return f;
    return 0;
}

// The found setting into the port box, the baud rate, the format and the station, each through
// its own change handler.
void FillPortBoxes(TForm1 &form, const tc::ScanResult &r) {
    ChooseInDropDown(form.ComboBox4, r.setting.port);
    ChooseInDropDown(form.ComboBox5, QString::number(r.setting.baud));
    ChooseInDropDown(form.ComboBox6, tc::FormatText(r.setting.format));
    ChooseInDropDown(form.ComboBox1, QString::number(r.station));
}

tc::PanelSide PanelOf(TForm1 &form) {
    tc::PanelSide side;
    side.communicating = [&form] { return form.Comm1->isOpen() && form.CheckBox2->isChecked(); };
    side.portOpen = [&form] { return form.Comm1->isOpen(); };
    side.setPortOpen = [&form](bool open) {
        if (form.Comm1->isOpen() != open)
            form.BitBtn7->click();
    };
    side.portText = [&form] { return form.ComboBox4->currentText(); };
    side.recentAddresses = [&form] {
        const auto *port = qobject_cast<const tc::PortLink *>(form.Comm1);
        return port ? port->recentAddresses() : QStringList();
    };
    side.baud = [&form] { return form.ComboBox5->currentText().toUInt(); };
    side.format = [&form] { return FormatIndex(form.ComboBox6->currentText()); };
    side.station = [&form] { return form.ComboBox1->currentText().toInt(); };
    side.use = [&form](const tc::ScanResult &r) {
        // The port the box shows is the port that is open: the port button closes the old one
        // (its event under its own name), the boxes take the found setting, the same button
        // opens the new one (its failure told as at any press) and "通讯" is ticked, as the
        // operator would. They take their turns on the line one after the other, so none
        // overtakes a press that waits out a pause of the line.
        if (form.Comm1->isOpen())
            form.BitBtn7->click();
        QPointer<TForm1> panel(&form);
        form.Core->line().run([panel, r] {
            if (panel)
                FillPortBoxes(*panel, r);
        });
        form.Core->line().run([panel] {
            if (panel && !panel->Comm1->isOpen())
                panel->BitBtn7->click();
        });
        form.Core->line().run([panel] {
            if (panel && panel->Comm1->isOpen() && !panel->CheckBox2->isChecked())
                panel->CheckBox2->click();
        });
    };
    return side;
}

void OpenFind(TForm1 &form) {
    auto *window = form.findChild<tc::FindWindow *>(QStringLiteral("FindWindow"));
    if (!window) {
        window = new tc::FindWindow(PanelOf(form), &form);
        // 使用 and 加入总览 are refused to a user without the wizard's role.
        if (UsersView *users = FindUsersView(form))
            window->setAccessCheck(users->accessCheck(tc::UserAction::Wizard));
        QObject::connect(window, &tc::FindWindow::overviewStationsAdded, &form,
                         [&form] { ReloadOverviewStations(form); });
    }
    window->refreshScope();
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void ChooseInDropDown(QComboBox *box, const QString &text) {
    const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        box->setCurrentIndex(index);
        emit box->textActivated(box->itemText(index));
        return;
    }
    box->setEditText(text);
    emit box->lineEdit()->textEdited(text);
}

void AttachFind(TForm1 &form, QAction *action) {
    QObject::connect(action, &QAction::triggered, &form, [&form] { OpenFind(form); });
}
