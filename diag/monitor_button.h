#pragma once

class QPushButton;
class QWidget;

namespace tc {

class PanelCore;

// Hooks the traffic monitor to its button on the main window: the counters start listening
// to the core at once and keep counting for the panel's life; the window is made at the
// first press and shown, raised and activated at each.
void AttachMonitor(QWidget *mainWindow, PanelCore *core, QPushButton *button);

} // namespace tc
