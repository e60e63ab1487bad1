#pragma once
#include <QWidget>

class QPushButton;

namespace tc {
class PanelCore;
}

// The buttons that open the panel's further views, in the free area of the main panel below
// the program control buttons (x 880, 97 x 25, the window's button font). Each row names its
// button, caption, shortcut and place, and the function that hooks the view to its button
// and to the panel core.
struct ViewButton {
    const char *name;    // objectName
    const char *caption; // UTF-8
    int key;             // Qt::Key of the shortcut
    int y;               // in Panel2
    void (*attach)(QWidget *mainWindow, tc::PanelCore *core, QPushButton *button);
};

// Creates the table's buttons on panel and hooks each view.
void AddViewButtons(QWidget *mainWindow, QWidget *panel, tc::PanelCore *core);
