/*
 * Binds the window's control events to the form actions and the line master. TForm1::build()
 * connects most of these methods to their signals, and each passes the window on with a constant
 * naming the menu, set target or program command. Controls of one kind thus share one action, and
 * the constant alone tells them apart. Timer1Timer and Comm1ReceiveData go to the core's line
 * instead, where their work is queued.
 */
#include "app/form_actions.h"
#include "app/tform1.h"

// Every handler is one call into the form actions, which ask the core what to do.

void TForm1::ComboBox2Change() { form::SelectorChanged(*this, tc::Menu::First); }
void TForm1::ComboBox3Change() { form::SelectorChanged(*this, tc::Menu::Second); }
void TForm1::ComboBox7Change() { form::SelectorChanged(*this, tc::Menu::Third); }
void TForm1::ComboBox8Change() { form::SelectorChanged(*this, tc::Menu::Fourth); }

// The five filters are alike because the field is told by Sender. Key is a reference, so a change
// made by the filter reaches the caller.
void TForm1::Memo1KeyPress(QObject *Sender, QChar &Key) { form::FilterKey(Sender, Key); }
void TForm1::Memo4KeyPress(QObject *Sender, QChar &Key) { form::FilterKey(Sender, Key); }
void TForm1::Memo5KeyPress(QObject *Sender, QChar &Key) { form::FilterKey(Sender, Key); }
void TForm1::Memo8KeyPress(QObject *Sender, QChar &Key) { form::FilterKey(Sender, Key); }
void TForm1::Memo10KeyPress(QObject *Sender, QChar &Key) { form::FilterKey(Sender, Key); }

void TForm1::ComboBox4Change() { form::PortNameChanged(*this); }
void TForm1::ComboBox5Change() { form::BaudRateChanged(*this); }
// FormCreate() calls the same action directly, so the format box's start text takes effect without
// a pick by the operator.
void TForm1::ComboBox6Change() { form::FrameFormatChanged(*this); }
void TForm1::BitBtn7Click() { form::OpenOrClosePort(*this); }

// A tick runs in the line's turn: at once, or after the pause the line is in.
void TForm1::Timer1Timer() { Core->line().queueTick(); }
// Runs on the operator's click only. The box's toggled signal has its own connection in build(),
// to form::CommunicationToggled.
void TForm1::CheckBox2Click() { form::CommunicationClicked(*this); }
// A chunk is held 200 ms by the line master, then decoded in its turn (form::ReceiveChunk).
void TForm1::Comm1ReceiveData(QObject *, const uint8_t *Buffer, uint16_t BufferLength,
                              qint64 FirstByteUs) {
    // This QByteArray constructor copies the bytes, so Buffer need only stay valid during the
    // call, although decoding comes later.
    Core->line().receive(
        QByteArray(reinterpret_cast<const char *>(Buffer), static_cast<qsizetype>(BufferLength)),
        FirstByteUs);
}
// Timer2 calls this every 500 ms from the end of build() on, whether or not the port is open.
void TForm1::Timer2Timer() { form::RefreshMenus(*this); }

void TForm1::BitBtn1Click() { form::PressSet(*this, tc::SetTarget::FirstMenu); }
void TForm1::BitBtn2Click() { form::PressSet(*this, tc::SetTarget::SecondMenu); }
void TForm1::BitBtn3Click() { form::PressSet(*this, tc::SetTarget::ThirdMenu); }
void TForm1::BitBtn4Click() { form::PressSet(*this, tc::SetTarget::FourthMenu); }
void TForm1::BitBtn5Click() { form::PressSet(*this, tc::SetTarget::Sv); }
// From here the buttons run in threes, S, T and O of one number. BitBtn7 is the port button, so S1
// sits on BitBtn6. From number 2 on, S of n is button 3n+4: S2 is BitBtn10 and S8 is BitBtn28,
// followed by T8 on 29 and O8 on 30.
void TForm1::BitBtn6Click() { form::PressSet(*this, tc::SetTarget::S1); }
void TForm1::BitBtn8Click() { form::PressSet(*this, tc::SetTarget::T1); }
void TForm1::BitBtn9Click() { form::PressSet(*this, tc::SetTarget::O1); }
void TForm1::BitBtn10Click() { form::PressSet(*this, tc::SetTarget::S2); }
void TForm1::BitBtn11Click() { form::PressSet(*this, tc::SetTarget::T2); }
void TForm1::BitBtn12Click() { form::PressSet(*this, tc::SetTarget::O2); }
void TForm1::BitBtn13Click() { form::PressSet(*this, tc::SetTarget::S3); }
void TForm1::BitBtn14Click() { form::PressSet(*this, tc::SetTarget::T3); }
void TForm1::BitBtn15Click() { form::PressSet(*this, tc::SetTarget::O3); }
void TForm1::BitBtn16Click() { form::PressSet(*this, tc::SetTarget::S4); }
void TForm1::BitBtn17Click() { form::PressSet(*this, tc::SetTarget::T4); }
void TForm1::BitBtn18Click() { form::PressSet(*this, tc::SetTarget::O4); }
void TForm1::BitBtn19Click() { form::PressSet(*this, tc::SetTarget::S5); }
void TForm1::BitBtn20Click() { form::PressSet(*this, tc::SetTarget::T5); }
void TForm1::BitBtn21Click() { form::PressSet(*this, tc::SetTarget::O5); }
void TForm1::BitBtn22Click() { form::PressSet(*this, tc::SetTarget::S6); }
void TForm1::BitBtn23Click() { form::PressSet(*this, tc::SetTarget::T6); }
void TForm1::BitBtn24Click() { form::PressSet(*this, tc::SetTarget::O6); }
void TForm1::BitBtn25Click() { form::PressSet(*this, tc::SetTarget::S7); }
void TForm1::BitBtn26Click() { form::PressSet(*this, tc::SetTarget::T7); }
void TForm1::BitBtn27Click() { form::PressSet(*this, tc::SetTarget::O7); }
void TForm1::BitBtn28Click() { form::PressSet(*this, tc::SetTarget::S8); }
void TForm1::BitBtn29Click() { form::PressSet(*this, tc::SetTarget::T8); }
void TForm1::BitBtn30Click() { form::PressSet(*this, tc::SetTarget::O8); }

// The button numbers follow Run, Up, Down, Stop, Turn, so Stop is the fourth button, not the
// second.
void TForm1::Button1Click() { form::PressProgram(*this, tc::ProgramCommandId::Run); }
void TForm1::Button2Click() { form::PressProgram(*this, tc::ProgramCommandId::Up); }
void TForm1::Button3Click() { form::PressProgram(*this, tc::ProgramCommandId::Down); }
void TForm1::Button4Click() { form::PressProgram(*this, tc::ProgramCommandId::Stop); }
void TForm1::Button5Click() { form::PressProgram(*this, tc::ProgramCommandId::Turn); }

void TForm1::SendReadRequest(uint8_t FirstRegister, uint8_t Count) {
    form::SendRead(*this, FirstRegister, Count);
}
// Takes no value: whatever is written has to be reachable through the window.
void TForm1::SendWriteRequest() { form::SendWrite(*this); }
