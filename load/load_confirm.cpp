/*
 * Asks the operator, in a modal box, whether a load may start or end, and reports the choice as a
 * bool.
 */
#include "load/load_confirm.h"

#include <QMessageBox>
#include <QPushButton>

namespace tc {

bool AskLoadConfirmation(QWidget *parent, LoadStep step, const QString &what) {
    QMessageBox box(QMessageBox::Question,
                    step == LoadStep::Start ? QStringLiteral("开始炉次")
                                            : QStringLiteral("结束炉次"),
                    what, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("LoadConfirmBox"));
    QPushButton *yes = box.addButton(QStringLiteral("确认"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.exec();
    // Only the confirm button gives true; cancelling or closing the box gives false.
    return box.clickedButton() == yes;
}

} // namespace tc
