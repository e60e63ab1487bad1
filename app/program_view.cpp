#include "app/program_view.h"

#include "app/panel_look.h"
#include "app/tform1.h"
#include "modbus/frames.h"
#include "program/program_window.h"
#include "record/day_file.h"

#include <QAction>
#include <QComboBox>
#include <iterator>

namespace {

// The window's RUN .. TURN press the panel's own buttons' handlers: the same write through
// the same path, logged the same way.
constexpr void (TForm1::*kCommandHandlers[])() = {
    &TForm1::Button1Click, &TForm1::Button2Click, &TForm1::Button3Click,
    &TForm1::Button4Click, &TForm1::Button5Click,
};
static_assert(std::size(kCommandHandlers) == tc::kProgramCommandCount);

tc::ControllerView ViewOf(const TForm1 &form) {
    const TRegisterImage &image = form.Core->state().RegisterImage;
    tc::ControllerView view;
    view.table = tc::TableFromImage(image);
    view.decimalPoint = image.DecimalPoint;
    view.statusWord = image.StatusWord;
    view.runGroup = image.RunGroup;
    view.runSegment = image.RunSegment;
    view.station = tc::StationFromText(form.ComboBox1->currentText()).value_or(1);
    return view;
}

void OpenProgram(TForm1 &form) {
    auto *window = form.findChild<tc::ProgramWindow *>(QStringLiteral("ProgramWindow"));
    if (!window) {
        tc::ProgramWindowLinks links;
        links.history = form.findChild<tc::TrendHistory *>(QStringLiteral("TrendHistory"));
        links.controller = [&form] { return ViewOf(form); };
        links.line = &form.Core->line();
        links.command = [&form](tc::ProgramCommandId id) {
            (form.*kCommandHandlers[static_cast<int>(id)])();
        };
        links.folder = tc::DefaultRecordFolder() + QStringLiteral("/programs");
        window = new tc::ProgramWindow(links, PanelFont(Face::MsSansSerif, 11), &form);
    }
    window->refresh();
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void AttachProgram(TForm1 &form, QAction *action) {
    QObject::connect(action, &QAction::triggered, &form, [&form] { OpenProgram(form); });
}
