#include "app/load_view.h"

#include "app/panel_services.h"
#include "app/tform1.h"
#include "app/users_view.h"
#include "core/panel_core.h"
#include "load/load_confirm.h"
#include "load/load_manager.h"
#include "load/load_window.h"
#include "overview/overview_window.h"
#include "overview/station_list.h"
#include "overview/station_poller.h"
#include "overview/station_services.h"
#include "publish/publisher.h"
#include "record/recorder.h"

#include <QAction>
#include <QDir>
#include <QTimer>

#include <map>
#include <memory>

namespace {

QString LoadsFolder(TForm1 &form) {
    return QDir(form.Services->recorder()->folder()).filePath(QStringLiteral("loads"));
}

tc::LoadManager *Manager(TForm1 &form) {
    return form.findChild<tc::LoadManager *>(QStringLiteral("LoadManager"));
}

QString StationName(TForm1 &form, uint8_t station) {
    if (auto *poller = form.findChild<tc::StationPoller *>(QStringLiteral("StationPoller")))
        for (const tc::StationReading &r : poller->readings())
            if (r.id.station == station)
                return r.id.name;
    return {};
}

// The panel's own station first, then the overview's others.
std::vector<tc::LoadStation> Stations(TForm1 &form) {
    std::vector<tc::LoadStation> out;
    const std::optional<uint8_t> own = form.Core->line().station();
    if (own)
        out.push_back({*own, StationName(form, *own)});
    if (auto *poller = form.findChild<tc::StationPoller *>(QStringLiteral("StationPoller")))
        for (const tc::StationReading &r : poller->readings())
            if (!own || r.id.station != *own)
                out.push_back({r.id.station, r.id.name});
    return out;
}

// Every stored reading goes to the manager: the panel's own block 0 with the decimal point
// known (as its record takes it), and each new value reading of an overview station while the
// overview polls (as that station's record takes it), the panel's own station left to the
// panel's reads.
void FeedRows(TForm1 &form, tc::LoadManager &manager) {
    QObject::connect(form.Core, &tc::PanelCore::blockStored, &manager,
                     [&form, &manager](const tc::BlockStoredEvent &e) {
                         const std::optional<uint8_t> station = form.Core->line().station();
                         if (e.block == 0 && e.decimalPointKnown && station)
                             manager.addRow(*station, tc::RowFromImage(e.image, e.wallMs));
                     });
    auto *poller = form.findChild<tc::StationPoller *>(QStringLiteral("StationPoller"));
    if (!poller)
        return;
    auto seen = std::make_shared<std::map<uint8_t, int>>();
    QObject::connect(poller, &tc::StationPoller::readingChanged, &manager,
                     [&form, &manager, poller, seen](int index) {
                         if (index < 0 || size_t(index) >= poller->readings().size())
                             return;
                         const tc::StationReading &r = poller->readings()[size_t(index)];
                         int &last = (*seen)[r.id.station];
                         if (r.valueReadings == last)
                             return;
                         last = r.valueReadings;
                         const std::optional<uint8_t> own = form.Core->line().station();
                         if (poller->polling() && r.valuesKnown && r.valueReadings > 0 &&
                             (!own || *own != r.id.station))
                             manager.addRow(r.id.station, tc::RowFromReading(r));
                     });
}

// Where a load's start and end are confirmed before they happen, for every load window of the
// panel. With users off: the box with 确认 / 取消, as always. With users on the start and the end
// are signed process changes: the role table (an engineer's), then the user's password again
// and a meaning (执行 / 审核) through the users' signing gate, which logs every refusal (a
// wrong password, a cancel, a role below); the signature goes into the load's event line.
tc::LoadApproval ConfirmLoadStep(TForm1 &form, QWidget *parent, tc::LoadStep step,
                                 const QString &what) {
    UsersView *users = FindUsersView(form);
    if (!users || !users->session().usersOn())
        return tc::AskLoadConfirmation(parent, step, what);
    // "在站 3开始炉次 2417？\n零件…" -> "炉次：在站 3开始炉次 2417", as the refusal names it.
    QString line = what.section(QLatin1Char('\n'), 0, 0);
    if (line.endsWith(QStringLiteral("？")))
        line.chop(1);
    const tc::GateAnswer answer =
        users->signingGate()(tc::UserAction::Loads, QStringLiteral("炉次：") + line);
    return {answer.go, answer.signature, answer.refusal};
}

} // namespace

void OpenLoads(TForm1 &form, uint8_t station) {
    tc::LoadManager *manager = Manager(form);
    if (!manager)
        return;
    // The record's folder may have moved since: new loads and the list go there; a running
    // load keeps its file.
    manager->setFolder(LoadsFolder(form));
    auto *window = form.findChild<tc::LoadWindow *>(QStringLiteral("LoadWindow"));
    if (!window) {
        window = new tc::LoadWindow(
            *manager, [&form] { return Stations(form); }, &form);
        window->setConfirm([&form](QWidget *parent, tc::LoadStep step, const QString &what) {
            return ConfirmLoadStep(form, parent, step, what);
        });
    }
    if (station != 0)
        window->prepareStart(station);
    window->show();
    window->raise();
    window->activateWindow();
}

void AttachLoads(TForm1 &form, QAction *action) {
    tc::EventLog *log = form.Services->eventLog();
    tc::Recorder *recorder = form.Services->recorder();
    if (!log || !recorder) {
        ShowServiceOff(action);
        return;
    }
    auto *manager = new tc::LoadManager(&form);
    manager->setObjectName(QStringLiteral("LoadManager"));
    manager->setLine(&form.Core->line());
    manager->setEventLog(log);
    manager->setStationName([&form](uint8_t station) { return StationName(form, station); });
    if (tc::Publisher *publisher = form.Services->publisher())
        QObject::connect(manager, &tc::LoadManager::loadEvent, publisher,
                         &tc::Publisher::publishEvent);
    FeedRows(form, *manager);
    // At the first turn of the event loop, in the record's folder as it stands then: whoever
    // made the window may still set it (a test's folder of its own).
    QTimer::singleShot(0, manager, [&form, manager] {
        manager->setFolder(LoadsFolder(form));
        manager->recover();
    });
    QObject::connect(action, &QAction::triggered, &form, [&form] { OpenLoads(form); });
}

void ConnectLoadStart(TForm1 &form, tc::OverviewWindow &overview) {
    QObject::connect(&overview, &tc::OverviewWindow::loadStartAsked, &form,
                     [&form](uint8_t station) { OpenLoads(form, station); });
}
