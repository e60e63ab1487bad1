#pragma once
#include <QStringList>
#include <functional>

class QComboBox;
class QObject;

// An editable drop-down as the panel uses it: the operator picks an item or types any text.
// No inline completion (typing "19" in a list holding "19200" must stay "19") and Return adds
// no item.
void SetUpDropDown(QComboBox *box, const QStringList &items, const QString &startText);

// Runs onChange once for each change the operator makes: once per item picked and once per
// keystroke that edits the text, with the text as it then stands. Texts set by the program
// (setCurrentText, setEditText) do not run it, and neither do Return or leaving the field,
// which only confirm a text already typed. Call after SetUpDropDown.
void ConnectOperatorChange(QComboBox *box, QObject *context, std::function<void()> onChange);
