/*
 * Builds the panel's control tree from constant tables whose rows give a form member, an object
 * name, a rectangle, a caption and a look; Place turns a row into a widget. Groups are worked
 * through in table order, because a container is found by the object name its own row gave it.
 * Segment boxes, lamps and drop-down items follow, relying on the panels and combo boxes made
 * before them. Building order is also stacking order: of two siblings that overlap, the later one
 * lies above.
 */
#include "app/panel_layout.h"

#include "app/control_bindings.h"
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

// name is a bare pointer and owns nothing. In the tables it points to a literal, but BuildSegments
// points it into a local buffer, so a Named must not be kept longer than its text.
struct Named {
    Member member;
    const char *name;
};
// A member and its object name, spelt once.
#define N(m)                                                                                       \
    Named { &TForm1::m, #m }
// For captions that nothing reaches through the form: monostate makes Create build a plain QLabel
// and leave it to its parent alone.
#define LABEL(name)                                                                                \
    Named { std::monostate{}, name }

// A control bound to an id, under the member and name its binding gives it.
constexpr Named Bound(tc::DisplayId id) {
    // The id's numeric value is the index, so the binding table has to stay in the order of the
    // enum. In the constexpr tables below, an index past the end would fail to compile.
    const DisplayBinding &b = kDisplayBindings[static_cast<int>(id)];
    // A display's member is itself a variant, so visit unpacks it and packs the pointer again as a
    // Member. The other overloads can hand their member over as it is.
    return {std::visit([](auto member) -> Member { return member; }, b.member), b.name};
}
// The enum type alone picks the binding table: Bound(D::S1), Bound(S::S1) and Bound(E::S1) are
// three controls, the display, the button and the edit field of one value.
constexpr Named Bound(tc::EditorId id) {
    const EditorBinding &b = kEditorBindings[static_cast<int>(id)];
    return {b.member, b.name};
}
constexpr Named Bound(tc::SetTarget id) {
    const SetButtonBinding &b = kSetButtonBindings[static_cast<int>(id)];
    return {b.member, b.name};
}
constexpr Named Bound(tc::ProgramCommandId id) {
    const ProgramButtonBinding &b = kProgramButtonBindings[static_cast<int>(id)];
    return {b.member, b.name};
}
constexpr Named Bound(tc::Menu menu) {
    const SelectorBinding &b = kSelectorBindings[static_cast<int>(menu)];
    return {b.member, b.name};
}
using D = tc::DisplayId;
using E = tc::EditorId;
using S = tc::SetTarget;
using P = tc::ProgramCommandId;
using M = tc::Menu;

// Pixels from the container's top-left corner, not the form's. A negative place is cut off by the
// parent: Panel6 at x -16 with width 513 shows 497 pixels.
struct Box {
    int x, y, w, h;
};

// The caption is also the starting text of displays and edit fields, which is why they carry "0".
struct Control {
    Named control;
    Box box;
    const char *caption; // null: none (drop-downs get their items below)
    Look look;
};

// A null container stands for the form itself.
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

// These places are inside Panel2, which starts 24 pixels down the form, so Panel1 at y 48 is at y
// 72 of the form. The panels built here are the ones that kGroups and kLamps name as containers,
// so a renamed panel has to be renamed there too.
constexpr Control kMainPanel[] = {
    {N(Panel6),            {-16, -3, 513, 49},   "OSTRIK",           Look::Brand     },
    {N(Panel5),            {-8, 55, 505, 41},    nullptr,            Look::BoxLowered},
    {N(Panel4),            {0, 106, 497, 49},    nullptr,            Look::BoxLowered},
    {N(Panel3),            {512, -3, 297, 156},  nullptr,            Look::BoxLowered},
    {N(Label24),           {880, 24, 80, 16},    "程控提示燈:", Look::Heading   },
    {N(Panel1),            {880, 48, 97, 89},    nullptr,            Look::BoxRaised2},
    {N(Label7),            {40, 160, 80, 16},    "信號提示燈:", Look::Heading   },
    {N(Panel8),            {0, 184, 329, 73},    nullptr,            Look::BoxRaised2},
    {N(Label54),           {336, 160, 80, 16},   "8段设置:",      Look::Heading   },
    {N(Label55),           {472, 160, 56, 16},   "运行组:",       Look::Heading   },
    {Bound(D::RunGroup),   {529, 159, 73, 26},   "0",                Look::DisplayRed},
    {N(Label56),           {616, 160, 56, 16},   "运行段:",       Look::Heading   },
    {Bound(D::RunSegment), {673, 159, 73, 26},   "0",                Look::DisplayRed},
    {N(Panel27),           {872, 176, 113, 169}, nullptr,            Look::BoxRaised1},
    {N(Label27),           {8, 288, 80, 16},     "第一層菜單:", Look::Heading   },
    {N(Panel7),            {0, 304, 113, 153},   nullptr,            Look::BoxRaised1},
    {N(Label28),           {136, 288, 80, 16},   "第二層菜單:", Look::Heading   },
    {N(Panel9),            {136, 304, 113, 153}, nullptr,            Look::BoxRaised1},
    {N(Label29),           {8, 472, 80, 16},     "第三層菜單:", Look::Heading   },
    {N(Panel10),           {0, 488, 113, 153},   nullptr,            Look::BoxRaised1},
    {N(Label30),           {136, 472, 80, 16},   "第四層菜單:", Look::Heading   },
    {N(Panel11),           {136, 488, 113, 153}, nullptr,            Look::BoxRaised1},
    {Bound(D::LastReply),  {904, 503, 73, 27},   "0",                Look::Display   },
    {Bound(D::RawSv),      {904, 543, 73, 27},   "0",                Look::Display   },
};

// The space to the right of BitBtn7, which ends at x 58 + 65 = 123, is taken by the port lamp that
// kLamps puts at 136, 96.
constexpr Control kPortBox[] = {
    {LABEL("LabelPort"),   {16, 4, 88, 20},   "端口: ",      Look::PortLabel  },
    {N(ComboBox4),         {106, 2, 97, 21},  nullptr,         Look::PortControl},
    {LABEL("LabelBaud"),   {16, 36, 88, 20},  "波特率:   ", Look::PortLabel  },
    {N(ComboBox5),         {106, 34, 97, 21}, nullptr,         Look::PortControl},
    {LABEL("LabelFormat"), {16, 68, 88, 20},  "位元: ",      Look::PortLabel  },
    {N(ComboBox6),         {106, 66, 97, 21}, nullptr,         Look::PortControl},
    {N(BitBtn7),           {58, 96, 65, 35},  "打开串口",  Look::PortControl},
};

// LabelAddress covers x 160 to 240 and ComboBox1 starts at 208, so the combo box has to come after
// the label or it would be partly covered. The gap between the check box and the label holds the
// link lamp at x 88.
constexpr Control kCommunicationBox[] = {
    {N(CheckBox2),          {24, 8, 57, 25},  "通讯",     Look::CheckBox    },
    {LABEL("LabelAddress"), {160, 8, 80, 25}, "地址:   ", Look::AddressLabel},
    {N(ComboBox1),          {208, 8, 49, 21}, nullptr,      Look::Control     },
};

// The second unit label is 30 wide where the first is 40: 321 + 30 = 351 stops just short of the
// SET button at 352.
constexpr Control kPvSvBox[] = {
    {LABEL("LabelPV"),     {25, 1, 96, 32},  "PV:    ", Look::PvLabel   },
    {Bound(D::Pv),         {73, 7, 73, 27},  "0",       Look::DisplayRed},
    {LABEL("LabelPVUnit"), {153, 1, 40, 32}, "'C",      Look::UnitLabel },
    {LABEL("LabelSP"),     {201, 1, 96, 32}, "SP:    ", Look::BigLabel  },
    {Bound(D::Sv),         {241, 7, 73, 27}, "0",       Look::Display   },
    {LABEL("LabelSPUnit"), {321, 1, 30, 32}, "'C",      Look::UnitLabel },
    {Bound(S::Sv),         {352, 8, 57, 25}, "SET",     Look::Control   },
    {Bound(E::Sv),         {417, 7, 73, 27}, "0",       Look::Editor    },
};

// The captions step by 32 pixels like kLyingX, each one pixel to the right of its lamp: OUT1 at
// 41, its lamp at 40. Moving one row means moving the other.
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

// The captions end at x 17 + 44 = 61, exactly where kLamps puts the lamps, whose frames sit 2
// pixels lower: y 9 and 11 for the first.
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
    {Bound(M::First),     {8, 2, 97, 21},    nullptr, Look::Selector},
    {Bound(D::FirstMenu), {16, 31, 73, 27},  "0",     Look::Display },
    {Bound(D::AtChoice),  {24, 56, 65, 21},  nullptr, Look::Control },
    {Bound(S::FirstMenu), {16, 72, 75, 25},  "SET",   Look::Control },
    {Bound(E::FirstMenu), {16, 111, 73, 27}, "0",     Look::Editor  },
};
constexpr Control kSecondMenu[] = {
    {Bound(M::Second),     {8, 2, 97, 21},    nullptr, Look::Selector},
    {Bound(D::SecondMenu), {16, 31, 73, 27},  "0",     Look::Display },
    {Bound(S::SecondMenu), {16, 72, 75, 25},  "SET",   Look::Control },
    {Bound(E::SecondMenu), {16, 111, 73, 27}, "0",     Look::Editor  },
};
// The four choice lists share one rectangle, so with none of them hidden the last built,
// OutKindChoice, would be the one seen. They also reach 2 pixels up into the display and 5 down
// into the SET button, which is built later and lies above them.
constexpr Control kThirdMenu[] = {
    {Bound(M::Third),           {8, 2, 97, 21},    nullptr, Look::Selector},
    {Bound(D::ThirdMenu),       {16, 31, 73, 27},  "0",     Look::Display },
    {Bound(D::InputTypeChoice), {24, 56, 65, 21},  nullptr, Look::Control },
    {Bound(D::CtTypeChoice),    {24, 56, 65, 21},  nullptr, Look::Control },
    {Bound(D::UnitChoice),      {24, 56, 65, 21},  nullptr, Look::Control },
    {Bound(D::OutKindChoice),   {24, 56, 65, 21},  nullptr, Look::Control },
    {Bound(S::ThirdMenu),       {16, 72, 75, 25},  "SET",   Look::Control },
    {Bound(E::ThirdMenu),       {16, 111, 73, 27}, "0",     Look::Editor  },
};
constexpr Control kFourthMenu[] = {
    {Bound(M::Fourth),     {8, 2, 97, 21},    nullptr, Look::Selector},
    {Bound(D::FourthMenu), {16, 31, 73, 27},  "0",     Look::Display },
    {Bound(S::FourthMenu), {16, 72, 75, 25},  "SET",   Look::Control },
    {Bound(E::FourthMenu), {16, 111, 73, 27}, "0",     Look::Editor  },
};

// Steps of 32 pixels: the last button ends at y 136 + 25 = 161, inside Panel27's height of 169, so
// a sixth would not fit.
constexpr Control kProgramControlBox[] = {
    {Bound(P::Run),  {48, 8, 49, 25},   "RUN",  Look::Control},
    {Bound(P::Up),   {48, 40, 49, 25},  "UP",   Look::Control},
    {Bound(P::Down), {48, 72, 49, 25},  "DOWN", Look::Control},
    {Bound(P::Stop), {48, 104, 49, 25}, "STOP", Look::Control},
    {Bound(P::Turn), {48, 136, 49, 25}, "TURN", Look::Control},
};

// The row count is deduced from the array, so a row added to a table needs no second edit here.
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
// Written out because the steps are uneven: 136, 136, then 128. With a height of 127 the third box
// ends at 585, one pixel before the fourth, and the fourth ends at 713, inside Panel2's 721.
constexpr int kSegmentRowY[4] = {186, 322, 458, 586};
// Only w and h are read; a box's place comes from its index in BuildSegments.
constexpr Box kSegmentBoxSize{0, 0, 257, 127};
constexpr int kSegmentRowStep = 40;

struct SegmentRow {
    const char *caption;
    tc::DisplayId display;
    tc::SetTarget button;
    tc::EditorId editor;
};
// The rows must stay in the order S, T, O, because BuildSegments takes the letter for each label's
// object name from the row's index.
struct SegmentBox {
    Named box;
    SegmentRow rows[3];
};

// The position in this array decides both where a box is placed and the number in its labels'
// names, so the entries have to stay in segment order.
constexpr SegmentBox kSegments[8] = {
    {N(Panel29),
     {{"S1:    ", D::S1, S::S1, E::S1},
      {"T1:    ", D::T1, S::T1, E::T1},
      {"O1:    ", D::O1, S::O1, E::O1}}},
    {N(Panel31),
     {{"S2:    ", D::S2, S::S2, E::S2},
      {"T2:    ", D::T2, S::T2, E::T2},
      {"O2:    ", D::O2, S::O2, E::O2}}},
    {N(Panel33),
     {{"S3:    ", D::S3, S::S3, E::S3},
      {"T3:    ", D::T3, S::T3, E::T3},
      {"O3:    ", D::O3, S::O3, E::O3}}},
    {N(Panel35),
     {{"S4:    ", D::S4, S::S4, E::S4},
      {"T4:    ", D::T4, S::T4, E::T4},
      {"O4:    ", D::O4, S::O4, E::O4}}},
    {N(Panel37),
     {{"S5:    ", D::S5, S::S5, E::S5},
      {"T5:    ", D::T5, S::T5, E::T5},
      {"O5:    ", D::O5, S::O5, E::O5}}},
    {N(Panel39),
     {{"S6:    ", D::S6, S::S6, E::S6},
      {"T6:    ", D::T6, S::T6, E::T6},
      {"O6:    ", D::O6, S::O6, E::O6}}},
    {N(Panel41),
     {{"S7:    ", D::S7, S::S7, E::S7},
      {"T7:    ", D::T7, S::T7, E::T7},
      {"O7:    ", D::O7, S::O7, E::O7}}},
    {N(Panel43),
     {{"S8:    ", D::S8, S::S8, E::S8},
      {"T8:    ", D::T8, S::T8, E::T8},
      {"O8:    ", D::O8, S::O8, E::O8}}},
};

// Lamps: a frame at a place in its container, holding the two pictures at its top-left inside
// the bevel. Which picture lies on top follows the shape: the round port and link lamps have
// the lit picture above the dark one, the status and program lamps the dark one above.
struct LampPlace {
    // Must be the object name of a panel that kGroups has already built.
    const char *container;
    int x, y;
    LampShape shape;
    tc::LampId lamp; // its pictures are the pair bound to it; the frame is named "Lamp" + its name
};

constexpr int kLyingX[8] = {40, 72, 104, 136, 168, 200, 232, 264};
// The first six stand 24 pixels apart and the rest 32, the wider step beginning between 152 and
// 184.
constexpr int kStandingX[10] = {32, 56, 80, 104, 128, 152, 184, 216, 248, 280};
constexpr LampShape kRound = LampShape::Round;
constexpr LampShape kLying = LampShape::FieldLying;
constexpr LampShape kStanding = LampShape::FieldStanding;

// In Panel8 the lying frames take y 24 to 34 and the standing ones 47 to 65, inside its height of
// 73. Each row carries its own LampId, so unlike the binding tables this one need not follow the
// enum's order.
constexpr LampPlace kLamps[] = {
    {"Panel3", 136,           96, kRound,    tc::LampId::Port    },
    {"Panel5", 88,            8,  kRound,    tc::LampId::Link    },
    {"Panel8", kLyingX[0],    24, kLying,    tc::LampId::Out1    },
    {"Panel8", kLyingX[1],    24, kLying,    tc::LampId::Out2    },
    {"Panel8", kLyingX[2],    24, kLying,    tc::LampId::At      },
    {"Panel8", kLyingX[3],    24, kLying,    tc::LampId::Al1     },
    {"Panel8", kLyingX[4],    24, kLying,    tc::LampId::Al2     },
    {"Panel8", kLyingX[5],    24, kLying,    tc::LampId::Al3     },
    {"Panel8", kLyingX[6],    24, kLying,    tc::LampId::Man     },
    {"Panel8", kLyingX[7],    24, kLying,    tc::LampId::Pro     },
    {"Panel8", kStandingX[0], 47, kStanding, tc::LampId::Second1 },
    {"Panel8", kStandingX[1], 47, kStanding, tc::LampId::Second2 },
    {"Panel8", kStandingX[2], 47, kStanding, tc::LampId::Second3 },
    {"Panel8", kStandingX[3], 47, kStanding, tc::LampId::Second4 },
    {"Panel8", kStandingX[4], 47, kStanding, tc::LampId::Second5 },
    {"Panel8", kStandingX[5], 47, kStanding, tc::LampId::Second6 },
    {"Panel8", kStandingX[6], 47, kStanding, tc::LampId::Second7 },
    {"Panel8", kStandingX[7], 47, kStanding, tc::LampId::Second8 },
    {"Panel8", kStandingX[8], 47, kStanding, tc::LampId::Second9 },
    {"Panel8", kStandingX[9], 47, kStanding, tc::LampId::Second10},
    {"Panel1", 61,            11, kLying,    tc::LampId::Program1},
    {"Panel1", 61,            27, kLying,    tc::LampId::Program2},
    {"Panel1", 61,            43, kLying,    tc::LampId::Program3},
    {"Panel1", 61,            59, kLying,    tc::LampId::Program4},
    {"Panel1", 61,            75, kLying,    tc::LampId::Program5},
};

// Each frame is just large enough for its picture moved by kPictureOffset: 1 + 32 = 33 for the
// round one, 1 + 9 = 10 high for the lying one, 1 + 17 = 18 high for the standing one. A larger
// picture would be cut off by the frame.
QSize LampFrameSize(LampShape shape) {
    switch (shape) {
    case LampShape::Round:
        return {33, 33};
    case LampShape::FieldLying:
        return {20, 10};
    case LampShape::FieldStanding:
        return {11, 18};
    }
    // The three shapes have all returned by now; any other value gets an invalid size.
    return {};
}
constexpr QPoint kPictureOffset{1, 1};

#undef N
#undef LABEL

// Joins several lambdas into one callable for std::visit. In Create both lambdas accept a
// monostate, and the one that is not a template wins, so the generic one sees only member
// pointers.
template <class... F> struct Overload : F... {
    using F::operator()...;
};
template <class... F> Overload(F...) -> Overload<F...>;

// The member's declared type picks the class to build: a QComboBox member gives a QComboBox, a
// PortComboBox member a PortComboBox. The parent owns the new widget.
QWidget *Create(TForm1 &form, const Named &named, QWidget *parent) {
    QWidget *widget = std::visit(
        Overload{[&](std::monostate) -> QWidget * { return new QLabel(parent); },
                 [&](auto member) -> QWidget * {
                     using W =
                         std::remove_pointer_t<std::remove_reference_t<decltype(form.*member)>>;
                     auto *w = new W(parent);
                     // Later steps depend on this pointer: BuildSegments uses form.Panel2,
                     // FillDropDowns the combo boxes and BuildPanelLayout form.Label1, so their
                     // table rows have to be placed first.
                     form.*member = w;
                     return w;
                 }},
        named.member);
    widget->setObjectName(QString::fromUtf8(named.name));
    return widget;
}

// A null caption leaves the widget as it is. Push buttons and check boxes are both reached through
// QAbstractButton; a plain frame or a combo box matches no branch and its caption is dropped.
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

// The rectangle is set outright with no layout manager, so a caption that is too long is cut and
// does not widen its widget.
QWidget *Place(TForm1 &form, const Named &named, QWidget *parent, const Box &box,
               const char *caption, Look look) {
    QWidget *widget = Create(form, named, parent);
    widget->setGeometry(box.x, box.y, box.w, box.h);
    SetCaption(widget, caption);
    ApplyLook(widget, look);
    return widget;
}

// A name that is not found gives null, and a widget built with a null parent becomes a window of
// its own, so the panel has to exist before its name is asked for.
QWidget *Container(TForm1 &form, const char *name) {
    return name ? form.findChild<QWidget *>(QString::fromUtf8(name)) : &form;
}

void BuildSegments(TForm1 &form) {
    for (int i = 0; i < 8; ++i) {
        const SegmentBox &seg = kSegments[i];
        // Even indexes go left and odd ones right, two boxes to a row: i = 5, the box of S6, gets
        // column 1 and row 2, which is 608, 458.
        const Box box{kSegmentColumnX[i % 2], kSegmentRowY[i / 2], kSegmentBoxSize.w,
                      kSegmentBoxSize.h};
        QWidget *panel = Place(form, seg.box, form.Panel2, box, nullptr, Look::BoxLowered);
        for (int r = 0; r < 3; ++r) {
            const SegmentRow &row = seg.rows[r];
            // Gives 1, 41 and 81. The SET button of the last row ends at 81 + 7 + 25 = 113, inside
            // the box's height of 127.
            const int y = 1 + r * kSegmentRowStep;
            // For i = 2 and r = 1 this is "LabelSegment3T".
            const QString labelName = QStringLiteral("LabelSegment%1%2").arg(i + 1).arg("STO"[r]);
            // Needs a variable of its own: constData points into it, and the bytes have to last
            // until Create has copied them into the object name.
            const QByteArray labelUtf8 = labelName.toUtf8();
            // Built before the display of its row, since it reaches to x 85 while the display
            // starts at 33 and has to lie above it.
            Place(form, {std::monostate{}, labelUtf8.constData()}, panel, {1, y, 84, 24},
                  row.caption, Look::BigLabel);
            Place(form, Bound(row.display), panel, {33, y + 6, 73, 26}, "0", Look::Display);
            Place(form, Bound(row.button), panel, {112, y + 7, 57, 25}, "SET", Look::Control);
            Place(form, Bound(row.editor), panel, {176, y + 6, 73, 27}, "0", Look::Editor);
        }
    }
}

// A string_view need not end in a null character, so the length goes along; the pointer alone
// could be read past the item's end.
QString Text(std::string_view item) {
    return QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size()));
}

void BuildLamps(TForm1 &form) {
    for (const LampPlace &place : kLamps) {
        const LampPair &lamp = LampOf(place.lamp);
        auto *frame = new QFrame(Container(form, place.container));
        frame->setObjectName(QStringLiteral("Lamp") + Text(lamp.name));
        frame->setGeometry(QRect(QPoint(place.x, place.y), LampFrameSize(place.shape)));
        ApplyLook(frame, Look::LampFrame);
        const Named lit{lamp.lit, lamp.litName};
        const Named dark{lamp.dark, lamp.darkName};
        // Whichever picture is created second ends up on top. The lamp code elsewhere shows and
        // hides pictures without restacking them, so the order chosen here stays.
        const bool litOnTop = place.shape == LampShape::Round;
        const Named &below = litOnTop ? dark : lit;
        const Named &above = litOnTop ? lit : dark;
        // Neither picture is hidden here, so until SetLamp is called the upper one is what
        // LampShowsLit goes by: a round lamp counts as lit, a status or program lamp as dark.
        for (const Named *picture : {&below, &above}) {
            // The cast is valid only while both members of a lamp pair are QLabel members, because
            // Create builds the type the member declares.
            auto *label = static_cast<QLabel *>(Create(form, *picture, frame));
            // below and above are references to lit and dark themselves, so comparing addresses
            // tells which picture this is. Copies would make both pictures dark.
            const QPixmap pixmap = LampPicture(place.shape, picture == &lit);
            label->setPixmap(pixmap);
            label->setGeometry(QRect(kPictureOffset, pixmap.size()));
        }
    }
}

QStringList Texts(const std::vector<std::string_view> &items) {
    QStringList list;
    for (std::string_view item : items)
        list << Text(item);
    return list;
}

// A menu selector lists its menu's items in table order, the empty ones included.
QStringList MenuItems(tc::Menu menu) {
    // The menu's numeric value indexes kMenus. Keeping the empty items means that row i of the
    // drop-down is item i of the table; leaving them out would shift the rows after them.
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

// Uses the form's combo box pointers without a test, so it must run after the groups have been
// placed.
void FillDropDowns(TForm1 &form) {
    QStringList stations;
    // Both ends are listed.
    for (int n = tc::kFirstListedStation; n <= tc::kLastListedStation; ++n)
        stations << QString::number(n);
    SetUpDropDown(form.ComboBox1, stations, QStringLiteral("1"));
    SetUpDropDown(form.ComboBox2, MenuItems(tc::Menu::First), "AT");
    SetUpDropDown(form.ComboBox3, MenuItems(tc::Menu::Second), "P1");
    QStringList ports;
    // A fixed list from COM1 up to the listed count, not a query of the ports that the machine
    // has.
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

// Meant for one run per form: a second would build another set of widgets under the same object
// names and point the form's members at the new ones.
void BuildPanelLayout(TForm1 &form) {
    form.setObjectName(QStringLiteral("TForm1"));
    form.setWindowTitle(QStringLiteral("ZQ_Modbus RTU"));
    ApplyLook(&form, Look::Window);
    // resize sets the area inside the window frame, whereas move places the frame's outer corner.
    form.resize(kFormClientWidth, kFormClientHeight);
    form.move(kFormLeft, kFormTop);

    for (const Group &group : kGroups) {
        QWidget *container = Container(form, group.container);
        for (int i = 0; i < group.count; ++i) {
            const Control &c = group.controls[i];
            Place(form, c.control, container, c.box, c.caption, c.look);
        }
    }
    // Placed after the main panel's own controls, so a segment box lies above any of them that it
    // touches.
    BuildSegments(form);
    BuildLamps(form);
    FillDropDowns(form);
    new TopEdgeSpan(&form, form.Label1);
}
