#pragma once

class QAction;
class QPushButton;
class TForm1;

// The buttons that open the panel's further windows, in the free area of Panel2 below the
// program control buttons (Panel27 ends at y 345), one row each: x 880, 97 x 25, the
// window's button font, a function key as shortcut.
struct ViewButton {
    const char *name;    // objectName
    const char *caption; // UTF-8
    int key;             // Qt::Key
    int y;               // on Panel2
    // Builds what the view needs behind the button (for the record: the recorder and the
    // event log, working from the start) and connects the button to open its window.
    void (*attach)(TForm1 &form, QPushButton *button);
};

// A view reached through the tools button's menu instead of a button of its own: the free
// area holds three rows of buttons, so the further windows share one button, "工具" (F12),
// in the row below them. Each entry keeps its own function key, which works with the menu
// closed.
struct MenuView {
    const char *name;    // objectName of the menu's action
    const char *caption; // UTF-8
    int key;             // Qt::Key
    // Builds what the view needs and connects the action to open its window.
    void (*attach)(TForm1 &form, QAction *action);
};

// 476, not the 480 of the rows' 32 px rhythm: it ends at 501, clear of Memo13 (y 503).
inline constexpr int kToolsButtonY = 476;

inline constexpr int kViewButtonX = 880;
inline constexpr int kViewButtonWidth = 97;
inline constexpr int kViewButtonHeight = 25;

// Creates every button of the table on form.Panel2 and attaches its view, then the tools
// button "ToolsButton" with one action per menu view.
void InstallViewButtons(TForm1 &form);
