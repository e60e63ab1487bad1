#pragma once

class QPushButton;
class QWidget;

namespace tc {

class LineDiagnostics;
class PanelCore;

// Hooks the traffic monitor to its button on the main window, over the counters that listen to
// the core for the panel's life: the window is made at the first press and shown, raised and
// activated at each.
void AttachMonitor(QWidget *mainWindow, PanelCore *core, LineDiagnostics *diagnostics,
                   QPushButton *button);

} // namespace tc
