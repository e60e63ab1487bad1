#include "app/key_press_router.h"

#include <QKeyEvent>

void KeyPressRouter::watch(QObject *field, KeyHandler handler) {
    m_handlers.insert(field, std::move(handler));
    field->installEventFilter(this);
}

bool KeyPressRouter::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto handler = m_handlers.constFind(watched);
    if (handler == m_handlers.constEnd())
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Delete types "\x7f" on some platforms; it edits like a cursor key and is no character.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Delete)
        return false;
    QChar typed;
    if (key->key() == Qt::Key_Backspace)
        typed = QChar(8);
    else if (key->text().size() == 1)
        typed = key->text().front();
    else
        return false;
    (*handler)(watched, typed);
    return typed.isNull();
}
