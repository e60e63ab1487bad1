#include "app/message_box.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {
MessageHook &Hook() {
    static MessageHook hook;
    return hook;
}
} // namespace

void ShowPanelMessage(QWidget *parent, const QString &text, const QString &detail) {
    if (Hook()) {
        Hook()(text);
        return;
    }
    // A plain box titled with the program's name, no icon, one OK button.
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                    parent);
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    box.exec();
}

void SetMessageHook(MessageHook hook) { Hook() = std::move(hook); }
