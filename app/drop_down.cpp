#include "app/drop_down.h"

#include <QComboBox>
#include <QLineEdit>

namespace {
// Set while the combo handles Return or the end of editing in its line edit.
constexpr char kConfirming[] = "confirmingTypedText";
} // namespace

void SetUpDropDown(QComboBox *box, const QStringList &items, const QString &startText) {
    // Return and the end of editing make the combo look the typed text up among its items and
    // report a match as activated, although the text stays as it was. The combo connects its
    // own slots to these signals when it takes the line edit, so the two connections around
    // setLineEdit mark exactly the time its slots run.
    auto *edit = new QLineEdit(box);
    const auto mark = [box](bool on) { return [box, on] { box->setProperty(kConfirming, on); }; };
    QObject::connect(edit, &QLineEdit::returnPressed, box, mark(true));
    QObject::connect(edit, &QLineEdit::editingFinished, box, mark(true));
    box->setLineEdit(edit);
    QObject::connect(edit, &QLineEdit::returnPressed, box, mark(false));
    QObject::connect(edit, &QLineEdit::editingFinished, box, mark(false));

    box->setCompleter(nullptr);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(items);
    // The start text selects its own item, so that the keyboard and the wheel move on from
    // what is shown ("COM4": Down gives "COM5"). Signals are not connected yet: nothing runs.
    const int start = box->findText(startText, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (start >= 0)
        box->setCurrentIndex(start);
    else
        box->setEditText(startText);
}

void ConnectOperatorChange(QComboBox *box, QObject *context, std::function<void()> onChange) {
    QObject::connect(box, &QComboBox::textActivated, context, [box, onChange] {
        if (!box->property(kConfirming).toBool())
            onChange();
    });
    QObject::connect(box->lineEdit(), &QLineEdit::textEdited, context, [onChange] { onChange(); });
}
