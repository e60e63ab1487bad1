#pragma once
#include <QChar>
#include <QHash>
#include <QObject>
#include <functional>

class QInputMethodEvent;
class QKeyEvent;

// Hands each character typed into a watched field to that field's key handler before the field
// sees it. The handler may clear the character to QChar(0), and the key is then dropped as if
// it had never been pressed. Every way the keyboard puts text into a field goes through here:
// a key with Ctrl, Alt or Meta that carries text ("a" with Alt), a key event carrying several
// characters and an input method's committed text are handed over one character at a time, as
// if each had been typed on its own, so "abc12345678" committed at once leaves "123456" and
// "。" is dropped. Cursor keys, Delete, Tab and the editing shortcuts (paste, copy, cut, undo,
// select all ...) go straight to the field: pasted text is not filtered.
class KeyPressRouter : public QObject {
  public:
    using KeyHandler = std::function<void(QObject *sender, QChar &key)>;

    using QObject::QObject;
    void watch(QObject *field, KeyHandler handler);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    bool routeKey(QObject *field, const KeyHandler &handler, const QKeyEvent &key);
    bool routeCommit(QObject *field, const QInputMethodEvent &event);

    QHash<QObject *, KeyHandler> m_handlers;
};
