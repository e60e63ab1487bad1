#pragma once
#include <QString>
#include <functional>

class QWidget;

// Every modal message of the panel goes through here ("打开串口错误" and the like): a modal box
// with an OK button, or, when a hook is set, a call of the hook instead (tests record the text).
// A non-empty detail goes under the text as the box's informative text (why the port would
// not open); the hook gets the text alone.
void ShowPanelMessage(QWidget *parent, const QString &text, const QString &detail = {});

using MessageHook = std::function<void(const QString &)>;
// An empty hook brings the modal box back.
void SetMessageHook(MessageHook hook);
