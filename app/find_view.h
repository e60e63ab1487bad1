#pragma once

class QAction;
class QComboBox;
class QString;
class TForm1;

// The connection wizard behind the tools menu's 查找 (F10): built at the first press, it reaches
// the panel only through the panel's own controls, as the operator would.
void AttachFind(TForm1 &form, QAction *action);

// The operator chooses text in a drop-down: the item when the list holds it, else the text
// typed in one go. The box's own change handler runs as for a choice made by hand.
void ChooseInDropDown(QComboBox *box, const QString &text);
