#include "app/panel_layout.h"

#include "app/drop_down.h"
#include "app/lamp.h"
#include "app/panel_look.h"
#include "app/tform1.h"
#include "app/top_edge_span.h"
#include "modbus/frames.h"
#include "panel/menu_items.h"
#include "serial/line_format.h"
#include "serial/port_names.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <type_traits>
#include <variant>

#include "app/port_combo_box.h"

namespace {

// A control member of the form; monostate for a caption label that has no member.
using Member = std::variant<std::monostate, QFrame * TForm1::*, QLabel * TForm1::*,
                            QLineEdit * TForm1::*, QPushButton * TForm1::*, QComboBox * TForm1::*,
                            PortComboBox * TForm1::*, QCheckBox * TForm1::*>;

struct Named {
    Member member;
    const char *name;
};
// A member and its object name, spelt once.
#define N(m)                                                                                       \
    Named { &TForm1::m, #m }
#define LABEL(name)                                                                                \
    Named { std::monostate{}, name }

struct Box {
    int x, y, w, h;
};

struct Control {
    Named control;
    Box box;
    const char *caption; // null: none (drop-downs get their items below)
    Look look;
};

struct Group {
    const char *container;
    const Control *controls;
    int count;
};

// Headings and unit captions have a fixed size; the labels lie below the fields that follow
// them, so a caption's trailing spaces run under the field.
constexpr Control kFormControls[] = {
    {N(Label1), {0, 0, kFormClientWidth, 24}, "溫控表控制界面  ", Look::Banner   },
    {N(Panel2), {0, 24, 1009, 721},           nullptr,                   Look::MainPanel},
};

constexpr Control kMainPanel[] = {
    {N(Panel6),  {-16, -3, 513, 49},   "OSTRIK",           Look::Brand     },
    {N(Panel5),  {-8, 55, 505, 41},    nullptr,            Look::BoxLowered},
    {N(Panel4),  {0, 106, 497, 49},    nullptr,            Look::BoxLowered},
    {N(Panel3),  {512, -3, 297, 156},  nullptr,            Look::BoxLowered},
    {N(Label24), {880, 24, 80, 16},    "程控提示燈:", Look::Heading   },
    {N(Panel1),  {880, 48, 97, 89},    nullptr,            Look::BoxRaised2},
    {N(Label7),  {40, 160, 80, 16},    "信號提示燈:", Look::Heading   },
    {N(Panel8),  {0, 184, 329, 73},    nullptr,            Look::BoxRaised2},
    {N(Label54), {336, 160, 80, 16},   "8段设置:",      Look::Heading   },
    {N(Label55), {472, 160, 56, 16},   "运行组:",       Look::Heading   },
    {N(Memo62),  {529, 159, 73, 26},   "0",                Look::DisplayRed},
    {N(Label56), {616, 160, 56, 16},   "运行段:",       Look::Heading   },
    {N(Memo63),  {673, 159, 73, 26},   "0",                Look::DisplayRed},
    {N(Panel27), {872, 176, 113, 169}, nullptr,            Look::BoxRaised1},
    {N(Label27), {8, 288, 80, 16},     "第一層菜單:", Look::Heading   },
    {N(Panel7),  {0, 304, 113, 153},   nullptr,            Look::BoxRaised1},
    {N(Label28), {136, 288, 80, 16},   "第二層菜單:", Look::Heading   },
    {N(Panel9),  {136, 304, 113, 153}, nullptr,            Look::BoxRaised1},
    {N(Label29), {8, 472, 80, 16},     "第三層菜單:", Look::Heading   },
    {N(Panel10), {0, 488, 113, 153},   nullptr,            Look::BoxRaised1},
    {N(Label30), {136, 472, 80, 16},   "第四層菜單:", Look::Heading   },
    {N(Panel11), {136, 488, 113, 153}, nullptr,            Look::BoxRaised1},
    {N(Memo13),  {904, 503, 73, 27},   "0",                Look::Display   },
    {N(Memo12),  {904, 543, 73, 27},   "0",                Look::Display   },
};

constexpr Control kPortBox[] = {
    {LABEL("LabelPort"),   {16, 4, 88, 20},   "端口: ",      Look::PortLabel  },
    {N(ComboBox4),         {106, 2, 97, 21},  nullptr,         Look::PortControl},
    {LABEL("LabelBaud"),   {16, 36, 88, 20},  "波特率:   ", Look::PortLabel  },
    {N(ComboBox5),         {106, 34, 97, 21}, nullptr,         Look::PortControl},
    {LABEL("LabelFormat"), {16, 68, 88, 20},  "位元: ",      Look::PortLabel  },
    {N(ComboBox6),         {106, 66, 97, 21}, nullptr,         Look::PortControl},
    {N(BitBtn7),           {58, 96, 65, 35},  "打开串口",  Look::PortControl},
};

constexpr Control kCommunicationBox[] = {
    {N(CheckBox2),          {24, 8, 57, 25},  "通讯",     Look::CheckBox    },
    {LABEL("LabelAddress"), {160, 8, 80, 25}, "地址:   ", Look::AddressLabel},
    {N(ComboBox1),          {208, 8, 49, 21}, nullptr,      Look::Control     },
};

constexpr Control kPvSvBox[] = {
    {LABEL("LabelPV"),     {25, 1, 96, 32},  "PV:    ", Look::PvLabel   },
    {N(Memo3),             {73, 7, 73, 27},  "0",       Look::DisplayRed},
    {LABEL("LabelPVUnit"), {153, 1, 40, 32}, "'C",      Look::UnitLabel },
    {LABEL("LabelSP"),     {201, 1, 96, 32}, "SP:    ", Look::BigLabel  },
    {N(Memo7),             {241, 7, 73, 27}, "0",       Look::Display   },
    {LABEL("LabelSPUnit"), {321, 1, 30, 32}, "'C",      Look::UnitLabel },
    {N(BitBtn5),           {352, 8, 57, 25}, "SET",     Look::Control   },
    {N(Memo1),             {417, 7, 73, 27}, "0",       Look::Editor    },
};

constexpr Control kStatusLampBox[] = {
    {LABEL("LabelOUT1"), {41, 9, 30, 14},  "OUT1", Look::LampLabel},
    {LABEL("LabelOUT2"), {73, 9, 30, 14},  "OUT2", Look::LampLabel},
    {LABEL("LabelAT"),   {105, 9, 30, 14}, "AT",   Look::LampLabel},
    {LABEL("LabelAL1"),  {137, 9, 30, 14}, "AL1",  Look::LampLabel},
    {LABEL("LabelAL2"),  {169, 9, 30, 14}, "AL2",  Look::LampLabel},
    {LABEL("LabelAL3"),  {201, 9, 30, 14}, "AL3",  Look::LampLabel},
    {LABEL("LabelMAN"),  {233, 9, 30, 14}, "MAN",  Look::LampLabel},
    {LABEL("LabelPRO"),  {265, 9, 30, 14}, "PRO",  Look::LampLabel},
};

constexpr Control kProgramLampBox[] = {
    {LABEL("LabelProgram1"), {17, 9, 44, 14},  "第一段:", Look::LampLabel},
    {LABEL("LabelProgram2"), {17, 25, 44, 14}, "第二段:", Look::LampLabel},
    {LABEL("LabelProgram3"), {17, 41, 44, 14}, "第三段:", Look::LampLabel},
    {LABEL("LabelProgram4"), {17, 57, 44, 14}, "第四段:", Look::LampLabel},
    {LABEL("LabelProgram5"), {17, 73, 44, 14}, "第五段:", Look::LampLabel},
};

// The four menu panels, top to bottom: selector, Display, choice lists (one place for all),
// SET button, Editor.
constexpr Control kFirstMenu[] = {
    {N(ComboBox2), {8, 2, 97, 21},    nullptr, Look::Selector},
    {N(Memo2),     {16, 31, 73, 27},  "0",     Look::Display },
    {N(ComboBox9), {24, 56, 65, 21},  nullptr, Look::Control },
    {N(BitBtn1),   {16, 72, 75, 25},  "SET",   Look::Control },
    {N(Memo4),     {16, 111, 73, 27}, "0",     Look::Editor  },
};
constexpr Control kSecondMenu[] = {
    {N(ComboBox3), {8, 2, 97, 21},    nullptr, Look::Selector},
    {N(Memo6),     {16, 31, 73, 27},  "0",     Look::Display },
    {N(BitBtn2),   {16, 72, 75, 25},  "SET",   Look::Control },
    {N(Memo5),     {16, 111, 73, 27}, "0",     Look::Editor  },
};
constexpr Control kThirdMenu[] = {
    {N(ComboBox7),  {8, 2, 97, 21},    nullptr, Look::Selector},
    {N(Memo9),      {16, 31, 73, 27},  "0",     Look::Display },
    {N(ComboBox10), {24, 56, 65, 21},  nullptr, Look::Control },
    {N(ComboBox11), {24, 56, 65, 21},  nullptr, Look::Control },
    {N(ComboBox12), {24, 56, 65, 21},  nullptr, Look::Control },
    {N(ComboBox16), {24, 56, 65, 21},  nullptr, Look::Control },
    {N(BitBtn3),    {16, 72, 75, 25},  "SET",   Look::Control },
    {N(Memo8),      {16, 111, 73, 27}, "0",     Look::Editor  },
};
constexpr Control kFourthMenu[] = {
    {N(ComboBox8), {8, 2, 97, 21},    nullptr, Look::Selector},
    {N(Memo11),    {16, 31, 73, 27},  "0",     Look::Display },
    {N(BitBtn4),   {16, 72, 75, 25},  "SET",   Look::Control },
    {N(Memo10),    {16, 111, 73, 27}, "0",     Look::Editor  },
};

constexpr Control kProgramControlBox[] = {
    {N(Button1), {48, 8, 49, 25},   "RUN",  Look::Control},
    {N(Button2), {48, 40, 49, 25},  "UP",   Look::Control},
    {N(Button3), {48, 72, 49, 25},  "DOWN", Look::Control},
    {N(Button4), {48, 104, 49, 25}, "STOP", Look::Control},
    {N(Button5), {48, 136, 49, 25}, "TURN", Look::Control},
};

template <int Count> constexpr Group G(const char *container, const Control (&controls)[Count]) {
    return {container, controls, Count};
}

// In building order: a container before what lies on it.
constexpr Group kGroups[] = {
    G(nullptr, kFormControls),      G("Panel2", kMainPanel),   G("Panel3", kPortBox),
    G("Panel5", kCommunicationBox), G("Panel4", kPvSvBox),     G("Panel8", kStatusLampBox),
    G("Panel1", kProgramLampBox),   G("Panel7", kFirstMenu),   G("Panel9", kSecondMenu),
    G("Panel10", kThirdMenu),       G("Panel11", kFourthMenu), G("Panel27", kProgramControlBox),
};

// Program segment boxes: two columns (segments 1, 3, 5, 7 left), four rows; inside each box
// three rows S, T, O 40 pixels apart, each a caption, Display, SET button and Editor.
constexpr int kSegmentColumnX[2] = {336, 608};
constexpr int kSegmentRowY[4] = {186, 322, 458, 586};
constexpr Box kSegmentBoxSize{0, 0, 257, 127};
constexpr int kSegmentRowStep = 40;

struct SegmentRow {
    const char *caption;
    Named display, button, editor;
};
struct SegmentBox {
    Named box;
    SegmentRow rows[3];
};

constexpr SegmentBox kSegments[8] = {
    {N(Panel29),
     {{"S1:    ", N(Memo14), N(BitBtn6), N(Memo15)},
      {"T1:    ", N(Memo16), N(BitBtn8), N(Memo17)},
      {"O1:    ", N(Memo19), N(BitBtn9), N(Memo18)}} },
    {N(Panel31),
     {{"S2:    ", N(Memo20), N(BitBtn10), N(Memo21)},
      {"T2:    ", N(Memo22), N(BitBtn11), N(Memo23)},
      {"O2:    ", N(Memo25), N(BitBtn12), N(Memo24)}}},
    {N(Panel33),
     {{"S3:    ", N(Memo26), N(BitBtn13), N(Memo27)},
      {"T3:    ", N(Memo28), N(BitBtn14), N(Memo29)},
      {"O3:    ", N(Memo31), N(BitBtn15), N(Memo30)}}},
    {N(Panel35),
     {{"S4:    ", N(Memo32), N(BitBtn16), N(Memo33)},
      {"T4:    ", N(Memo34), N(BitBtn17), N(Memo36)},
      {"O4:    ", N(Memo35), N(BitBtn18), N(Memo37)}}},
    {N(Panel37),
     {{"S5:    ", N(Memo38), N(BitBtn19), N(Memo39)},
      {"T5:    ", N(Memo40), N(BitBtn20), N(Memo42)},
      {"O5:    ", N(Memo41), N(BitBtn21), N(Memo43)}}},
    {N(Panel39),
     {{"S6:    ", N(Memo44), N(BitBtn22), N(Memo45)},
      {"T6:    ", N(Memo46), N(BitBtn23), N(Memo48)},
      {"O6:    ", N(Memo47), N(BitBtn24), N(Memo49)}}},
    {N(Panel41),
     {{"S7:    ", N(Memo50), N(BitBtn25), N(Memo51)},
      {"T7:    ", N(Memo52), N(BitBtn26), N(Memo54)},
      {"O7:    ", N(Memo53), N(BitBtn27), N(Memo55)}}},
    {N(Panel43),
     {{"S8:    ", N(Memo56), N(BitBtn28), N(Memo57)},
      {"T8:    ", N(Memo58), N(BitBtn29), N(Memo60)},
      {"O8:    ", N(Memo59), N(BitBtn30), N(Memo61)}}},
};

// Lamps: a frame at a place in its container, holding the two pictures at its top-left inside
// the bevel. Which picture lies on top follows the shape: the round port and link lamps have
// the lit picture above the dark one, the status and program lamps the dark one above.
struct LampPlace {
    const char *container;
    int x, y;
    LampShape shape;
    const char *lampName; // in kLampPairs; the frame is named "Lamp" + this
    Named lit, dark;
};

constexpr int kLyingX[8] = {40, 72, 104, 136, 168, 200, 232, 264};
constexpr int kStandingX[10] = {32, 56, 80, 104, 128, 152, 184, 216, 248, 280};
constexpr LampShape kRound = LampShape::Round;
constexpr LampShape kLying = LampShape::FieldLying;
constexpr LampShape kStanding = LampShape::FieldStanding;

constexpr LampPlace kLamps[] = {
    {"Panel3", 136,           96, kRound,    "Port",     N(Image20), N(Image9) },
    {"Panel5", 88,            8,  kRound,    "Link",     N(Image14), N(Image7) },
    {"Panel8", kLyingX[0],    24, kLying,    "OUT1",     N(Image33), N(Image1) },
    {"Panel8", kLyingX[1],    24, kLying,    "OUT2",     N(Image2),  N(Image3) },
    {"Panel8", kLyingX[2],    24, kLying,    "AT",       N(Image13), N(Image4) },
    {"Panel8", kLyingX[3],    24, kLying,    "AL1",      N(Image15), N(Image5) },
    {"Panel8", kLyingX[4],    24, kLying,    "AL2",      N(Image27), N(Image6) },
    {"Panel8", kLyingX[5],    24, kLying,    "AL3",      N(Image29), N(Image8) },
    {"Panel8", kLyingX[6],    24, kLying,    "MAN",      N(Image30), N(Image10)},
    {"Panel8", kLyingX[7],    24, kLying,    "PRO",      N(Image31), N(Image11)},
    {"Panel8", kStandingX[0], 47, kStanding, "Second1",  N(Image16), N(Image12)},
    {"Panel8", kStandingX[1], 47, kStanding, "Second2",  N(Image28), N(Image18)},
    {"Panel8", kStandingX[2], 47, kStanding, "Second3",  N(Image35), N(Image19)},
    {"Panel8", kStandingX[3], 47, kStanding, "Second4",  N(Image36), N(Image21)},
    {"Panel8", kStandingX[4], 47, kStanding, "Second5",  N(Image37), N(Image22)},
    {"Panel8", kStandingX[5], 47, kStanding, "Second6",  N(Image38), N(Image23)},
    {"Panel8", kStandingX[6], 47, kStanding, "Second7",  N(Image39), N(Image25)},
    {"Panel8", kStandingX[7], 47, kStanding, "Second8",  N(Image40), N(Image24)},
    {"Panel8", kStandingX[8], 47, kStanding, "Second9",  N(Image41), N(Image26)},
    {"Panel8", kStandingX[9], 47, kStanding, "Second10", N(Image42), N(Image17)},
    {"Panel1", 61,            11, kLying,    "Program1", N(Image76), N(Image50)},
    {"Panel1", 61,            27, kLying,    "Program2", N(Image67), N(Image60)},
    {"Panel1", 61,            43, kLying,    "Program3", N(Image68), N(Image61)},
    {"Panel1", 61,            59, kLying,    "Program4", N(Image69), N(Image62)},
    {"Panel1", 61,            75, kLying,    "Program5", N(Image70), N(Image63)},
};

QSize LampFrameSize(LampShape shape) {
    switch (shape) {
    case LampShape::Round:
        return {33, 33};
    case LampShape::FieldLying:
        return {20, 10};
    case LampShape::FieldStanding:
        return {11, 18};
    }
    return {};
}
constexpr QPoint kPictureOffset{1, 1};

#undef N
#undef LABEL

template <class... F> struct Overload : F... {
    using F::operator()...;
};
template <class... F> Overload(F...) -> Overload<F...>;

QWidget *Create(TForm1 &form, const Named &named, QWidget *parent) {
    QWidget *widget = std::visit(
        Overload{[&](std::monostate) -> QWidget * { return new QLabel(parent); },
                 [&](auto member) -> QWidget * {
                     using W =
                         std::remove_pointer_t<std::remove_reference_t<decltype(form.*member)>>;
                     auto *w = new W(parent);
                     form.*member = w;
                     return w;
                 }},
        named.member);
    widget->setObjectName(QString::fromUtf8(named.name));
    return widget;
}

void SetCaption(QWidget *widget, const char *caption) {
    if (!caption)
        return;
    const QString text = QString::fromUtf8(caption);
    if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(text);
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setText(text);
}

QWidget *Place(TForm1 &form, const Named &named, QWidget *parent, const Box &box,
               const char *caption, Look look) {
    QWidget *widget = Create(form, named, parent);
    widget->setGeometry(box.x, box.y, box.w, box.h);
    SetCaption(widget, caption);
    ApplyLook(widget, look);
    return widget;
}

QWidget *Container(TForm1 &form, const char *name) {
    return name ? form.findChild<QWidget *>(QString::fromUtf8(name)) : &form;
}

void BuildSegments(TForm1 &form) {
    for (int i = 0; i < 8; ++i) {
        const SegmentBox &seg = kSegments[i];
        const Box box{kSegmentColumnX[i % 2], kSegmentRowY[i / 2], kSegmentBoxSize.w,
                      kSegmentBoxSize.h};
        QWidget *panel = Place(form, seg.box, form.Panel2, box, nullptr, Look::BoxLowered);
        for (int r = 0; r < 3; ++r) {
            const SegmentRow &row = seg.rows[r];
            const int y = 1 + r * kSegmentRowStep;
            const QString labelName = QStringLiteral("LabelSegment%1%2").arg(i + 1).arg("STO"[r]);
            const QByteArray labelUtf8 = labelName.toUtf8();
            Place(form, {std::monostate{}, labelUtf8.constData()}, panel, {1, y, 84, 24},
                  row.caption, Look::BigLabel);
            Place(form, row.display, panel, {33, y + 6, 73, 26}, "0", Look::Display);
            Place(form, row.button, panel, {112, y + 7, 57, 25}, "SET", Look::Control);
            Place(form, row.editor, panel, {176, y + 6, 73, 27}, "0", Look::Editor);
        }
    }
}

void BuildLamps(TForm1 &form) {
    for (const LampPlace &lamp : kLamps) {
        auto *frame = new QFrame(Container(form, lamp.container));
        frame->setObjectName(QStringLiteral("Lamp") + QString::fromUtf8(lamp.lampName));
        frame->setGeometry(QRect(QPoint(lamp.x, lamp.y), LampFrameSize(lamp.shape)));
        ApplyLook(frame, Look::LampFrame);
        const bool litOnTop = lamp.shape == LampShape::Round;
        const Named &below = litOnTop ? lamp.dark : lamp.lit;
        const Named &above = litOnTop ? lamp.lit : lamp.dark;
        for (const Named *picture : {&below, &above}) {
            auto *label = static_cast<QLabel *>(Create(form, *picture, frame));
            const QPixmap pixmap = LampPicture(lamp.shape, picture == &lamp.lit);
            label->setPixmap(pixmap);
            label->setGeometry(QRect(kPictureOffset, pixmap.size()));
        }
    }
}

QString Text(std::string_view item) {
    return QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size()));
}

QStringList Texts(const std::vector<std::string_view> &items) {
    QStringList list;
    for (std::string_view item : items)
        list << Text(item);
    return list;
}

// A menu selector lists its menu's items in table order, the empty ones included.
QStringList MenuItems(tc::Menu menu) {
    const tc::MenuTable &table = tc::kMenus[static_cast<int>(menu)];
    QStringList list;
    for (int i = 0; i < table.count; ++i)
        list << Text(table.items[i].text);
    return list;
}

QStringList LineFormatItems() {
    QStringList list;
    for (const tc::LineFormat &format : tc::kLineFormats)
        list << Text(format.text);
    return list;
}

void FillDropDowns(TForm1 &form) {
    QStringList stations;
    for (int n = tc::kFirstListedStation; n <= tc::kLastListedStation; ++n)
        stations << QString::number(n);
    SetUpDropDown(form.ComboBox1, stations, QStringLiteral("1"));
    SetUpDropDown(form.ComboBox2, MenuItems(tc::Menu::First), "AT");
    SetUpDropDown(form.ComboBox3, MenuItems(tc::Menu::Second), "P1");
    QStringList ports;
    for (int n = 1; n <= tc::kListedComPorts; ++n)
        ports << QStringLiteral("COM%1").arg(n);
    SetUpDropDown(form.ComboBox4, ports, "COM4");
    QStringList bauds;
    for (uint32_t baud : tc::kListedBaudRates)
        bauds << QString::number(baud);
    SetUpDropDown(form.ComboBox5, bauds, "9600");
    SetUpDropDown(form.ComboBox6, LineFormatItems(), "8_N_2");
    SetUpDropDown(form.ComboBox7, MenuItems(tc::Menu::Third), "INP1");
    SetUpDropDown(form.ComboBox8, MenuItems(tc::Menu::Fourth), "SOFT");
    SetUpDropDown(form.ComboBox9, Texts(tc::ChoiceListItems(tc::TextForm::YesNo)), "NO");
    SetUpDropDown(form.ComboBox10, Texts(tc::ChoiceListItems(tc::TextForm::InputType)), "K1");
    SetUpDropDown(form.ComboBox11, Texts(tc::ChoiceListItems(tc::TextForm::CtType)), "5-5");
    SetUpDropDown(form.ComboBox12, Texts(tc::ChoiceListItems(tc::TextForm::Unit)), "C");
    SetUpDropDown(form.ComboBox16, Texts(tc::ChoiceListItems(tc::TextForm::OutKind)), "HERT");
}

} // namespace

void BuildPanelLayout(TForm1 &form) {
    form.setObjectName(QStringLiteral("TForm1"));
    form.setWindowTitle(QStringLiteral("ZQ_Modbus RTU"));
    ApplyLook(&form, Look::Window);
    form.resize(kFormClientWidth, kFormClientHeight);
    form.move(kFormLeft, kFormTop);

    for (const Group &group : kGroups) {
        QWidget *container = Container(form, group.container);
        for (int i = 0; i < group.count; ++i) {
            const Control &c = group.controls[i];
            Place(form, c.control, container, c.box, c.caption, c.look);
        }
    }
    BuildSegments(form);
    BuildLamps(form);
    FillDropDowns(form);
    new TopEdgeSpan(&form, form.Label1);
}
