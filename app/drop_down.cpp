#include "app/drop_down.h"

#include <QComboBox>
#include <QLineEdit>

void SetUpDropDown(QComboBox *box, const QStringList &items, const QString &startText) {
    box->setEditable(true);
    box->setCompleter(nullptr);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(items);
    box->setCurrentText(startText);
}

void ConnectOperatorChange(QComboBox *box, QObject *context, std::function<void()> onChange) {
    QObject::connect(box, &QComboBox::textActivated, context, [onChange] { onChange(); });
    QObject::connect(box->lineEdit(), &QLineEdit::textEdited, context,
                     [onChange] { onChange(); });
}
