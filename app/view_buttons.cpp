#include "app/view_buttons.h"

#include "app/panel_look.h"
#include "app/record_view.h"
#include "app/tform1.h"
#include "diag/monitor_button.h"

#include <QKeySequence>
#include <QPushButton>

namespace {

void AttachMonitorView(TForm1 &form, QPushButton *button) {
    tc::AttachMonitor(&form, form.Core, button);
}

constexpr ViewButton kViewButtons[] = {
    {"RecordButton", "记录", Qt::Key_F6, 416, &AttachRecordView},
    {"MonitorButton", "通讯监视", Qt::Key_F7, 448, &AttachMonitorView},
};

} // namespace

void InstallViewButtons(TForm1 &form) {
    for (const ViewButton &v : kViewButtons) {
        auto *button = new QPushButton(QString::fromUtf8(v.caption), form.Panel2);
        button->setObjectName(QString::fromLatin1(v.name));
        button->setGeometry(kViewButtonX, v.y, kViewButtonWidth, kViewButtonHeight);
        ApplyLook(button, Look::Control);
        button->setShortcut(QKeySequence(v.key));
        // The view buttons stay out of the tab chain of the main panel's controls.
        button->setFocusPolicy(Qt::ClickFocus);
        v.attach(form, button);
    }
}
