// The four menus through their widgets: which control shows an item, what Timer2 puts there,
// and what a change of selection does to an edit in progress.
#include "panel_window.h"

#include <QCheckBox>

namespace {

using namespace window_test;
using Image = TRegisterImage;

// Reads a control back by its kind, so one table can mix Displays and drop-downs. Any other
// widget, null included, records a failure and yields an empty text.
QString TextOf(const QWidget *w) {
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->text();
    if (auto *box = qobject_cast<const QComboBox *>(w))
        return box->currentText();
    ADD_FAILURE() << "no text control";
    return {};
}

// Searches by object name, which lets a table row name its selector and its target as plain
// strings. A name that is not in the window is recorded as a failure at the lookup, with the name
// in the message.
QWidget *Named(TForm1 &f, const char *name) {
    QWidget *w = f.findChild<QWidget *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// The two Displays and the input list first get texts the refresh would not produce from zeros, so
// the expected texts can only come from the tick. INP1 0 is K1, for example, and not the planted
// J2.
TEST(MenuRefreshWindow, AnEmptyImageShowsZerosAndTheFirstChoices) {
    Panel p;
    TForm1 &f = p.f();
    f.Memo6->setText("x");
    f.Memo11->setText("x");
    f.ComboBox10->setEditText("J2");
    f.Timer2Timer();
    EXPECT_EQ(f.ComboBox9->currentText(), "NO");
    EXPECT_EQ(f.Memo6->text(), "0");
    EXPECT_EQ(f.ComboBox10->currentText(), "K1");
    EXPECT_EQ(f.Memo11->text(), "0.0");
}

// Each row runs the same path: select an item, put a value in the image, tick Timer2, read the
// target. The number format belongs to the item: with a decimal point of 0, AL1 255 shows as 255,
// yet CURR 0 shows as 0.0 and ALT1 1.3 as 1.30. For AT only 1 reads YES; 2 and -1 both read NO.
TEST(MenuRefreshWindow, EachItemShowsItsFieldInItsFormAndPlace) {
    struct Row {
        const char *selector, *item;
        // A lambda that captures nothing converts to this plain function pointer, so the rows stay
        // a simple aggregate.
        void (*fill)(Image &);
        const char *target, *expected;
    } rows[] = {
        {"ComboBox2", "AT",    [](Image &i) { i.AT = 1; },            "ComboBox9",  "YES"  },
        {"ComboBox2", "AT",    [](Image &i) { i.AT = 2; },            "ComboBox9",  "NO"   },
        {"ComboBox2", "AT",    [](Image &i) { i.AT = -1; },           "ComboBox9",  "NO"   },
        {"ComboBox2", "OUTL",  [](Image &i) { i.OUTLScaled = 12.3; }, "Memo2",      "12.3" },
        {"ComboBox2", "AL1",
         [](Image &i) {
             // Both decimal points are set: the current one and the one the scaled copy was made
             // with. They agree on 1, so 25.5 keeps its one decimal.
             i.DecimalPoint = i.ScaledDecimalPoint = 1;
             i.AL1Scaled = 25.5;
         },                                                           "Memo2",      "25.5" },
        {"ComboBox2", "AL1",   [](Image &i) { i.AL1Scaled = 255; },   "Memo2",      "255"  },
        {"ComboBox2", "CURR",  [](Image &i) { i.CURRScaled = 0; },    "Memo2",      "0.0"  },
        {"ComboBox3", "P1",    [](Image &i) { i.P1 = -5; },           "Memo6",      "-5"   },
        {"ComboBox3", "HYS2",
         [](Image &i) {
             i.DecimalPoint = i.ScaledDecimalPoint = 1;
             i.HYS2Scaled = 1.5;
         },                                                           "Memo6",      "1.5"  },
        {"ComboBox3", "PID",   [](Image &i) { i.PID = 1234; },        "Memo6",      "1234" },
        {"ComboBox7", "INP1",  [](Image &i) { i.INP1 = 28; },         "ComboBox10", "AN5"  },
        {"ComboBox7", "INP1",  [](Image &i) { i.INP1 = 6; },          "ComboBox10", "J1"   },
        {"ComboBox7", "CT.TY", [](Image &i) { i.CT_TY = 5; },         "ComboBox11", "5-150"},
        {"ComboBox7", "UNIT",  [](Image &i) { i.UNIT = 1; },          "ComboBox12", "F"    },
        {"ComboBox7", "OUT",   [](Image &i) { i.OUT = 1; },           "ComboBox16", "COOL" },
        {"ComboBox7", "DP",    [](Image &i) { i.DecimalPoint = 1; },  "Memo9",      "1"    },
        {"ComboBox7", "CT",    [](Image &i) { i.CT = 200; },          "Memo9",      "200"  },
        {"ComboBox7", "FILT",  [](Image &i) { i.FILT = -3; },         "Memo9",      "-3"   },
        {"ComboBox8", "SOFT",  [](Image &i) { i.SOFTScaled = 0; },    "Memo11",     "0.0"  },
        {"ComboBox8", "ALT1",  [](Image &i) { i.ALT1Scaled = 1.3; },  "Memo11",     "1.30" },
        {"ComboBox8", "RU.CY", [](Image &i) { i.RU_CY = 7; },         "Memo11",     "7"    },
 // The copy was scaled before the decimal point arrived: shown as it was scaled.
        {"ComboBox8", "PVOF",
         [](Image &i) {
             // Only the current decimal point becomes 1 while ScaledDecimalPoint stays 0, so the
             // text is 255 and neither 25.5 nor 255.0.
             i.DecimalPoint = 1;
             i.PVOFScaled = 255;
         },                                                           "Memo11",     "255"  },
        {"ComboBox8", "H.PVR", [](Image &i) { i.H_PVRScaled = 150; }, "Memo11",     "150.0"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.item) + " -> " + row.expected);
        // A new window for each row keeps one row's image fields and selection from reaching the
        // next.
        Panel p;
        TForm1 &f = p.f();
        auto *selector = qobject_cast<QComboBox *>(Named(f, row.selector));
        Panel::pick(selector, row.item);
        // The value goes straight into the image, with no reply frame involved. Timer2's signals
        // are blocked in Panel, so the direct call below is what refreshes the control.
        row.fill(f.Core->state().RegisterImage);
        f.Timer2Timer();
        QWidget *target = Named(f, row.target);
        EXPECT_EQ(TextOf(target), row.expected);
        // isHidden asks for the widget's own state, so it does not depend on the window being on
        // screen, as isVisible would.
        EXPECT_FALSE(target->isHidden()); // the refresh fills the control the menu shows
    }
}

// The values lie just past what the lists can name: INP1 28 still shows AN5 in the test above,
// while 29 has no entry.
TEST(MenuRefreshWindow, ValuesOutsideAChoiceTableLeaveTheListAsItWas) {
    struct Row {
        const char *item;
        void (*fill)(Image &);
        QComboBox *TForm1::*list;
    } rows[] = {
        {"INP1",  [](Image &i) { i.INP1 = 29; }, &TForm1::ComboBox10},
        {"CT.TY", [](Image &i) { i.CT_TY = 8; }, &TForm1::ComboBox11},
        {"UNIT",  [](Image &i) { i.UNIT = 3; },  &TForm1::ComboBox12},
        {"OUT",   [](Image &i) { i.OUT = 2; },   &TForm1::ComboBox16},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.item);
        Panel p;
        TForm1 &f = p.f();
        QComboBox *list = f.*row.list;
        Panel::pick(f.ComboBox7, row.item);
        // The second entry is chosen because a refresh that fell back to the first one would then
        // be noticed.
        Panel::pick(list, list->itemText(1)); // the operator's choice
        row.fill(f.Core->state().RegisterImage);
        f.Timer2Timer();
        EXPECT_EQ(list->currentText(), list->itemText(1));
    }
}

// The second menu is at P1 from the start, so only the third needs a pick before both Displays
// hold a known text.
TEST(MenuRefreshWindow, ItemsWithoutAValueAndUnknownTextsKeepTheLastText) {
    Panel p;
    TForm1 &f = p.f();
    Image &image = f.Core->state().RegisterImage;
    image.P1 = 12;
    image.CT = 200;
    f.Timer2Timer();
    Panel::pick(f.ComboBox7, "CT");
    f.Timer2Timer();
    ASSERT_EQ(f.Memo6->text(), "12");
    ASSERT_EQ(f.Memo9->text(), "200");

    Panel::pick(f.ComboBox3, "LOCK");
    Panel::pick(f.ComboBox7, "L.LIN");
    // The image moves on to 99 while items without a value are selected. A refresh that still
    // followed the earlier item would show 99 in place of 12 or 200.
    image.P1 = 99;
    image.CT = 99;
    f.Timer2Timer();
    EXPECT_EQ(f.Memo6->text(), "12");
    EXPECT_EQ(f.Memo9->text(), "200");
    for (const char *item : {"", "LOCK"}) {
        Panel::pick(f.ComboBox3, item);
        f.Timer2Timer();
        EXPECT_EQ(f.Memo6->text(), "12") << item;
    }
    for (const char *item : {"H.LIN", "OUT.A", "", "L.LIN"}) {
        Panel::pick(f.ComboBox7, item);
        f.Timer2Timer();
        EXPECT_EQ(f.Memo9->text(), "200") << item;
    }
    // Typed texts naming no item, lower case included.
    Panel::type(f.ComboBox3, "p1");
    Panel::type(f.ComboBox7, "ct");
    f.Timer2Timer();
    EXPECT_EQ(f.Memo6->text(), "12");
    EXPECT_EQ(f.Memo9->text(), "200");
    // The typed item itself counts.
    Panel::type(f.ComboBox3, "P1");
    // Now 99 appears, which proves the value was in the image all along and that the selection
    // alone had held it back.
    f.Timer2Timer();
    EXPECT_EQ(f.Memo6->text(), "99");
}

// Third menu: which of the Display, the SET button and the four choice lists is shown.
TEST(MenuSelectorsWindow, TheThirdMenuShowsOneChoiceListOrTheDisplayAndSet) {
    Panel p;
    TForm1 &f = p.f();
    // The order matters: it covers list to Display (INP1, DP), Display to list (CT, CT.TY) and
    // list to list (CT.TY, UNIT), where the previous list has to disappear. The blank item counts
    // as one without a list.
    const QStringList items = {"INP1", "DP",   "CT",    "CT.TY", "UNIT", "L.LIN", "H.LIN",
                               "OUT",  "FILT", "OUT.A", "",      "OUT",  "UNIT"};
    struct Shown {
        const char *text;
        QWidget *only;
    };
    const Shown choiceItems[] = {
        {"OUT",   f.ComboBox16},
        {"INP1",  f.ComboBox10},
        {"CT.TY", f.ComboBox11},
        {"UNIT",  f.ComboBox12}
    };
    const auto check = [&](const QString &text) {
        SCOPED_TRACE("'" + text.toStdString() + "'");
        // Null stands for no choice list, in which case the Display and SET must show and all four
        // lists must be hidden.
        QWidget *list = nullptr;
        for (const Shown &s : choiceItems)
            if (text == QLatin1String(s.text))
                list = s.only;
        for (QWidget *l :
             {static_cast<QWidget *>(f.ComboBox10), static_cast<QWidget *>(f.ComboBox11),
              static_cast<QWidget *>(f.ComboBox12), static_cast<QWidget *>(f.ComboBox16)})
            EXPECT_EQ(l->isHidden(), l != list) << l->objectName().toStdString();
        EXPECT_EQ(f.Memo9->isHidden(), list != nullptr);
        EXPECT_EQ(f.BitBtn3->isHidden(), list != nullptr);
    };
    check(f.ComboBox7->currentText()); // "INP1" at start
    for (const QString &item : items) {
        Panel::pick(f.ComboBox7, item);
        check(item);
    }
    // The match is exact: "unit" and "OUT " bring back the Display. Since the text arrives key by
    // key, OUT is complete before its trailing space, and the final text has to decide.
    for (const QString &typed :
         {QStringLiteral("UNIT"), QStringLiteral("unit"), QStringLiteral("OUT "),
          QStringLiteral("CT.TY"), QStringLiteral("XYZ")}) {
        Panel::type(f.ComboBox7, typed);
        check(typed);
    }
}

// First menu: only the exact text "AT" shows the NO/YES list instead of the Display and SET.
TEST(MenuSelectorsWindow, TheFirstMenuShowsTheChoiceListForATOnly) {
    Panel p;
    TForm1 &f = p.f();
    // The list and the Display with its SET button exclude each other, so one flag settles all
    // three controls.
    const auto showsList = [&](bool list) {
        EXPECT_EQ(f.ComboBox9->isHidden(), !list);
        EXPECT_EQ(f.Memo2->isHidden(), list);
        EXPECT_EQ(f.BitBtn1->isHidden(), list);
    };
    showsList(true); // "AT" at start
    Panel::pick(f.ComboBox2, "AL1");
    showsList(false);
    Panel::pick(f.ComboBox2, "AT");
    showsList(true);

    Panel::type(f.ComboBox2, "A");
    showsList(false);
    // The T is added to the A already there, without clearing the box, so the list must appear at
    // the very keystroke that completes AT.
    QTest::keyClicks(f.ComboBox2->lineEdit(), "T");
    ASSERT_EQ(f.ComboBox2->currentText(), "AT");
    showsList(true);
    for (const char *typed : {"at", "AT ", "At"}) {
        SCOPED_TRACE(typed);
        Panel::type(f.ComboBox2, typed);
        showsList(false);
    }
}

// An open edit in the first or third menu is dropped by any change of selection there.
TEST(MenuSelectorsWindow, AChangeInTheFirstOrThirdMenuAbandonsTheEdit) {
    // Two of the rows, AL1 to AT and FILT to UNIT, also swap the Display for a choice list, so the
    // edit must close while its controls are being replaced.
    struct Row {
        QComboBox *TForm1::*selector;
        const char *from, *to;
        QPushButton *TForm1::*button;
        QLineEdit *TForm1::*editor;
        bool typed; // the change is a keystroke in the selector
    } rows[] = {
        {&TForm1::ComboBox2, "AL1",  "AL2",   &TForm1::BitBtn1, &TForm1::Memo4, false},
        {&TForm1::ComboBox2, "AL1",  "AT",    &TForm1::BitBtn1, &TForm1::Memo4, false},
        {&TForm1::ComboBox2, "CURR", "CURRX", &TForm1::BitBtn1, &TForm1::Memo4, true },
        {&TForm1::ComboBox7, "DP",   "CT",    &TForm1::BitBtn3, &TForm1::Memo8, false},
        {&TForm1::ComboBox7, "FILT", "UNIT",  &TForm1::BitBtn3, &TForm1::Memo8, false},
        {&TForm1::ComboBox7, "CT",   "CT.",   &TForm1::BitBtn3, &TForm1::Memo8, true },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.from) + " -> " + row.to);
        Panel p;
        TForm1 &f = p.f();
        f.CheckBox2->click();
        QComboBox *selector = f.*row.selector;
        QPushButton *button = f.*row.button;
        QLineEdit *editor = f.*row.editor;
        Panel::pick(selector, row.from);
        button->click();
        // Proves the first press opened the edit; otherwise the checks for a closed one below
        // would pass without testing anything.
        ASSERT_EQ(button->text(), "ENTER");
        ASSERT_FALSE(editor->isHidden());
        editor->setText("12");

        // A typed row adds only what `to` has beyond `from`: for CT to "CT." that is mid(2), the
        // single key ".".
        if (row.typed)
            QTest::keyClicks(selector->lineEdit(),
                             QString::fromLatin1(row.to).mid(static_cast<int>(strlen(row.from))));
        else
            Panel::pick(selector, row.to);
        ASSERT_EQ(selector->currentText(), row.to);
        EXPECT_TRUE(editor->isHidden());
        EXPECT_EQ(button->text(), "SET");
        // The 12 in the editor must be dropped, not committed: no frame has left and no write is
        // waiting for a later tick.
        EXPECT_TRUE(p.sent().empty());
        EXPECT_EQ(f.Core->state().WritePending, 0);
    }
}

// The second and fourth menus keep an open edit; its second press writes the item selected then.
TEST(MenuSelectorsWindow, AChangeInTheSecondOrFourthMenuCarriesTheEditOver) {
    struct Row {
        QComboBox *TForm1::*selector;
        const char *from, *to;
        QPushButton *TForm1::*button;
        QLineEdit *TForm1::*editor;
        // The register of the item in `to`, not of the one the edit was opened on: 9 is I1, 24 is
        // PID, 39 is ALD2.
        uint8_t reg;
    } rows[] = {
        {&TForm1::ComboBox3, "P1",   "I1",   &TForm1::BitBtn2, &TForm1::Memo5,  9 },
        {&TForm1::ComboBox3, "I1",   "PID",  &TForm1::BitBtn2, &TForm1::Memo5,  24},
        {&TForm1::ComboBox8, "ALD1", "ALD2", &TForm1::BitBtn4, &TForm1::Memo10, 39},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.from) + " -> " + row.to);
        Panel p;
        TForm1 &f = p.f();
        f.CheckBox2->click();
        QPushButton *button = f.*row.button;
        QLineEdit *editor = f.*row.editor;
        Panel::pick(f.*row.selector, row.from);
        button->click();
        editor->setText("7");
        Panel::pick(f.*row.selector, row.to);
        EXPECT_FALSE(editor->isHidden());
        EXPECT_EQ(editor->text(), "7");
        EXPECT_EQ(button->text(), "ENTER");

        button->click();
        // Comparing the whole list also rules out a second write to the first item. For P1 to I1
        // the one frame is 01 06 00 09 00 07 and its CRC.
        EXPECT_EQ(p.sent(), std::vector<Bytes>{WriteFrame(row.reg, 7)});
        EXPECT_EQ(button->text(), "SET");
        EXPECT_TRUE(editor->isHidden());
    }
}

} // namespace
