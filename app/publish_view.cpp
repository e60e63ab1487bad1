#include "app/publish_view.h"

#include "app/panel_look.h"
#include "app/tform1.h"
#include "modbus/frames.h"
#include "publish/publish_window.h"
#include "publish/publisher.h"
#include "record/event_log.h"

#include <QAction>
#include <QComboBox>
#include <QPointer>

namespace {

void OpenPublishWindow(TForm1 &form, tc::Publisher *publisher) {
    auto *window = form.findChild<tc::PublishWindow *>(QStringLiteral("PublishWindow"));
    if (!window) {
        window = new tc::PublishWindow(*publisher, &form);
        window->setFont(PanelFont(Face::MsSansSerif, 11));
    }
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void AttachPublish(TForm1 &form, QAction *action) {
    auto *publisher = new tc::Publisher(&form);
    publisher->setObjectName(QStringLiteral("Publisher"));
    publisher->listenTo(*form.Core);
    // The record's event log, made by the view buttons before the tools menu.
    if (auto *log = form.findChild<tc::EventLog *>())
        publisher->listenTo(*log);
    // The window's station box, for events before the first read; held weakly, as an event may
    // come while the window is being taken down.
    publisher->setStationSource([box = QPointer<QComboBox>(form.ComboBox1)] {
        return box ? tc::StationFromText(box->currentText()) : std::nullopt;
    });
    publisher->apply(tc::PublishSettings::Load());
    QObject::connect(action, &QAction::triggered, &form,
                     [&form, publisher] { OpenPublishWindow(form, publisher); });
}
