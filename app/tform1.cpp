#include "app/tform1.h"

#include "app/control_bindings.h"
#include "app/drop_down.h"
#include "app/form_actions.h"
#include "app/key_press_router.h"
#include "app/lamp.h"
#include "app/null_serial_link.h"
#include "app/panel_layout.h"
#include "app/panel_look.h"
#include "app/port_combo_box.h"
#include "app/view_buttons.h"
#include "modbus/frames.h"
#include "modbus/text_routines.h"
#include "panel/key_filter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

namespace {

constexpr int kTimerIntervalMs = 500;

QTimer *StartTickTimer(QObject *owner, const char *name) {
    auto *timer = new QTimer(owner);
    timer->setObjectName(QString::fromLatin1(name));
    // The default coarse timer stretches 500 ms to about 525 ms; the poll cycle counts on 500.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(kTimerIntervalMs);
    return timer;
}

} // namespace

TForm1::TForm1(tc::SerialLink *comm, const ServiceSwitches &services, QWidget *parent)
    : QWidget(parent) {
    Comm1 = comm ? comm : new tc::NullSerialLink;
    Core = new tc::PanelCore(Comm1);
    Services = new PanelServices(*Core, services, nullptr);
    build();
}

TForm1::TForm1(tc::PanelCore *core, PanelServices *services, QWidget *parent)
    : QWidget(parent), Comm1(core->link() ? core->link() : new tc::NullSerialLink), Core(core),
      Services(services) {
    build();
}

void TForm1::build() {
    InstallFontSubstitutes();
    BuildPanelLayout(*this);

    Comm1->setParent(this);
    Comm1->setObjectName(QStringLiteral("Comm1"));
    Core->setParent(this);
    Core->setObjectName(QStringLiteral("Core"));
    Services->setParent(this);
    // Timer1 paces the poll cycle and belongs to the line master; its ticks run in the line's
    // turn, after any pause of the line.
    Timer1 = Core->line().pollTimer();
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer2 = StartTickTimer(this, "Timer2");
    // The core runs the poll cycle and decodes the replies on the line; the window shows what
    // they bring, before any other listener hears of it.
    connect(Core, &tc::PanelCore::chunkDecoded, this,
            [this](const tc::DecodeOutcome &out) { form::ShowDecoded(*this, out); });
    connect(Core, &tc::PanelCore::linkLamp, this,
            [this](tc::LinkLamp lamp) { form::ShowLinkLamp(*this, lamp); });

    // Menu selectors and port box: once per pick, once per typed key.
    ConnectOperatorChange(ComboBox2, this, [this] { ComboBox2Change(); });
    ConnectOperatorChange(ComboBox3, this, [this] { ComboBox3Change(); });
    ConnectOperatorChange(ComboBox7, this, [this] { ComboBox7Change(); });
    ConnectOperatorChange(ComboBox8, this, [this] { ComboBox8Change(); });
    ConnectOperatorChange(ComboBox4, this, [this] { ComboBox4Change(); });
    ConnectOperatorChange(ComboBox5, this, [this] { ComboBox5Change(); });
    ConnectOperatorChange(ComboBox6, this, [this] { ComboBox6Change(); });

    // Key filters.
    auto *keys = new KeyPressRouter(this);
    const auto route = [this](void (TForm1::*handler)(QObject *, QChar &)) {
        return [this, handler](QObject *sender, QChar &key) { (this->*handler)(sender, key); };
    };
    using KeyHandler = void (TForm1::*)(QObject *, QChar &);
    const std::pair<tc::KeyHandler, KeyHandler> keyHandlers[] = {
        {tc::KeyHandler::Memo1KeyPress,  &TForm1::Memo1KeyPress },
        {tc::KeyHandler::Memo4KeyPress,  &TForm1::Memo4KeyPress },
        {tc::KeyHandler::Memo5KeyPress,  &TForm1::Memo5KeyPress },
        {tc::KeyHandler::Memo8KeyPress,  &TForm1::Memo8KeyPress },
        {tc::KeyHandler::Memo10KeyPress, &TForm1::Memo10KeyPress},
    };
    for (const tc::KeyFilteredField &field : tc::kKeyFilteredFields)
        for (const auto &[id, handler] : keyHandlers)
            if (field.handler == id)
                keys->watch(ControlOf(*this, field.field), route(handler));

    // Buttons.
    const std::pair<QPushButton *, void (TForm1::*)()> clicks[] = {
        {BitBtn1,  &TForm1::BitBtn1Click },
        {BitBtn2,  &TForm1::BitBtn2Click },
        {BitBtn3,  &TForm1::BitBtn3Click },
        {BitBtn4,  &TForm1::BitBtn4Click },
        {BitBtn5,  &TForm1::BitBtn5Click },
        {BitBtn6,  &TForm1::BitBtn6Click },
        {BitBtn7,  &TForm1::BitBtn7Click },
        {BitBtn8,  &TForm1::BitBtn8Click },
        {BitBtn9,  &TForm1::BitBtn9Click },
        {BitBtn10, &TForm1::BitBtn10Click},
        {BitBtn11, &TForm1::BitBtn11Click},
        {BitBtn12, &TForm1::BitBtn12Click},
        {BitBtn13, &TForm1::BitBtn13Click},
        {BitBtn14, &TForm1::BitBtn14Click},
        {BitBtn15, &TForm1::BitBtn15Click},
        {BitBtn16, &TForm1::BitBtn16Click},
        {BitBtn17, &TForm1::BitBtn17Click},
        {BitBtn18, &TForm1::BitBtn18Click},
        {BitBtn19, &TForm1::BitBtn19Click},
        {BitBtn20, &TForm1::BitBtn20Click},
        {BitBtn21, &TForm1::BitBtn21Click},
        {BitBtn22, &TForm1::BitBtn22Click},
        {BitBtn23, &TForm1::BitBtn23Click},
        {BitBtn24, &TForm1::BitBtn24Click},
        {BitBtn25, &TForm1::BitBtn25Click},
        {BitBtn26, &TForm1::BitBtn26Click},
        {BitBtn27, &TForm1::BitBtn27Click},
        {BitBtn28, &TForm1::BitBtn28Click},
        {BitBtn29, &TForm1::BitBtn29Click},
        {BitBtn30, &TForm1::BitBtn30Click},
        {Button1,  &TForm1::Button1Click },
        {Button2,  &TForm1::Button2Click },
        {Button3,  &TForm1::Button3Click },
        {Button4,  &TForm1::Button4Click },
        {Button5,  &TForm1::Button5Click },
    };
    for (const auto &[button, handler] : clicks)
        connect(button, &QPushButton::clicked, this, handler);
    connect(CheckBox2, &QCheckBox::clicked, this, &TForm1::CheckBox2Click);
    // The line master holds the station and "通讯" as they stand; the line's turn decides when
    // a change reaches the wire.
    connect(CheckBox2, &QCheckBox::toggled, this,
            [this](bool on) { form::CommunicationToggled(*this, on); });
    connect(ComboBox1, &QComboBox::currentTextChanged, this,
            [this] { form::StationChanged(*this); });

    // Timers and the link.
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
    connect(Comm1, &tc::SerialLink::portLost, this, [this] { form::PortVanished(*this); });
    connect(Comm1, &tc::SerialLink::connectionDropped, this,
            [this] { Core->notePort(tc::PortChange::Dropped); });
    connect(Comm1, &tc::SerialLink::connectionRestored, this,
            [this] { Core->notePort(tc::PortChange::Restored); });
    connect(ComboBox4, &PortComboBox::aboutToShowPopup, this,
            [this] { form::OfferSerialDevices(*this); });

    // The services listen from the start; the further windows' buttons open views over them.
    InstallViewButtons(*this);

    FormCreate();
    form::StationChanged(*this);
    form::CommunicationToggled(*this, CheckBox2->isChecked());
    Timer1->start();
    Timer2->start();
}

void TForm1::FormCreate() {
    const QString zero = QStringLiteral("0");
    // 1. Link lamp dark.
    SetLamp(Image14, Image7, false);
    // 2. AL1 and the second row's first lamp: their lit pictures hidden, both stay dark.
    Image15->hide();
    Image16->hide();
    // 3. Port lamp dark.
    SetLamp(Image20, Image9, false);
    // 4. First menu as for its start item "AT": no SET button, no Display.
    BitBtn1->hide();
    Memo2->setText(zero);
    Memo2->hide();
    // 5. Set value Editor.
    Memo1->setText(zero);
    Memo1->hide();
    // 6. Menu Editors.
    for (QLineEdit *editor : {Memo4, Memo5, Memo8, Memo10}) {
        editor->setText(zero);
        editor->hide();
    }
    // 7. PV and set value Displays: shown, never typed into.
    Memo3->setText(zero);
    Memo3->setReadOnly(true);
    Memo7->setText(zero);
    Memo7->setReadOnly(true);
    // 8. Third menu as for its start item "INP1": only the input-type list.
    ComboBox16->hide();
    ComboBox11->hide();
    ComboBox12->hide();
    Memo9->setText(zero);
    Memo9->hide();
    BitBtn3->hide();
    // 9. The port the next open will use; the port stays closed. The line format goes with it,
    // so that the format box's start text "8_N_2" (two stop bits) is what the first open uses.
    Comm1->setCommName(ComboBox4->currentText());
    form::FrameFormatChanged(*this);
    // 10. Segment Editors.
    for (QLineEdit *editor : {Memo15, Memo18, Memo17, Memo21, Memo24, Memo23, Memo27, Memo30,
                              Memo29, Memo33, Memo36, Memo37, Memo39, Memo42, Memo43, Memo45,
                              Memo48, Memo49, Memo51, Memo54, Memo55, Memo57, Memo60, Memo61}) {
        editor->setText(zero);
        editor->hide();
    }
}

#include "moc_tform1.cpp"
