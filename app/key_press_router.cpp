#include "app/key_press_router.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>

namespace {

// A shortcut the platform binds to an editing action (Ctrl+V, Ctrl+A, Ctrl+Z ...): the field
// acts on it, and whatever character the key also carries is not typed.
bool IsEditingShortcut(const QKeyEvent &key) {
    if (!(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    for (int k = QKeySequence::UnknownKey + 1; k <= QKeySequence::Cancel; ++k)
        if (key.matches(static_cast<QKeySequence::StandardKey>(k)))
            return true;
    return false;
}

// Types the characters of text into field one key event each, through the field's filter.
void TypeEach(QObject *field, const QString &text) {
    for (const QChar c : text) {
        const int code = c.unicode() == 8 ? int(Qt::Key_Backspace) : 0;
        QKeyEvent one(QEvent::KeyPress, code, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &one);
    }
}

} // namespace

void KeyPressRouter::watch(QObject *field, KeyHandler handler) {
    m_handlers.insert(field, std::move(handler));
    field->installEventFilter(this);
}

bool KeyPressRouter::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::InputMethod)
        return false;
    const auto handler = m_handlers.constFind(watched);
    if (handler == m_handlers.constEnd())
        return false;
    if (event->type() == QEvent::InputMethod)
        return routeCommit(watched, *static_cast<const QInputMethodEvent *>(event));
    return routeKey(watched, *handler, *static_cast<const QKeyEvent *>(event));
}

bool KeyPressRouter::routeKey(QObject *field, const KeyHandler &handler, const QKeyEvent &key) {
    if (IsEditingShortcut(key))
        return false;
    // Delete types "\x7f" on some platforms; it edits like a cursor key and is no character.
    if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab || key.key() == Qt::Key_Delete)
        return false;
    QChar typed;
    if (key.key() == Qt::Key_Backspace) {
        typed = QChar(8);
    } else if (key.text().size() == 1) {
        typed = key.text().front();
    } else if (key.text().isEmpty()) {
        return false;
    } else {
        TypeEach(field, key.text());
        return true;
    }
    handler(field, typed);
    return typed.isNull();
}

// The committed text is typed key by key; what the input method is still composing (shown,
// not yet in the field) reaches the field unchanged. A replacement of text around the cursor
// that comes with a commit is dropped with it.
bool KeyPressRouter::routeCommit(QObject *field, const QInputMethodEvent &event) {
    if (event.commitString().isEmpty())
        return false;
    TypeEach(field, event.commitString());
    QInputMethodEvent composing(event.preeditString(), event.attributes());
    QCoreApplication::sendEvent(field, &composing);
    return true;
}
