#pragma once
#include "controller/link_lamp.h"
#include "panel/control_ids.h"
#include "panel/menu_items.h"

#include <QByteArray>
#include <QChar>
#include <cstdint>
#include <string_view>

class QObject;
class QWidget;
class TForm1;

// What the window's handlers do, each a call into the core followed by moving texts,
// captions, visibility and lamps. The handlers of TForm1 are one-line calls into these.
namespace form {

// Port box.
void PortNameChanged(TForm1 &f);
void BaudRateChanged(TForm1 &f);
void FrameFormatChanged(TForm1 &f);
void OpenOrClosePort(TForm1 &f);
void PortVanished(TForm1 &f);
void OfferSerialDevices(TForm1 &f);

// What the poll cycle and the replies show (the core runs them on the line master), and the
// menu refresh.
void ShowLinkLamp(TForm1 &f, tc::LinkLamp lamp);
void ShowDecoded(TForm1 &f, const tc::DecodeOutcome &out);
void CommunicationClicked(TForm1 &f);
void RefreshMenus(TForm1 &f);

// Menus, SET buttons and program commands.
void SelectorChanged(TForm1 &f, tc::Menu menu);
void PressSet(TForm1 &f, tc::SetTarget button);
void PressProgram(TForm1 &f, tc::ProgramCommandId button);
void FilterKey(QObject *field, QChar &key);

// The station and "通讯" as the operator leaves them, handed to the line in its turn.
void StationChanged(TForm1 &f);
void CommunicationToggled(TForm1 &f, bool on);

// The two requests, for the station the line master holds (the one in ComboBox1).
void SendRead(TForm1 &f, uint8_t firstRegister, uint8_t count);
void SendWrite(TForm1 &f);

void SetLamp(TForm1 &f, tc::LampId lamp, bool on);
void SetLinkLamp(TForm1 &f, tc::LinkLamp link);

} // namespace form
