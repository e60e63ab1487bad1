/*
 * Keeps the panel's register layout from the start, names it in the event log at each port
 * opening, and builds the parameter window on first use. A load error found at the start waits in
 * a member until there is a window to show it.
 */
#include "app/params_view.h"

#include "app/panel_services.h"
#include "app/tform1.h"
#include "app/users_view.h"
#include "core/panel_core.h"
#include "params/params_window.h"
#include "record/event_log.h"
#include "record/recorder.h"
#include "serial/serial_link.h"

#include <QAction>
#include <QComboBox>

// Qt runs slots in the order they were connected, so the services must be connected to the core
// before this view for the log lines to keep their order.
ParamsView::ParamsView(TForm1 &form, QAction *action) : QObject(&form), m_form(form) {
    setObjectName(QStringLiteral("ParamsView"));
    tc::LoadSavedProfile(m_layout, &m_profileError);
    connect(action, &QAction::triggered, this, &ParamsView::open);
    // After the event log's own "port opened" line: the layout the panel reads and writes by.
    connect(form.Core, &tc::PanelCore::portChanged, this, [this](const tc::PortEvent &e) {
        // Null when the record service is switched off; the layout name then goes unlogged.
        auto *log = m_form.Services->eventLog();
        if (log && e.change == tc::PortChange::Opened)
            log->append(tc::EventKind::Port, e.wallMs,
                        QStringLiteral("寄存器配置：%1").arg(m_layout.profileName()));
    });
}

void ParamsView::open() {
    // The guarded pointer turns null if the window is destroyed, so the next opening builds and
    // wires a new one.
    if (!m_window) {
        auto *log = m_form.Services->eventLog();
        m_window = new tc::ParamsWindow(m_form.Core->line(), m_layout, log, &m_form);
        if (UsersView *users = FindUsersView(m_form)) {
            m_window->setProcessGate(users->signingGate());
            // Its buttons come back at each job's end: the role table has the last word.
            connect(m_window, &tc::ParamsWindow::jobEnded, users, &UsersView::apply);
            users->apply();
        }
        // Read from the controls at each call, so a changed port or speed is seen; the folder
        // stays empty without a recorder.
        m_window->setContextSource([this] {
            tc::ParamsContext c;
            c.port = m_form.Comm1->commName();
            c.lineSettings = QStringLiteral("%1 %2")
                                 .arg(m_form.Comm1->baudRate())
                                 .arg(m_form.ComboBox6->currentText());
            if (auto *recorder = m_form.Services->recorder())
                c.folder = recorder->folder();
            return c;
        });
        if (!m_profileError.isEmpty())
            m_window->setStatus(
                QStringLiteral("保存的寄存器配置未载入，使用内置配置：%1").arg(m_profileError));
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

// The form is the view's parent and deletes it.
void AttachParams(TForm1 &form, QAction *action) { new ParamsView(form, action); }

#include "moc_params_view.cpp"
