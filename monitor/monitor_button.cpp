/*
 * Opens the traffic monitor from a button, using one window again for each press.
 */
#include "monitor/monitor_button.h"

#include "diag/line_diagnostics.h"
#include "monitor/monitor_window.h"

#include <QPointer>
#include <QPushButton>

namespace tc {

void AttachMonitor(QWidget *mainWindow, PanelCore *core, LineDiagnostics *diagnostics,
                   QPushButton *button) {
    QObject::connect(button, &QPushButton::clicked, mainWindow, [=] {
        // Looked up among the main window's children at each press, so no pointer is kept that
        // could outlive the window.
        auto *window =
            mainWindow->findChild<MonitorWindow *>(QString(), Qt::FindDirectChildrenOnly);
        if (!window)
            window = new MonitorWindow(core, diagnostics, mainWindow);
        window->show();
        window->raise();
        window->activateWindow();
    });
}

} // namespace tc
