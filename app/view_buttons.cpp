#include "app/view_buttons.h"

#include "app/panel_look.h"
#include "diag/monitor_button.h"

#include <QKeySequence>
#include <QPushButton>

namespace {

constexpr int kViewButtonX = 880;
constexpr int kViewButtonWidth = 97;
constexpr int kViewButtonHeight = 25;

constexpr ViewButton kViewButtons[] = {
    {"MonitorButton", "通讯监视", Qt::Key_F7, 448, &tc::AttachMonitor},
};

} // namespace

void AddViewButtons(QWidget *mainWindow, QWidget *panel, tc::PanelCore *core) {
    for (const ViewButton &row : kViewButtons) {
        auto *button = new QPushButton(QString::fromUtf8(row.caption), panel);
        button->setObjectName(QString::fromLatin1(row.name));
        button->setGeometry(kViewButtonX, row.y, kViewButtonWidth, kViewButtonHeight);
        ApplyLook(button, Look::Control);
        button->setShortcut(QKeySequence(row.key));
        // The view buttons stay out of the tab chain of the main panel's controls.
        button->setFocusPolicy(Qt::ClickFocus);
        row.attach(mainWindow, core, button);
    }
}
