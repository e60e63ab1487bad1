/*
 * Keeps a button's caption and tooltip in step with the recorder's state and opens the record
 * window from that button. The constructor connects the recorder's state changes to showState()
 * and clicks to open(). The window is made at the first open(), which also links its folder and
 * check signals to the event log.
 */
#include "app/record_view.h"

#include "app/panel_look.h"
#include "app/panel_services.h"
#include "app/tform1.h"
#include "record/event_log.h"
#include "record/record_window.h"
#include "record/recorder.h"
#include "record/station_recorders.h"

#include <QDateTime>
#include <QPushButton>

namespace {

const QString kCaption = QStringLiteral("记录");
const QString kCaptionStopped = QStringLiteral("记录(停止)");

} // namespace

RecordView::RecordView(TForm1 &form, QPushButton *button)
    : QObject(&form), m_form(form), m_button(button) {
    setObjectName(QStringLiteral("RecordView"));
    tc::Recorder *recorder = form.Services->recorder();
    // With no recorder neither signal is connected. That matters because open() and showState()
    // both dereference the recorder without a check, so open() may be called only when there is
    // one.
    if (!recorder) {
        ShowServiceOff(button);
        return;
    }
    connect(recorder, &tc::Recorder::stateChanged, this, &RecordView::showState);
    connect(button, &QPushButton::clicked, this, &RecordView::open);
    // The signal reports later changes only, so the caption for the present state is set here.
    showState();
}

void RecordView::open() {
    // The QPointer turns null if the window is destroyed, and the next call builds a new one. The
    // connections sit inside this branch so that repeated opens don't double them.
    if (!m_window) {
        m_window = new tc::RecordWindow(*m_form.Services->recorder(), &m_form);
        m_window->setFont(PanelFont(Face::MsSansSerif, 11));
        if (tc::StationRecorders *records = m_form.Services->stationRecorders())
            m_window->showStations(*records);
        connect(m_window, &tc::RecordWindow::folderChanged, m_form.Services->eventLog(),
                &tc::EventLog::setFolder);
        // A check of the records is itself a fact of the record.
        connect(m_window, &tc::RecordWindow::checkFinished, m_form.Services->eventLog(),
                [log = m_form.Services->eventLog()](bool, const QString &verdict) {
                    log->append(tc::EventKind::Record, QDateTime::currentMSecsSinceEpoch(),
                                QStringLiteral("校验记录：") + verdict);
                });
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void RecordView::showState() {
    const tc::Recorder *recorder = m_form.Services->recorder();
    const bool stopped = recorder->state() == tc::RecorderState::Stopped;
    m_button->setText(stopped ? kCaptionStopped : kCaption);
    // The empty string clears the reason of an earlier stop once recording runs again.
    m_button->setToolTip(stopped ? recorder->stopReason() : QString());
}

// The view is a child of the form, which deletes it.
void AttachRecordView(TForm1 &form, QPushButton *button) { new RecordView(form, button); }

#include "moc_record_view.cpp"
