#pragma once
#include <QString>
#include <functional>
#include <utility>

class QWidget;

namespace tc {

enum class LoadStep { Start, End };

// What a confirmation answers: go ahead or not; with a signature (users on) the signature's
// text ("签名：王工，2026-12-18T08:02:03.123+01:00，执行") for the load's event line, and when
// refused why ("签名被拒绝：密码错误"; empty: the operator cancelled). A plain bool is a
// confirmation without a signature.
struct LoadApproval {
    LoadApproval(bool go = false, QString signature = {}, QString refusal = {})
        : go(go), signature(std::move(signature)), refusal(std::move(refusal)) {}
    bool go;
    QString signature;
    QString refusal;
};

// The one place where the operator confirms a load's start or end before it happens: the load
// window asks it with what is about to happen ("开始炉次 2417，站 3 ..."), and goes ahead only
// when it answers go. A confirmation with a signature (the password again and its meaning)
// takes this place by LoadWindow::setConfirm.
using LoadConfirm =
    std::function<LoadApproval(QWidget *parent, LoadStep step, const QString &what)>;

// The default: a box with "确认" and "取消".
bool AskLoadConfirmation(QWidget *parent, LoadStep step, const QString &what);

} // namespace tc
