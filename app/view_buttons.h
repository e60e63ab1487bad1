#pragma once
#include <QtGlobal>

class QPushButton;
class TForm1;

// The buttons that open the views beside the panel, in the free area of Panel2 below the
// program control box: x 880, 97 x 25 each, in the window's button font, with a function key.
// Each row's attach runs once when the window is built: it sets up what the view keeps while
// closed (the trend's history listens to the core from the start) and what a press opens.
struct ViewButton {
    const char *name;
    const char *caption;
    int y; // in Panel2
    int key; // Qt::Key
    void (*attach)(TForm1 &form, QPushButton *button);
};

inline constexpr int kViewButtonX = 880;
inline constexpr int kViewButtonWidth = 97;
inline constexpr int kViewButtonHeight = 25;

void AddViewButtons(TForm1 &form);
