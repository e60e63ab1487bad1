#include "app/view_buttons.h"

#include "app/panel_look.h"
#include "app/tform1.h"
#include "trend/trend_history.h"
#include "trend/trend_window.h"

#include <QDir>
#include <QKeySequence>
#include <QPushButton>
#include <QStandardPaths>

namespace {

// Where records and event files live unless the operator picks another folder.
QString DefaultRecordFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/tcpanel");
}

void OpenTrend(TForm1 &form, tc::TrendHistory *history) {
    auto *window = form.findChild<tc::TrendWindow *>(QStringLiteral("TrendWindow"));
    if (!window) {
        window = new tc::TrendWindow(history, PanelFont(Face::MsSansSerif, 11), &form);
        window->setRecordFolder(DefaultRecordFolder());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

// The history keeps the last 24 hours from the panel's start, whether the window is open
// or not; the window is built at the first press.
void AttachTrend(TForm1 &form, QPushButton *button) {
    auto *history = new tc::TrendHistory(&form);
    history->setObjectName(QStringLiteral("TrendHistory"));
    QObject::connect(form.Core, &tc::PanelCore::blockStored, history,
                     &tc::TrendHistory::blockStored);
    QObject::connect(button, &QPushButton::clicked, &form,
                     [&form, history] { OpenTrend(form, history); });
}

constexpr ViewButton kViewButtons[] = {
    {"TrendButton", "趋势", 384, Qt::Key_F5, AttachTrend},
};

} // namespace

void AddViewButtons(TForm1 &form) {
    for (const ViewButton &row : kViewButtons) {
        auto *button = new QPushButton(QString::fromUtf8(row.caption), form.Panel2);
        button->setObjectName(QString::fromLatin1(row.name));
        button->setGeometry(kViewButtonX, row.y, kViewButtonWidth, kViewButtonHeight);
        ApplyLook(button, Look::Control);
        button->setShortcut(QKeySequence(row.key));
        row.attach(form, button);
    }
}
