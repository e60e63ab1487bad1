#pragma once
#include "app/message_box.h"

#include <QString>
#include <QStringList>

// Records the text of every message the panel shows, in place of the modal box, for as long as
// it lives; the box comes back when it goes.
class MessageRecorder {
  public:
    MessageRecorder() {
        SetMessageHook([this](const QString &text) { texts << text; });
    }
    ~MessageRecorder() { SetMessageHook({}); }
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    QStringList texts;
};
