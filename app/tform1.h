#pragma once
#include "app/panel_services.h"
#include "app/port_combo_box.h"
#include "core/panel_core.h"
#include "serial/serial_link.h"

#include <QChar>
#include <QWidget>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The panel's one window. It holds every control under the name the whole program uses for it
// (also its objectName), the serial link Comm1, the two timers and the panel core Core, which
// holds the state the handlers share. Handlers are named after control and event and run on
// the user-interface thread, one at a time.
class TForm1 : public QWidget {
    Q_OBJECT

  public:
    // Takes ownership of comm; without one the window works with a link that never opens.
    // services says which of the listeners beside the window (record, trend, counters,
    // publisher) run; all do unless switched off.
    explicit TForm1(tc::SerialLink *comm = nullptr, const ServiceSwitches &services = {},
                    QWidget *parent = nullptr);
    // The window over a core and its services made beforehand (the program's start: main
    // makes the link, the core with its line master, and the services listening to it, then
    // hands them over). Takes ownership of both; the core's link becomes Comm1.
    TForm1(tc::PanelCore *core, PanelServices *services, QWidget *parent = nullptr);

    // Controls.
    QLabel *Label1, *Label7, *Label24, *Label27, *Label28, *Label29, *Label30, *Label54, *Label55,
        *Label56;
    QFrame *Panel1, *Panel2, *Panel3, *Panel4, *Panel5, *Panel7, *Panel8, *Panel9, *Panel10,
        *Panel11, *Panel27, *Panel29, *Panel31, *Panel33, *Panel35, *Panel37, *Panel39, *Panel41,
        *Panel43;
    QLabel *Panel6; // the brand panel carries its caption itself
    QLineEdit *Memo1, *Memo2, *Memo3, *Memo4, *Memo5, *Memo6, *Memo7, *Memo8, *Memo9, *Memo10,
        *Memo11, *Memo12, *Memo13, *Memo14, *Memo15, *Memo16, *Memo17, *Memo18, *Memo19, *Memo20,
        *Memo21, *Memo22, *Memo23, *Memo24, *Memo25, *Memo26, *Memo27, *Memo28, *Memo29, *Memo30,
        *Memo31, *Memo32, *Memo33, *Memo34, *Memo35, *Memo36, *Memo37, *Memo38, *Memo39, *Memo40,
        *Memo41, *Memo42, *Memo43, *Memo44, *Memo45, *Memo46, *Memo47, *Memo48, *Memo49, *Memo50,
        *Memo51, *Memo52, *Memo53, *Memo54, *Memo55, *Memo56, *Memo57, *Memo58, *Memo59, *Memo60,
        *Memo61, *Memo62, *Memo63;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5, *BitBtn6, *BitBtn7, *BitBtn8,
        *BitBtn9, *BitBtn10, *BitBtn11, *BitBtn12, *BitBtn13, *BitBtn14, *BitBtn15, *BitBtn16,
        *BitBtn17, *BitBtn18, *BitBtn19, *BitBtn20, *BitBtn21, *BitBtn22, *BitBtn23, *BitBtn24,
        *BitBtn25, *BitBtn26, *BitBtn27, *BitBtn28, *BitBtn29, *BitBtn30;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5;
    QComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox5, *ComboBox6, *ComboBox7, *ComboBox8,
        *ComboBox9, *ComboBox10, *ComboBox11, *ComboBox12, *ComboBox16;
    PortComboBox *ComboBox4; // re-reads the machine's serial devices when it drops down
    QCheckBox *CheckBox2;
    QLabel *Image1, *Image2, *Image3, *Image4, *Image5, *Image6, *Image7, *Image8, *Image9,
        *Image10, *Image11, *Image12, *Image13, *Image14, *Image15, *Image16, *Image17, *Image18,
        *Image19, *Image20, *Image21, *Image22, *Image23, *Image24, *Image25, *Image26, *Image27,
        *Image28, *Image29, *Image30, *Image31, *Image33, *Image35, *Image36, *Image37, *Image38,
        *Image39, *Image40, *Image41, *Image42, *Image50, *Image60, *Image61, *Image62, *Image63,
        *Image67, *Image68, *Image69, *Image70, *Image76;

    // Non-visual.
    tc::SerialLink *Comm1;
    // What happened on the line and in the write path, for the window's own views and the
    // ones that listen beside it.
    tc::PanelCore *Core;
    // The listeners of Core made with the window, which its views open their windows over.
    PanelServices *Services;
    QTimer *Timer1;
    QTimer *Timer2;

    // Start state of every control; runs once, after all controls exist, before the first show.
    void FormCreate();

    // Menu selectors.
    void ComboBox2Change();
    void ComboBox3Change();
    void ComboBox7Change();
    void ComboBox8Change();

    // Key filters of the numeric fields: Key set to QChar(0) drops the key.
    void Memo1KeyPress(QObject *Sender, QChar &Key);
    void Memo4KeyPress(QObject *Sender, QChar &Key);
    void Memo5KeyPress(QObject *Sender, QChar &Key);
    void Memo8KeyPress(QObject *Sender, QChar &Key);
    void Memo10KeyPress(QObject *Sender, QChar &Key);

    // Port box.
    void ComboBox4Change();
    void ComboBox5Change();
    void ComboBox6Change();
    void BitBtn7Click();

    // Poll cycle, replies and menu refresh.
    void Timer1Timer();
    void CheckBox2Click();
    void Comm1ReceiveData(QObject *Sender, const uint8_t *Buffer, uint16_t BufferLength,
                          qint64 FirstByteUs);
    void Timer2Timer();

    // SET buttons and program control.
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn8Click();
    void BitBtn9Click();
    void BitBtn10Click();
    void BitBtn11Click();
    void BitBtn12Click();
    void BitBtn13Click();
    void BitBtn14Click();
    void BitBtn15Click();
    void BitBtn16Click();
    void BitBtn17Click();
    void BitBtn18Click();
    void BitBtn19Click();
    void BitBtn20Click();
    void BitBtn21Click();
    void BitBtn22Click();
    void BitBtn23Click();
    void BitBtn24Click();
    void BitBtn25Click();
    void BitBtn26Click();
    void BitBtn27Click();
    void BitBtn28Click();
    void BitBtn29Click();
    void BitBtn30Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();

    // The two requests, handed to the line master at once: 8 bytes to the station in
    // ComboBox1, then the line's pause (5 ms after a read, 40 ms after a write).
    void SendReadRequest(uint8_t FirstRegister, uint8_t Count);
    void SendWriteRequest();

  private:
    void build();
};
