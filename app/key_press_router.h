#pragma once
#include <QChar>
#include <QHash>
#include <QObject>
#include <functional>

// Hands each typed character of a watched field to that field's key handler before the field
// sees it. The handler may clear the character to QChar(0), and the key is then dropped as if
// it had never been pressed. Only keys that type one character come here (backspace as
// character 8); cursor keys, Delete, Tab and shortcuts with Ctrl, Alt or Meta (paste among
// them) go straight to the field.
class KeyPressRouter : public QObject {
public:
    using KeyHandler = std::function<void(QObject *sender, QChar &key)>;

    using QObject::QObject;
    void watch(QObject *field, KeyHandler handler);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QHash<QObject *, KeyHandler> m_handlers;
};
