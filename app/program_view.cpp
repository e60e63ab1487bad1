/*
 * Opens the program window and links it to the panel in both directions. From the start,
 * AttachProgram notes when each block was stored, in an array shared with the window's controller
 * link. The window pulls a fresh ControllerView through that link, and its commands go back
 * through the form's button handlers.
 */
#include "app/program_view.h"

#include "app/panel_look.h"
#include "app/panel_services.h"
#include "app/tform1.h"
#include "app/users_view.h"
#include "modbus/frames.h"
#include "program/program_window.h"
#include "record/day_file.h"

#include <QAction>
#include <QComboBox>
#include <array>
#include <iterator>
#include <memory>

namespace {

// The window's RUN .. TURN press the panel's own buttons' handlers: the same write through
// the same path, logged the same way.
void PressProgramButton(TForm1 &form, tc::ProgramCommandId id) {
    switch (id) {
    case tc::ProgramCommandId::Run:
        form.Button1Click();
        break;
    case tc::ProgramCommandId::Up:
        form.Button2Click();
        break;
    case tc::ProgramCommandId::Down:
        form.Button3Click();
        break;
    case tc::ProgramCommandId::Stop:
        form.Button4Click();
        break;
    case tc::ProgramCommandId::Turn:
        form.Button5Click();
        break;
    }
}

// When each block of the register image was last stored, kept from the panel's start.
using StoredTimes = std::array<int64_t, tc::kBlockCount>;

// Builds a snapshot by value from the core's image, so later stores do not alter a view already
// handed out.
tc::ControllerView ViewOf(const TForm1 &form, const StoredTimes &stored) {
    const TRegisterImage &image = form.Core->state().RegisterImage;
    tc::ControllerView view;
    view.table = tc::TableFromImage(image);
    view.decimalPoint = image.DecimalPoint;
    view.statusWord = image.StatusWord;
    view.runGroup = image.RunGroup;
    view.runSegment = image.RunSegment;
    // Text that does not parse as a station falls back to station 1.
    view.station = tc::StationFromText(form.ComboBox1->currentText()).value_or(1);
    view.storedUs = stored;
    // Block 2 holds the decimal point: before its first store the image's 0 was never read.
    view.decimalPointKnown = form.Core->decimalPointKnown() && stored[2] != 0;
    return view;
}

void OpenProgram(TForm1 &form, const std::shared_ptr<StoredTimes> &stored) {
    // The window is found again by its object name alone; if it carried another name, each opening
    // would make a further window.
    auto *window = form.findChild<tc::ProgramWindow *>(QStringLiteral("ProgramWindow"));
    if (!window) {
        tc::ProgramWindowLinks links;
        links.history = form.Services->trendHistory();
        // The lambda holds its own share of the array, so the times stay valid as long as the link
        // does.
        links.controller = [&form, stored] { return ViewOf(form, *stored); };
        links.line = &form.Core->line();
        links.command = [&form](tc::ProgramCommandId id) { PressProgramButton(form, id); };
        links.folder = tc::DefaultRecordFolder() + QStringLiteral("/programs");
        links.log = form.Services->eventLog();
        if (UsersView *users = FindUsersView(form))
            links.gate = users->signingGate();
        window = new tc::ProgramWindow(links, PanelFont(Face::MsSansSerif, 11), &form);
    }
    // Runs for a kept window as well, which may have been hidden while the image moved on.
    window->refresh();
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void AttachProgram(TForm1 &form, QAction *action) {
    // Value-initialised, so each time starts at 0, which ViewOf reads as "never stored" for block
    // 2.
    auto stored = std::make_shared<StoredTimes>();
    QObject::connect(form.Core, &tc::PanelCore::blockStored, &form,
                     [stored](const tc::BlockStoredEvent &e) {
                         // The block number is signed and becomes an array index, so both ends are
                         // checked; other numbers are ignored.
                         if (e.block >= 0 && e.block < tc::kBlockCount)
                             (*stored)[static_cast<size_t>(e.block)] = e.lineUs;
                     });
    // With the form as context, Qt drops the connection when the form goes, so the captured
    // reference is not used after that.
    QObject::connect(action, &QAction::triggered, &form,
                     [&form, stored] { OpenProgram(form, stored); });
}
