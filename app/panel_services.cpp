#include "app/panel_services.h"

#include "core/panel_core.h"
#include "diag/line_diagnostics.h"
#include "publish/publish_settings.h"
#include "publish/publisher.h"
#include "record/event_log.h"
#include "record/event_watcher.h"
#include "record/record_sealer.h"
#include "record/record_window.h"
#include "record/recorder.h"
#include "record/station_recorders.h"
#include "trend/trend_history.h"

#include <QAction>
#include <QDateTime>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QSettings>

ServiceSwitches ServiceSwitches::Load() {
    const QSettings s(QStringLiteral("tcpanel"), QStringLiteral("tcpanel"));
    ServiceSwitches on;
    on.record = s.value(QStringLiteral("services/record"), true).toBool();
    on.trend = s.value(QStringLiteral("services/trend"), true).toBool();
    on.monitor = s.value(QStringLiteral("services/monitor"), true).toBool();
    on.publish = s.value(QStringLiteral("services/publish"), true).toBool();
    return on;
}

PanelServices::PanelServices(tc::PanelCore &core, const ServiceSwitches &on, QObject *parent)
    : QObject(parent), m_on(on) {
    setObjectName(QStringLiteral("Services"));
    if (on.record) {
        // The record and its event log, in the folder and on/off state kept in the settings.
        const tc::RecordSettings settings = tc::RecordSettings::Load();
        m_recorder = new tc::Recorder(this);
        m_recorder->setObjectName(QStringLiteral("Recorder"));
        m_recorder->setCsvStyle(tc::CsvStyleFor(QLocale()));
        m_recorder->setFolder(settings.folder);
        m_recorder->setEnabled(settings.enabled);
        m_recorder->listenTo(core);
        m_stationRecorders = new tc::StationRecorders(this);
        m_stationRecorders->setObjectName(QStringLiteral("StationRecorders"));
        m_stationRecorders->setCsvStyle(tc::CsvStyleFor(QLocale()));
        m_stationRecorders->setFolder(settings.folder);
        m_stationRecorders->setEnabled(settings.enabled);
        // Each record file closed gets its SHA-256 into the event log.
        auto *sealer = new tc::RecordSealer(this);
        sealer->setObjectName(QStringLiteral("RecordSealer"));
        sealer->listenTo(*m_recorder);
        sealer->listenTo(*m_stationRecorders);
        sealer->sealAtQuit(*m_recorder, *m_stationRecorders);

        m_log = new tc::EventLog(this);
        m_log->setObjectName(QStringLiteral("EventLog"));
        m_log->setFolder(settings.folder);
        sealer->setLog(m_log);
        m_watcher = new tc::EventWatcher(*m_log, this);
        m_watcher->setObjectName(QStringLiteral("EventWatcher"));
        m_watcher->listenTo(core);
        m_watcher->listenTo(*m_recorder);
        m_watcher->listenTo(*m_stationRecorders);
    }
    if (on.trend) {
        // The last 24 hours from the panel's start, whether the trend window is open or not.
        m_history = new tc::TrendHistory(this);
        m_history->setObjectName(QStringLiteral("TrendHistory"));
        connect(&core, &tc::PanelCore::blockStored, m_history, &tc::TrendHistory::blockStored);
    }
    if (on.monitor) {
        // Counting from the start, so the monitor opened later shows the whole session.
        m_diagnostics = new tc::LineDiagnostics(&core, this);
        m_diagnostics->setObjectName(QStringLiteral("LineDiagnostics"));
    }
    if (on.publish) {
        // Listens from the start; it connects to a broker only when its settings say so.
        m_publisher = new tc::Publisher(this);
        m_publisher->setObjectName(QStringLiteral("Publisher"));
        m_publisher->listenTo(core);
        if (m_log)
            m_publisher->listenTo(*m_log);
        if (m_watcher)
            m_watcher->setPlantActor([p = m_publisher] { return p->plantActor(); });
        QString refused;
        m_publisher->apply(tc::PublishSettings::Load(&refused));
        // A settings file edited by hand that does not parse leaves publishing off, and says so.
        if (!refused.isEmpty() && m_log)
            m_log->append(tc::EventKind::Publish, QDateTime::currentMSecsSinceEpoch(), 0,
                          QStringLiteral("发布：设置文件未采用：%1").arg(refused),
                          tc::PanelActor());
    }
}

namespace {

const QString kServiceOff = QStringLiteral("启动时已关闭");

} // namespace

void ShowServiceOff(QPushButton *button) {
    button->setEnabled(false);
    button->setToolTip(kServiceOff);
    // The panel's look gives button texts one colour in every state; a greyed-out one is grey.
    QPalette palette = button->palette();
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    button->setPalette(palette);
}

void ShowServiceOff(QAction *action) {
    action->setEnabled(false);
    action->setToolTip(kServiceOff);
}

#include "moc_panel_services.cpp"
