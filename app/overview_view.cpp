/*
 * Wires the station poller into the panel when the menu action is attached, and builds the
 * overview window at the action's first trigger. Panel readings flow from the core's blockStored
 * signal into the poller; a station chosen in the window flows back into the panel's station box.
 * The poller and the window are looked up again by object name, so those names tie the functions
 * together.
 */
#include "app/overview_view.h"

#include "app/find_view.h"
#include "app/load_view.h"
#include "app/panel_services.h"
#include "app/tform1.h"
#include "core/panel_core.h"
#include "overview/overview_window.h"
#include "overview/station_poller.h"
#include "overview/station_services.h"
#include "publish/publisher.h"
#include "record/event_log.h"
#include "trend/station_trends.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>

namespace {

tc::StationPoller *MakePoller(TForm1 &form) {
    auto *poller = new tc::StationPoller(form.Core->line(), &form);
    poller->setObjectName(QStringLiteral("StationPoller"));
    const tc::OverviewSettings settings = tc::LoadOverviewSettings();
    poller->setStations(settings.stations);
    QObject::connect(form.Core, &tc::PanelCore::blockStored, poller,
                     [&form, poller](const tc::BlockStoredEvent &e) {
                         // A block that arrives while the line has no station is dropped, as there
                         // is no number to pass with it.
                         if (const auto station = form.Core->line().station())
                             poller->notePanelBlock(*station, e.block, e.image,
                                                    e.decimalPointKnown);
                     });
    if (tc::StationRecorders *records = form.Services->stationRecorders())
        new tc::StationRecordFeed(*poller, *records, poller);
    if (tc::EventLog *log = form.Services->eventLog())
        tc::LogStationEvents(*poller, *log, poller);
    poller->setPolling(settings.polling);
    // The publisher publishes each other station of the list under a topic of its own.
    if (tc::Publisher *publisher = form.Services->publisher())
        publisher->listenTo(*poller);
    if (form.Services->trendHistory()) {
        // Each listed station's trend, kept from the start like the panel's own (趋势).
        auto *trends = new tc::StationTrends(poller);
        trends->setObjectName(QStringLiteral("StationTrends"));
        trends->listenTo(*poller);
    }
    return poller;
}

void OpenOverview(TForm1 &form, tc::StationPoller *poller) {
    // Null until the first press. Later presses find the same window, so the connections below are
    // made once and not doubled.
    auto *window = form.findChild<tc::OverviewWindow *>(QStringLiteral("OverviewWindow"));
    if (!window) {
        window = new tc::OverviewWindow(
            *poller, [&form] { return form.Core->line().station(); }, &form);
        // The panel's own station's row shows the panel's silence mark as the panel shows it.
        window->setPanelSilence([&form] {
            // isHidden reads the label's own state, so a hidden parent does not blank the text as
            // a test with isVisible would.
            const auto *mark = form.findChild<QLabel *>(QStringLiteral("SilenceMark"));
            return mark && !mark->isHidden() ? mark->text() : QString();
        });
        // The station box takes the row's station through its own change handler, as if the
        // operator had chosen it there.
        QObject::connect(window, &tc::OverviewWindow::stationChosen, &form,
                         [&form](uint8_t station) {
                             ChooseInDropDown(form.ComboBox1, QString::number(station));
                         });
        ConnectLoadStart(form, *window);
    }
    window->refresh();
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void AttachOverview(TForm1 &form, QAction *action) {
    tc::StationPoller *poller = MakePoller(form);
    QObject::connect(action, &QAction::triggered, &form,
                     [&form, poller] { OpenOverview(form, poller); });
}

void ReloadOverviewStations(TForm1 &form) {
    auto *poller = form.findChild<tc::StationPoller *>(QStringLiteral("StationPoller"));
    // Before AttachOverview has run there is nothing to reload: MakePoller reads the settings
    // itself.
    if (!poller)
        return;
    // Only the station list is taken over; the polling switch stays as it is.
    poller->setStations(tc::LoadOverviewSettings().stations);
    if (auto *window = form.findChild<tc::OverviewWindow *>(QStringLiteral("OverviewWindow")))
        window->refresh();
}
