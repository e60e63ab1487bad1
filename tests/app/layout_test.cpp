/*
 * Pins down the fixed look of the TForm1 window: captions, drop-down items, positions, fonts and
 * colours, as they stand right after construction. The fixture builds the form on a FakeLink, and
 * the tests mostly compare it with tables of expected values. Controls are reached either through
 * the form's member pointers or by object name through the fixture's lookup, so for the latter a
 * renamed object fails even if it looks the same. Only the banner test shows and resizes the
 * window; the others read properties of a form that was never shown.
 */
#include "app/tform1.h"
#include "support/fake_link.h"
#include "support/qt_print.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class Layout : public ::testing::Test {
  protected:
    // GoogleTest makes a new fixture object for each test, so the form resized in one test is not
    // the form another one measures.
    TForm1 form{new FakeLink};

    // The search goes through all nested children and needs both the object name and the type to
    // match; otherwise the result is null, which callers must check. With W as QWidget any widget
    // of that name is found.
    template <class W> W *find(const char *name) {
        return form.findChild<W *>(QString::fromUtf8(name));
    }
    // The type of a captioned control need not be known to the caller: a label is tried first,
    // then any kind of button, which covers check boxes such as CheckBox2 too.
    QString captionOf(const char *name) {
        if (auto *label = find<QLabel>(name))
            return label->text();
        if (auto *button = find<QAbstractButton>(name))
            return button->text();
        // A fatal ASSERT cannot be used in a function that returns a value. This records the
        // failure and the caller goes on with an empty caption, so one absent control does not
        // hide the results of the rest of the table.
        ADD_FAILURE() << "no captioned control " << name;
        return {};
    }
};

// The texts are compared character for character, so a traditional character in place of its
// simplified form fails just as a lost space or a full-width colon would.
TEST_F(Layout, CaptionsAreExactTrailingSpacesIncluded) {
    struct Caption {
        const char *name;
        const char *text;
    };
    const Caption captions[] = {
        {"Label1",        "溫控表控制界面  "},
        {"Panel6",        "OSTRIK"                 },
        {"Label24",       "程控提示燈:"       },
        {"Label7",        "信號提示燈:"       },
        {"Label54",       "8段设置:"            },
        {"Label55",       "运行组:"             },
        {"Label56",       "运行段:"             },
        {"Label27",       "第一層菜單:"       },
        {"Label28",       "第二層菜單:"       },
        {"Label29",       "第三層菜單:"       },
        {"Label30",       "第四層菜單:"       },
        {"LabelPort",     "端口: "               },
        {"LabelBaud",     "波特率:   "          },
        {"LabelFormat",   "位元: "               },
        {"BitBtn7",       "打开串口"           },
        {"CheckBox2",     "通讯"                 },
        {"LabelAddress",  "地址:   "             },
        {"LabelPV",       "PV:    "                },
        {"LabelPVUnit",   "'C"                     },
        {"LabelSP",       "SP:    "                },
        {"LabelSPUnit",   "'C"                     },
        {"BitBtn5",       "SET"                    },
        {"LabelOUT1",     "OUT1"                   },
        {"LabelOUT2",     "OUT2"                   },
        {"LabelAT",       "AT"                     },
        {"LabelAL1",      "AL1"                    },
        {"LabelAL2",      "AL2"                    },
        {"LabelAL3",      "AL3"                    },
        {"LabelMAN",      "MAN"                    },
        {"LabelPRO",      "PRO"                    },
        {"LabelProgram1", "第一段:"             },
        {"LabelProgram2", "第二段:"             },
        {"LabelProgram3", "第三段:"             },
        {"LabelProgram4", "第四段:"             },
        {"LabelProgram5", "第五段:"             },
        {"Button1",       "RUN"                    },
        {"Button2",       "UP"                     },
        {"Button3",       "DOWN"                   },
        {"Button4",       "STOP"                   },
        {"Button5",       "TURN"                   },
        {"BitBtn1",       "SET"                    },
        {"BitBtn2",       "SET"                    },
        {"BitBtn3",       "SET"                    },
        {"BitBtn4",       "SET"                    },
    };
    for (const Caption &c : captions)
        EXPECT_EQ(captionOf(c.name), QString::fromUtf8(c.text)) << c.name;

    // The segment boxes: "S1:    " ... "O8:    ", each row with its SET button.
    for (int segment = 1; segment <= 8; ++segment)
        for (char row : {'S', 'T', 'O'}) {
            // The object name has the digit before the letter, the caption the letter before the
            // digit: for segment 3 and row 'T' the control "LabelSegment3T" must read "T3:    ".
            const QByteArray name = "LabelSegment" + QByteArray::number(segment) + row;
            EXPECT_EQ(captionOf(name.constData()),
                      QStringLiteral("%1%2:    ").arg(row).arg(segment));
        }
}

TEST_F(Layout, DropDownsHoldTheirItemsInOrder) {
    // Station n stands at index n - 1: "1" at index 0, "120" at index 119.
    QStringList stations;
    for (int n = 1; n <= 120; ++n)
        stations << QString::number(n);
    struct DropDown {
        QComboBox *box;
        QStringList items;
    };
    // The empty last entries of ComboBox3 and ComboBox7 are real items and count in the
    // comparison.
    const DropDown lists[] = {
        {form.ComboBox1,  stations                                                                                },
        {form.ComboBox2,  {"OUTL", "AT", "AL1", "CURR", "AL2", "AL3"}                                             },
        {form.ComboBox3,
         {"P1", "I1", "D1", "ATVL", "CYT1", "HYS1", "P2", "I2", "D2", "CYT2", "HYS2", "P3", "I3",
          "D3", "CYT3", "HYS3", "PID", "LOCK", ""}                                                                },
        {form.ComboBox4,
         {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", "COM10"}                        },
        {form.ComboBox5,  {"4800", "9600", "19200", "38400"}                                                      },
        {form.ComboBox6,  {"8_N_2", "8_E_1", "8_O_1"}                                                             },
        {form.ComboBox7,
         {"INP1", "DP", "CT", "CT.TY", "UNIT", "L.LIN", "H.LIN", "OUT", "FILT", "OUT.A", ""}                      },
        {form.ComboBox8,
         {"SOFT", "L.OUT", "H.OUT", "ALD1", "ALT1", "ALD2", "ALT2", "ALD3", "ALT3", "RU.CY", "PVOF",
          "L.PVR", "H.PVR"}                                                                                       },
        {form.ComboBox9,  {"NO", "YES"}                                                                           },
        {form.ComboBox10, {"K1",  "K2",  "K3",  "K4",  "K5",  "K6",  "J1",  "J2",  "J3",  "J4",
                           "J5",  "J6",  "R1",  "R2",  "S1",  "S2",  "T1",  "T2",  "PT1", "PT2",
                           "PT3", "PT4", "PT5", "PT6", "AN1", "AN2", "AN3", "AN4", "AN5"}},
        {form.ComboBox11,
         {"5-5", "5-15", "5-30", "5-50", "5-100", "5-120", "5-150", "5-300", "5-500"}                             },
        {form.ComboBox12, {"C", "F", "N"}                                                                         },
        {form.ComboBox16, {"HERT", "COOL"}                                                                        },
    };
    for (const DropDown &d : lists) {
        SCOPED_TRACE(d.box->objectName().toStdString());
        // The items are gathered first and compared as one list, so a missing, extra or swapped
        // item fails and the message shows both lists whole.
        QStringList items;
        for (int i = 0; i < d.box->count(); ++i)
            items << d.box->itemText(i);
        EXPECT_EQ(items, d.items);
        // Qt gives an editable combo a completer and lets Return insert the typed text as a new
        // item. Both must be switched off, or typing "19" into ComboBox5 could turn into "19200"
        // and the list could grow. A box that is not editable also reports no completer, so the
        // first check gives the second its meaning.
        EXPECT_TRUE(d.box->isEditable());
        EXPECT_EQ(d.box->completer(), nullptr);
        EXPECT_EQ(d.box->insertPolicy(), QComboBox::NoInsert);
    }
}

TEST_F(Layout, GroupsStandWhereTheyBelong) {
    struct Place {
        const char *name;
        QRect geometry;
    };
    // Each rectangle is x, y, width, height within Panel2, not within the window. Panel6 and
    // Panel5 start left of the panel's edge and are clipped there: -16 + 513 and -8 + 505 both
    // give 497, the same right edge as Panel4, which starts at 0.
    const Place places[] = {
        {"Panel6",  {-16, -3, 513, 49}  },
        {"Panel5",  {-8, 55, 505, 41}   },
        {"Panel4",  {0, 106, 497, 49}   },
        {"Panel3",  {512, -3, 297, 156} },
        {"Panel1",  {880, 48, 97, 89}   },
        {"Panel8",  {0, 184, 329, 73}   },
        {"Panel29", {336, 186, 257, 127}},
        {"Panel31", {608, 186, 257, 127}},
        {"Panel33", {336, 322, 257, 127}},
        {"Panel35", {608, 322, 257, 127}},
        {"Panel37", {336, 458, 257, 127}},
        {"Panel39", {608, 458, 257, 127}},
        {"Panel41", {336, 586, 257, 127}},
        {"Panel43", {608, 586, 257, 127}},
        {"Memo62",  {529, 159, 73, 26}  },
        {"Memo63",  {673, 159, 73, 26}  },
        {"Panel27", {872, 176, 113, 169}},
        {"Panel7",  {0, 304, 113, 153}  },
        {"Panel9",  {136, 304, 113, 153}},
        {"Panel10", {0, 488, 113, 153}  },
        {"Panel11", {136, 488, 113, 153}},
        {"Memo13",  {904, 503, 73, 27}  },
        {"Memo12",  {904, 543, 73, 27}  },
    };
    for (const Place &p : places) {
        auto *widget = find<QWidget>(p.name);
        // This has to end the test at once, since the next lines dereference the pointer.
        ASSERT_NE(widget, nullptr) << p.name;
        EXPECT_EQ(widget->parentWidget(), form.Panel2) << p.name;
        EXPECT_EQ(widget->geometry(), p.geometry) << p.name;
    }
    // Headings stand just above their group.
    const std::pair<QLabel *, QWidget *> headings[] = {
        {form.Label24, form.Panel1 },
        {form.Label7,  form.Panel8 },
        {form.Label54, form.Panel29},
        {form.Label27, form.Panel7 },
        {form.Label28, form.Panel9 },
        {form.Label29, form.Panel10},
        {form.Label30, form.Panel11},
    };
    // Only the vertical gap is checked, taking heading and group to share a parent. For Panel7
    // with its top at 304, the heading's bottom may lie from 292 to 304. QRect's bottom is y +
    // height - 1, so 303 is flush and 304 overlaps by one pixel row.
    for (const auto &[heading, group] : headings) {
        EXPECT_LE(heading->geometry().bottom(), group->geometry().top())
            << heading->text().toStdString();
        EXPECT_GE(heading->geometry().bottom(), group->geometry().top() - 12);
    }
}

// The banner lies along the top edge over the window's whole width, however the window is
// sized; the main panel keeps its place and size.
TEST_F(Layout, TheBannerSpansTheWindowAsItIsResized) {
    // A hidden widget gets its resize event only when it is shown, so the window must be up before
    // the sizes are changed.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.Label1->geometry(), QRect(0, 0, form.width(), 24));
    // The sizes go above Panel2's 1009 by 721, then below it, then above again, so the panel must
    // neither grow nor shrink with the window, and the banner must follow in both directions.
    for (const QSize size : {QSize(1400, 900), QSize(600, 400), QSize(1064, 763)}) {
        SCOPED_TRACE(size.width());
        form.resize(size);
        // The window system may apply a resize later; this runs the event loop until the new width
        // has arrived, and fails if it does not come in time.
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.width() == size.width(); }));
        EXPECT_EQ(form.Label1->geometry(), QRect(0, 0, size.width(), 24));
        // The panel's top at 24 is the banner's height, so it begins directly beneath it.
        EXPECT_EQ(form.Panel2->geometry(), QRect(0, 24, 1009, 721));
    }
}

// Four lists share one rectangle in Panel10, so visibility or stacking decides which one the
// operator sees. ComboBox9 has the same numbers but inside Panel7, and thus stands 184 pixels
// higher, as the panels' tops are 304 and 488.
TEST_F(Layout, ChoiceListsLieExactlyOnTopOfEachOther) {
    const QRect place = form.ComboBox9->geometry();
    for (QComboBox *list : {form.ComboBox10, form.ComboBox11, form.ComboBox12, form.ComboBox16}) {
        EXPECT_EQ(list->geometry(), place) << list->objectName().toStdString();
        EXPECT_EQ(list->parentWidget(), form.Panel10);
    }
    EXPECT_EQ(form.ComboBox9->parentWidget(), form.Panel7);
}

TEST_F(Layout, EditorsStandRightOfDisplaysInRowsAndBelowThemInMenus) {
    // These pairs are held to relations, not to pixels, so they may move together. The shared
    // parent is checked first because coordinates compare only within one parent.
    const std::pair<QLineEdit *, QLineEdit *> rightOf[] = {
        {form.Memo7,  form.Memo1 },
        {form.Memo14, form.Memo15},
        {form.Memo16, form.Memo17},
        {form.Memo19, form.Memo18},
        {form.Memo34, form.Memo36},
        {form.Memo35, form.Memo37},
        {form.Memo59, form.Memo61},
    };
    for (const auto &[display, editor] : rightOf) {
        SCOPED_TRACE(editor->objectName().toStdString());
        EXPECT_EQ(display->parentWidget(), editor->parentWidget());
        // QRect's right is x + width - 1, so an editor touching its Display still passes. The row
        // may be slightly uneven, but an offset of a whole Display height would put the editor in
        // the next row.
        EXPECT_GT(editor->geometry().left(), display->geometry().right());
        EXPECT_LT(std::abs(editor->y() - display->y()), display->height());
    }
    const std::pair<QLineEdit *, QLineEdit *> below[] = {
        {form.Memo2,  form.Memo4 },
        {form.Memo6,  form.Memo5 },
        {form.Memo9,  form.Memo8 },
        {form.Memo11, form.Memo10},
    };
    for (const auto &[display, editor] : below) {
        SCOPED_TRACE(editor->objectName().toStdString());
        EXPECT_EQ(display->parentWidget(), editor->parentWidget());
        // In the menus the left edges must agree exactly, while the gap beneath the Display is
        // free.
        EXPECT_GT(editor->geometry().top(), display->geometry().bottom());
        EXPECT_EQ(editor->x(), display->x());
    }
}

TEST_F(Layout, ValueFieldsUseTheirFaceSizeAndColours) {
    for (QLineEdit *field : {form.Memo1, form.Memo3, form.Memo14, form.Memo15, form.Memo62}) {
        SCOPED_TRACE(field->objectName().toStdString());
        // The alignment also carries a vertical flag, which the mask removes before the
        // comparison.
        EXPECT_EQ(field->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        // QFont gives -1 here when the size was set in points, so the fields must set theirs in
        // pixels. QFontInfo reports the face really matched, so the family check fails on a
        // machine without that font.
        EXPECT_EQ(field->font().pixelSize(), 19);
        EXPECT_TRUE(field->font().bold());
        // The Chinese captions and the digits come from a real CJK face, not from boxes.
        EXPECT_EQ(QFontInfo(field->font()).family(), "Noto Serif CJK SC");
    }
    // Purple marks the editors Memo1 and Memo15; the Display Memo14 beside Memo15 must differ from
    // it.
    EXPECT_EQ(form.Memo1->palette().color(QPalette::Base), QColor(0x80, 0x00, 0x80));
    EXPECT_EQ(form.Memo15->palette().color(QPalette::Base), QColor(0x80, 0x00, 0x80));
    EXPECT_NE(form.Memo14->palette().color(QPalette::Base), QColor(0x80, 0x00, 0x80));
    EXPECT_EQ(form.Memo3->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(form.Memo7->palette().color(QPalette::Text), QColor(Qt::black));
    // QFontInfo gives the resolved pixel size, whether the banner's font was set in points or
    // pixels.
    EXPECT_EQ(QFontInfo(form.Label1->font()).pixelSize(), 20);
    EXPECT_TRUE(form.Label1->font().bold() && form.Label1->font().italic());
}

} // namespace
