#include "app/record_view.h"

#include "app/panel_look.h"
#include "app/tform1.h"
#include "record/event_log.h"
#include "record/event_watcher.h"
#include "record/record_window.h"
#include "record/recorder.h"

#include <QLocale>
#include <QPushButton>

namespace {

const QString kCaption = QStringLiteral("记录");
const QString kCaptionStopped = QStringLiteral("记录(停止)");

} // namespace

RecordView::RecordView(TForm1 &form, QPushButton *button)
    : QObject(&form), m_form(form), m_button(button) {
    setObjectName(QStringLiteral("RecordView"));
    const tc::RecordSettings settings = tc::RecordSettings::Load();

    m_recorder = new tc::Recorder(this);
    m_recorder->setObjectName(QStringLiteral("Recorder"));
    m_recorder->setCsvStyle(tc::CsvStyleFor(QLocale()));
    m_recorder->setFolder(settings.folder);
    m_recorder->setEnabled(settings.enabled);
    m_recorder->listenTo(*form.Core);

    m_log = new tc::EventLog(this);
    m_log->setObjectName(QStringLiteral("EventLog"));
    m_log->setFolder(settings.folder);
    m_watcher = new tc::EventWatcher(*m_log, this);
    m_watcher->listenTo(*form.Core);
    m_watcher->listenTo(*m_recorder);

    connect(m_recorder, &tc::Recorder::stateChanged, this, &RecordView::showState);
    connect(button, &QPushButton::clicked, this, &RecordView::open);
    showState();
}

void RecordView::open() {
    if (!m_window) {
        m_window = new tc::RecordWindow(*m_recorder, &m_form);
        m_window->setFont(PanelFont(Face::MsSansSerif, 11));
        connect(m_window, &tc::RecordWindow::folderChanged, m_log, &tc::EventLog::setFolder);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void RecordView::showState() {
    const bool stopped = m_recorder->state() == tc::RecorderState::Stopped;
    m_button->setText(stopped ? kCaptionStopped : kCaption);
    m_button->setToolTip(stopped ? m_recorder->stopReason() : QString());
}

void AttachRecordView(TForm1 &form, QPushButton *button) { new RecordView(form, button); }
