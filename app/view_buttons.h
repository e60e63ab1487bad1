#pragma once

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

inline constexpr int kViewButtonX = 880;
inline constexpr int kViewButtonWidth = 97;
inline constexpr int kViewButtonHeight = 25;

// Creates every button of the table on form.Panel2 and attaches its view.
void InstallViewButtons(TForm1 &form);
