#include "app/view_buttons.h"

#include "app/panel_look.h"
#include "app/record_view.h"
#include "app/tform1.h"

#include <QFrame>
#include <QKeySequence>
#include <QPushButton>

namespace {

constexpr ViewButton kViewButtons[] = {
    {"RecordButton", "记录", Qt::Key_F6, 416, &AttachRecordView},
};

} // namespace

void InstallViewButtons(TForm1 &form) {
    for (const ViewButton &v : kViewButtons) {
        auto *button = new QPushButton(QString::fromUtf8(v.caption), form.Panel2);
        button->setObjectName(QString::fromLatin1(v.name));
        button->setGeometry(kViewButtonX, v.y, kViewButtonWidth, kViewButtonHeight);
        ApplyLook(button, Look::Control);
        button->setShortcut(QKeySequence(v.key));
        v.attach(form, button);
    }
}
