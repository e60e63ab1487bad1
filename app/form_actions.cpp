#include "app/form_actions.h"

#include "app/control_bindings.h"
#include "app/lamp.h"
#include "app/message_box.h"
#include "app/port_combo_box.h"
#include "app/tform1.h"
#include "core/panel_core.h"
#include "diag/port_reason.h"
#include "diag/system_port_facts.h"
#include "modbus/frames.h"
#include "modbus/number_text.h"
#include "modbus/text_routines.h"
#include "monitor/poll_cycle.h"
#include "monitor/response_decoder.h"
#include "panel/key_filter.h"
#include "panel/menu_refresh.h"
#include "panel/menu_selectors.h"
#include "serial/line_clock.h"
#include "serial/line_format.h"
#include "serial/port_names.h"
#include "serial/serial_devices.h"
#include "write/set_press.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace form {
namespace {

const QString kCaptionOpen = QStringLiteral("打开串口");
const QString kCaptionClose = QStringLiteral("关闭串口");
const QString kOpenError = QStringLiteral("打开串口错误");

// The decoder holds the user-interface thread this long at the start of every chunk; the
// serial adapter keeps cutting chunks on its own thread meanwhile.
constexpr int kReceiveHoldMs = 200;

QString Latin(std::string_view s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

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

int64_t WallMs() { return QDateTime::currentMSecsSinceEpoch(); }

void EmitPort(TForm1 &f, tc::PortChange change, const QString &reason = {}) {
    tc::PortEvent event;
    event.lineUs = tc::LineClockUs();
    event.wallMs = WallMs();
    event.change = change;
    event.path = tc::DevicePathForPortName(f.Comm1->commName());
    event.reason = reason;
    emit f.Core->portChanged(event);
}

// Why the last open of the link failed, read from the system now.
QString OpenFailureReason(const TForm1 &f, tc::OpenError error) {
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

// Renders the frame as text and back into bytes, the way every request goes out, and hands
// the 8 bytes (zero bytes included) to the link, which copies them.
void HandToLine(TForm1 &f, const tc::RequestFrame &frame) {
    const QByteArray bytes = HexTextToBytes(tc::FrameToHexText(frame));
    f.Comm1->transmit(reinterpret_cast<const uint8_t *>(bytes.constData()),
                      static_cast<uint16_t>(bytes.size()));
}

// The write's own fact goes out after its frame is on the line, so that no listener delays it.
void ApplyWriteDecision(TForm1 &f, const tc::WriteDecision &decision, tc::WriteSentEvent event) {
    tc::ApplyWrite(decision, f.Core->state(), tc::LineClockUs());
    if (decision.send)
        f.SendWriteRequest();
    if (!decision.setWritePending)
        return;
    const tc::WriteCommandRecord &command = f.Core->state().WriteCommand;
    const std::optional<tc::LoggedRequest> sent = f.Core->state().Requests.LastWrite();
    event.lineUs = tc::LineClockUs();
    event.wallMs = WallMs();
    event.reg = command.Register;
    event.raw = static_cast<uint16_t>(command.ValueHi << 8 | command.ValueLo);
    event.station = Station(f).value_or(0);
    event.onLine = decision.send && sent && f.Core->state().WritePendingSinceUs <= sent->sentUs;
    if (event.onLine)
        event.frame = sent->frame;
    emit f.Core->writeSent(event);
}

QString ItemName(const tc::WriteTarget &target, const QString &menuText) {
    switch (target.kind) {
    case tc::TargetKind::SetValue:
        return QStringLiteral("SV");
    case tc::TargetKind::S:
        return QStringLiteral("S%1").arg(target.segment);
    case tc::TargetKind::T:
        return QStringLiteral("T%1").arg(target.segment);
    case tc::TargetKind::O:
        return QStringLiteral("O%1").arg(target.segment);
    case tc::TargetKind::Menu:
        break;
    }
    return menuText;
}

// A register value as the Display shows it at a given factor: 255 at 10 -> "25.5".
QString ValueAsShown(uint16_t raw, int factor) {
    const auto value = static_cast<int16_t>(raw);
    const QLocale locale;
    if (factor == 100)
        return tc::TwoDecimalsText(value / 100.0, locale);
    if (factor == 10)
        return tc::OneDecimalText(value / 10.0, locale);
    return tc::WholeNumberText(value, locale);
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
    if (f.BitBtn7->text() == kCaptionOpen) {
        ShowPortState(f, true);
        const tc::OpenError error = f.Comm1->open();
        if (error != tc::OpenError::None) {
            const QString reason = OpenFailureReason(f, error);
            EmitPort(f, tc::PortChange::Failed, reason);
            ShowPanelMessage(&f, kOpenError, reason);
            // A port that failed to open is shown closed, so the next press tries again.
            ShowPortState(f, false);
        } else {
            EmitPort(f, tc::PortChange::Opened);
        }
    } else {
        ShowPortState(f, false);
        const bool wasOpen = f.Comm1->isOpen();
        f.Comm1->close();
        if (wasOpen)
            EmitPort(f, tc::PortChange::Closed);
    }
}

void PortVanished(TForm1 &f) {
    ShowPortState(f, false);
    EmitPort(f, tc::PortChange::Vanished);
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
    box->setEditText(text);
}

// --- Poll cycle, replies, menu refresh -------------------------------------------------------

void PollTick(TForm1 &f) {
    const tc::PollAction action = f.Core->pollTick(f.CheckBox2->isChecked());
    SetLinkLamp(f, action.link);
    if (action.send)
        f.SendReadRequest(action.firstRegister, action.count);
}

// Enabling a running timer changes nothing: ticking or unticking never restarts the interval.
void CommunicationClicked(TForm1 &f) {
    if (!f.Timer1->isActive())
        f.Timer1->start();
}

void ReceiveChunk(TForm1 &f, const uint8_t *bytes, uint16_t length, qint64 firstByteUs) {
    // The panel's pacing counts on this hold; ticks that fall into it wait and are not repeated.
    QThread::msleep(kReceiveHoldMs);
    const std::optional<uint8_t> station = Station(f);
    const uint8_t shownDecimalPoint = f.Core->state().RegisterImage.ScaledDecimalPoint;
    const tc::DecodeOutcome out = f.Core->takeChunk(bytes, length, station, firstByteUs, QLocale());
    for (const tc::TextUpdate &t : out.texts)
        SetText(DisplayOf(f, t.control), t.text);
    for (const tc::LampUpdate &l : out.lamps)
        SetLamp(f, l.lamp, l.lit);
    SetLinkLamp(f, out.link);
    // The copies now carry another decimal point: the menu Displays show them in it at once,
    // so that no Display shows a copy in a decimal point other than its own.
    if (f.Core->state().RegisterImage.ScaledDecimalPoint != shownDecimalPoint)
        RefreshMenus(f);
    f.Core->announceChunk(bytes, length, out, station, firstByteUs);
}

void RefreshMenus(TForm1 &f) {
    const TRegisterImage &image = f.Core->state().RegisterImage;
    const QLocale locale;
    for (int m = 0; m < tc::kMenuCount; ++m) {
        const auto menu = static_cast<tc::Menu>(m);
        const QString selector = SelectorOf(f, menu)->currentText();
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
    const tc::WriteTarget *target = &tc::FindWriteTarget(id);
    QPushButton *button = SetButtonOf(f, id);
    QLineEdit *editor = EditorOf(f, target->editor);
    tc::SetPressInput in;
    in.caption = button->text();
    in.displayText = TextOf(DisplayOf(f, target->display));
    in.editorText = editor->text();
    if (target->kind == tc::TargetKind::Menu)
        in.menuText = SelectorOf(f, target->menu)->currentText();
    // A first press loads the Display, written with the copies' decimal point; a second press
    // reads the Editor with the decimal point remembered at its first press.
    uint8_t &editorDecimalPoint = f.Core->state().EditorDecimalPoint[target - tc::kWriteTargets];
    const bool firstPress = in.caption == tc::kCaptionSet;
    in.decimalPoint =
        firstPress ? f.Core->state().RegisterImage.ScaledDecimalPoint : editorDecimalPoint;
    in.communicationTicked = f.CheckBox2->isChecked();

    const tc::SetPressOutcome out = tc::DecideSetPress(*target, in, QLocale());
    if (firstPress)
        editorDecimalPoint = out.editorDecimalPoint;
    button->setText(out.caption);
    editor->setText(out.editorText);
    editor->setVisible(out.editorVisible);
    tc::WriteSentEvent event;
    event.source = tc::WriteSource::SetButton;
    event.item = ItemName(*target, in.menuText);
    event.shownBefore = in.displayText;
    if (out.write.writeCommand) {
        const tc::WriteCommandRecord &c = *out.write.writeCommand;
        const auto raw = static_cast<uint16_t>(c.ValueHi << 8 | c.ValueLo);
        event.sentShown = ValueAsShown(raw, out.factor);
    }
    ApplyWriteDecision(f, out.write, event);
    if (out.message)
        ShowPanelMessage(&f, *out.message);
}

void PressProgram(TForm1 &f, tc::ProgramCommandId id) {
    const tc::ProgramCommand *command = &tc::FindProgramCommand(id);
    tc::WriteSentEvent event;
    event.source = tc::WriteSource::ProgramCommand;
    event.item = Latin(command->caption);
    ApplyWriteDecision(f, tc::DecideProgramPress(*command, f.CheckBox2->isChecked()), event);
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
// but the pause is kept so that the poll rhythm does not depend on the text. A request is
// logged before it is handed over, so that its time is never later than its answer's.
void SendRead(TForm1 &f, uint8_t firstRegister, uint8_t count) {
    if (const auto station = Station(f)) {
        const tc::RequestFrame frame = tc::BuildReadFrame(*station, firstRegister, count);
        const int64_t sentUs = tc::LineClockUs();
        const int block = firstRegister / tc::kBlockRegisters;
        f.Core->state().Requests.NoteRead(sentUs, block, frame);
        HandToLine(f, frame);
        emit f.Core->frameSent({sentUs, WallMs(), tc::RequestKind::Read, block, *station, frame});
    }
    // After every read, sent or not, so that the poll rhythm never depends on the station text.
    QThread::msleep(tc::kReadPauseMs);
}

void SendWrite(TForm1 &f) {
    const tc::WriteCommandRecord &command = f.Core->state().WriteCommand;
    if (const auto station = Station(f)) {
        const tc::RequestFrame frame =
            tc::BuildWriteFrame(*station, command.Register, command.ValueHi, command.ValueLo);
        const int64_t sentUs = tc::LineClockUs();
        f.Core->state().Requests.NoteWrite(sentUs, frame);
        HandToLine(f, frame);
        emit f.Core->frameSent({sentUs, WallMs(), tc::RequestKind::Write, 0, *station, frame});
    }
    // After every write, sent or not, so that the next tick keeps the same distance from it.
    QThread::msleep(tc::kWritePauseMs);
}

} // namespace form
