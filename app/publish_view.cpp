#include "app/publish_view.h"

#include "app/panel_look.h"
#include "app/panel_services.h"
#include "app/tform1.h"
#include "modbus/frames.h"
#include "publish/publish_window.h"
#include "publish/publisher.h"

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
    tc::Publisher *publisher = form.Services->publisher();
    if (!publisher) {
        ShowServiceOff(action);
        return;
    }
    // The window's station box, for events before the first read; held weakly, as an event may
    // come while the window is being taken down.
    publisher->setStationSource([box = QPointer<QComboBox>(form.ComboBox1)] {
        return box ? tc::StationFromText(box->currentText()) : std::nullopt;
    });
    QObject::connect(action, &QAction::triggered, &form,
                     [&form, publisher] { OpenPublishWindow(form, publisher); });
}
