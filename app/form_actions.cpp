#include "app/form_actions.h"

#include "app/control_bindings.h"
#include "app/lamp.h"
#include "app/message_box.h"
#include "app/port_combo_box.h"
#include "app/tform1.h"
#include "controller/response_decoder.h"
#include "core/panel_core.h"
#include "diag/port_reason.h"
#include "diag/system_port_facts.h"
#include "line/poll_cycle.h"
#include "modbus/frames.h"
#include "modbus/text_routines.h"
#include "net/port_link.h"
#include "panel/display_texts.h"
#include "panel/key_filter.h"
#include "panel/menu_refresh.h"
#include "panel/menu_selectors.h"
#include "serial/line_format.h"
#include "serial/port_names.h"
#include "serial/serial_devices.h"
#include "write/set_press.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace form {
namespace {

const QString kCaptionOpen = QStringLiteral("打开串口");
const QString kCaptionClose = QStringLiteral("关闭串口");
const QString kOpenError = QStringLiteral("打开串口错误");

void SetText(QWidget *w, const QString &text) {
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->setText(text);
    else if (auto *box = qobject_cast<QComboBox *>(w))
        box->setEditText(text);
}

QString TextOf(const QWidget *w) {
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->text();
    if (auto *box = qobject_cast<const QComboBox *>(w))
        return box->currentText();
    return {};
}

std::optional<uint8_t> Station(const TForm1 &f) {
    return tc::StationFromText(f.ComboBox1->currentText());
}

// Runs a press in the line's turn: at once when the line is not pausing, otherwise after the
// pause, in the order pressed. A message box it asks for opens after the press is done, so
// that the line goes on while the box is open.
void InTurn(TForm1 &f, std::function<std::optional<QStringList>()> press) {
    struct Turn {
        bool ran = false;
        bool returned = false;
        std::optional<QStringList> message;
    };
    auto turn = std::make_shared<Turn>();
    QPointer<TForm1> form(&f);
    f.Core->line().run([form, press, turn] {
        if (!form)
            return;
        turn->message = press();
        turn->ran = true;
        if (turn->returned && turn->message)
            QTimer::singleShot(0, form, [form, turn] {
                ShowPanelMessage(form, turn->message->value(0), turn->message->value(1));
            });
    });
    turn->returned = true;
    // Ran at once: the box opens now, as the press's own last step.
    if (turn->ran && turn->message)
        ShowPanelMessage(&f, turn->message->value(0), turn->message->value(1));
}

// Why the last open of the link failed, read from the system now.
QString OpenFailureReason(const TForm1 &f, tc::OpenError error) {
    const QString own = f.Comm1->openFailureText();
    if (!own.isEmpty())
        return own;
    const tc::SystemPortFacts facts([] {
        QList<tc::PresentDevice> devices;
        for (const tc::SerialDeviceEntry &d : tc::ListSerialDevices())
            devices.append(tc::PresentDevice{d.path, d.byIdAlias});
        return devices;
    });
    return tc::DescribeOpenFailure(tc::DevicePathForPortName(f.Comm1->commName()), error,
                                   f.Comm1->lastOpenErrno(), facts);
}

void ShowPortState(TForm1 &f, bool open) {
    f.BitBtn7->setText(open ? kCaptionClose : kCaptionOpen);
    SetLamp(f, tc::LampId::Port, open);
}

} // namespace

void SetLamp(TForm1 &f, tc::LampId id, bool on) {
    const LampPair &pair = LampOf(id);
    ::SetLamp(f.*pair.lit, f.*pair.dark, on);
}

void SetLinkLamp(TForm1 &f, tc::LinkLamp link) {
    if (link != tc::LinkLamp::Unchanged)
        SetLamp(f, tc::LampId::Link, link == tc::LinkLamp::Lit);
}

// --- Port box -------------------------------------------------------------------------------

void PortNameChanged(TForm1 &f) { f.Comm1->setCommName(f.ComboBox4->currentText()); }

void BaudRateChanged(TForm1 &f) {
    // Every intermediate text counts: clearing the field and typing 19200 applies 0, 1, 19,
    // 192, 1920 and 19200 in turn; the link keeps its line speed for the ones it refuses.
    const int32_t baud = TextToInt(f.ComboBox5->currentText());
    f.Comm1->setBaudRate(static_cast<uint32_t>(std::max(baud, 0)));
}

void FrameFormatChanged(TForm1 &f) {
    if (const auto format = tc::LineFormatFromText(f.ComboBox6->currentText()))
        f.Comm1->setFormat(format->parity, format->stopBits);
}

void OpenOrClosePort(TForm1 &f) {
    InTurn(f, [&f]() -> std::optional<QStringList> {
        if (f.BitBtn7->text() == kCaptionOpen) {
            ShowPortState(f, true);
            const tc::OpenError error = f.Comm1->open();
            if (error != tc::OpenError::None) {
                const QString reason = OpenFailureReason(f, error);
                f.Core->notePort(tc::PortChange::Failed, reason);
                // A port that failed to open is shown closed, so the next press tries again.
                ShowPortState(f, false);
                return QStringList{kOpenError, reason};
            }
            f.Core->notePort(tc::PortChange::Opened);
        } else {
            ShowPortState(f, false);
            const bool wasOpen = f.Comm1->isOpen();
            f.Comm1->close();
            if (wasOpen)
                f.Core->notePort(tc::PortChange::Closed);
        }
        return std::nullopt;
    });
}

void PortVanished(TForm1 &f) {
    ShowPortState(f, false);
    f.Core->notePort(tc::PortChange::Vanished);
}

void OfferSerialDevices(TForm1 &f) {
    QComboBox *box = f.ComboBox4;
    const QString text = box->currentText();
    while (box->count() > tc::kListedComPorts)
        box->removeItem(box->count() - 1);
    for (const tc::SerialDeviceEntry &device : tc::ListSerialDevices()) {
        box->addItem(device.path);
        if (!device.byIdAlias.isEmpty())
            box->setItemData(box->count() - 1, device.byIdAlias, Qt::ToolTipRole);
    }
    const auto *port = qobject_cast<const tc::PortLink *>(f.Comm1);
    for (const QString &address : port ? port->recentAddresses() : QStringList()) {
        box->addItem(address);
        box->setItemData(box->count() - 1, QStringLiteral("最近使用的网络地址"), Qt::ToolTipRole);
    }
    box->setEditText(text);
}

// --- Poll cycle, replies, menu refresh -------------------------------------------------------

void ShowLinkLamp(TForm1 &f, tc::LinkLamp lamp) { SetLinkLamp(f, lamp); }

// Enabling a running timer changes nothing: ticking or unticking never restarts the interval.
void CommunicationClicked(TForm1 &f) {
    if (!f.Timer1->isActive())
        f.Timer1->start();
}

void ShowDecoded(TForm1 &f, const tc::DecodeOutcome &out) {
    const tc::DisplayUpdate shown = tc::DisplayTexts(out, f.Core->state().RegisterImage, QLocale());
    for (const tc::TextUpdate &t : shown.texts)
        SetText(DisplayOf(f, t.control), t.text);
    for (const tc::LampUpdate &l : shown.lamps)
        SetLamp(f, l.lamp, l.lit);
    SetLinkLamp(f, out.link);
    // The copies now carry another decimal point: the menu Displays show them in it at once,
    // so that no Display shows a copy in a decimal point other than its own.
    if (out.scaledDecimalPointChanged)
        RefreshMenus(f);
}

void RefreshMenus(TForm1 &f) {
    const TRegisterImage &image = f.Core->state().RegisterImage;
    const QLocale locale;
    for (int m = 0; m < tc::kMenuCount; ++m) {
        const auto menu = static_cast<tc::Menu>(m);
        const QString selector = SelectorOf(f, menu)->currentText();
        // An item shown in the decimal-point form waits until the decimal point is read.
        const tc::MenuItem *item = tc::FindMenuItem(menu, selector.toStdU16String());
        if (item && item->form == tc::TextForm::DecimalPoint && !f.Core->decimalPointKnown())
            continue;
        if (const auto shown = tc::RefreshMenu(menu, selector, image, locale))
            SetText(DisplayOf(f, shown->target), shown->text);
    }
}

// --- Menus, SET buttons, program commands ----------------------------------------------------

void SelectorChanged(TForm1 &f, tc::Menu menu) {
    const tc::MenuControls &c = tc::kMenuControls[static_cast<int>(menu)];
    const QString text = SelectorOf(f, menu)->currentText();
    for (const tc::ControlVisibility &v : tc::SelectorVisibility(menu, text.toStdU16String()))
        ControlOf(f, v.control)->setVisible(v.shown);
    QPushButton *button = SetButtonOf(f, c.setButton);
    const tc::SelectorEditChange change = tc::DecideSelectorEditChange(menu, button->text());
    if (change.hideEditor)
        EditorOf(f, c.editor)->hide();
    if (change.caption)
        button->setText(*change.caption);
}

void PressSet(TForm1 &f, tc::SetTarget id) {
    InTurn(f, [&f, id]() -> std::optional<QStringList> {
        const tc::WriteTarget &target = tc::FindWriteTarget(id);
        QPushButton *button = SetButtonOf(f, id);
        QLineEdit *editor = EditorOf(f, target.editor);
        tc::SetPressInput in;
        in.caption = button->text();
        in.displayText = TextOf(DisplayOf(f, target.display));
        in.editorText = editor->text();
        if (target.kind == tc::TargetKind::Menu)
            in.menuText = SelectorOf(f, target.menu)->currentText();

        const tc::SetPressOutcome out = f.Core->pressSet(id, in, QLocale());
        button->setText(out.caption);
        editor->setText(out.editorText);
        editor->setVisible(out.editorVisible);
        if (out.message)
            return QStringList{*out.message};
        return std::nullopt;
    });
}

void PressProgram(TForm1 &f, tc::ProgramCommandId id) {
    InTurn(f, [&f, id]() -> std::optional<QStringList> {
        if (const QString why = f.Core->pressProgram(id); !why.isEmpty())
            return QStringList{why};
        return std::nullopt;
    });
}

void StationChanged(TForm1 &f) {
    const std::optional<uint8_t> station = Station(f);
    f.Core->line().run([&f, station] { f.Core->line().setStation(station); });
}

void CommunicationToggled(TForm1 &f, bool on) {
    f.Core->line().run([&f, on] { f.Core->line().setCommunication(on); });
}

void FilterKey(QObject *field, QChar &key) {
    const auto *edit = qobject_cast<const QLineEdit *>(field);
    const int length = edit ? static_cast<int>(edit->text().size()) : 0;
    // Entry reads the system's number format, so its separator is typed as well as ".".
    const QString separator = QLocale().decimalPoint();
    const char16_t decimalSeparator = separator.size() == 1 ? separator.front().unicode() : u'.';
    if (!tc::KeyAllowed(key.unicode(), length, decimalSeparator))
        key = QChar(0);
}

// --- Requests --------------------------------------------------------------------------------

// A station text outside 1..247 ("0", "abc", "300") names no controller: nothing goes out,
// but the pause is kept so that the poll rhythm does not depend on the text.
void SendRead(TForm1 &f, uint8_t firstRegister, uint8_t count) {
    f.Core->sendRead(firstRegister, count);
}

void SendWrite(TForm1 &f) { f.Core->sendWrite(); }

} // namespace form
