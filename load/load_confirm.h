#pragma once
#include <QString>
#include <functional>

class QWidget;

namespace tc {

enum class LoadStep { Start, End };

// The one place where the operator confirms a load's start or end before it happens: the load
// window asks it with what is about to happen ("开始炉次 2417，站 3 ..."), and goes ahead only
// on true. A confirmation with a signature (the password again and its meaning) takes this
// place by LoadWindow::setConfirm.
using LoadConfirm = std::function<bool(QWidget *parent, LoadStep step, const QString &what)>;

// The default: a box with "确认" and "取消".
bool AskLoadConfirmation(QWidget *parent, LoadStep step, const QString &what);

} // namespace tc
