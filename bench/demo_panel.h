#pragma once
// The panel as the benchmarks and demos start it: shown, the link typed into the port box,
// the port opened and 通讯 ticked, each through the control the operator would use.
#include "app/tform1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace bench {

inline void OpenPortAndCommunicate(TForm1 &form, const QString &link) {
    form.show();
    form.ComboBox4->setEditText(link);
    form.ComboBox4Change();
    form.BitBtn7->click();
    form.CheckBox2->click();
}

} // namespace bench
