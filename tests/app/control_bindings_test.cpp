// Every control id the rules speak in is one control of the window, of the kind the rules
// expect, under the name the panel gives it; no two ids share a control.
#include "app/control_bindings.h"
#include "panel/key_filter.h"
#include "panel_window.h"
#include "write/write_targets.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <set>

namespace {

using window_test::PanelWindow;
using D = tc::DisplayId;
using S = tc::SetTarget;

// The one widget of the window with that objectName, or null when there is none or several.
QWidget *TheOne(const TForm1 &form, const QString &name) {
    // The search is recursive, so a control nested in panels or group boxes is found too; the form
    // itself is not among the results.
    const QList<QWidget *> found = form.findChildren<QWidget *>(name);
    // Two widgets sharing an objectName give null just as none does, so a duplicated name fails
    // the comparison in ExpectBoundTo instead of matching whichever comes first.
    return found.size() == 1 ? found.front() : nullptr;
}

// Checks one binding in three steps: the control exists, it is the very widget the form holds
// under that name, and it is a W. The ASSERT leaves only this helper, so after a null binding the
// caller's loop still goes on to its next row.
template <class W> void ExpectBoundTo(const TForm1 &form, QWidget *bound, const char *name) {
    // The table rows all run through the same lines below, so the trace is what tells which row
    // failed.
    SCOPED_TRACE(name);
    ASSERT_NE(bound, nullptr);
    // Pointers are compared, not names. As bound is known to be non-null here, a null from TheOne
    // fails as well.
    EXPECT_EQ(bound, TheOne(form, QString::fromLatin1(name)));
    // qobject_cast also accepts subclasses of W, so a specialised control still counts as the
    // right kind.
    EXPECT_NE(qobject_cast<W *>(bound), nullptr) << "of the wrong kind";
}

using ControlBindings = PanelWindow;

// Each SET button, the Display its Editor starts from and the Editor, by the names the panel
// uses for them.
TEST_F(ControlBindings, EachSetButtonIsItsButtonWithItsDisplayAndEditor) {
    // The names are written out because their numbers follow no rule that could be computed: S1
    // has display Memo14 and editor Memo15, O1 has display Memo19 and editor Memo18, and T4 skips
    // from Memo34 to Memo36.
    const struct {
        S id;
        const char *button, *display, *editor;
    } rows[] = {
        {S::Sv,         "BitBtn5",  "Memo7",  "Memo1" },
        {S::S1,         "BitBtn6",  "Memo14", "Memo15"},
        {S::T1,         "BitBtn8",  "Memo16", "Memo17"},
        {S::O1,         "BitBtn9",  "Memo19", "Memo18"},
        {S::S2,         "BitBtn10", "Memo20", "Memo21"},
        {S::T2,         "BitBtn11", "Memo22", "Memo23"},
        {S::O2,         "BitBtn12", "Memo25", "Memo24"},
        {S::S3,         "BitBtn13", "Memo26", "Memo27"},
        {S::T3,         "BitBtn14", "Memo28", "Memo29"},
        {S::O3,         "BitBtn15", "Memo31", "Memo30"},
        {S::S4,         "BitBtn16", "Memo32", "Memo33"},
        {S::T4,         "BitBtn17", "Memo34", "Memo36"},
        {S::O4,         "BitBtn18", "Memo35", "Memo37"},
        {S::S5,         "BitBtn19", "Memo38", "Memo39"},
        {S::T5,         "BitBtn20", "Memo40", "Memo42"},
        {S::O5,         "BitBtn21", "Memo41", "Memo43"},
        {S::S6,         "BitBtn22", "Memo44", "Memo45"},
        {S::T6,         "BitBtn23", "Memo46", "Memo48"},
        {S::O6,         "BitBtn24", "Memo47", "Memo49"},
        {S::S7,         "BitBtn25", "Memo50", "Memo51"},
        {S::T7,         "BitBtn26", "Memo52", "Memo54"},
        {S::O7,         "BitBtn27", "Memo53", "Memo55"},
        {S::S8,         "BitBtn28", "Memo56", "Memo57"},
        {S::T8,         "BitBtn29", "Memo58", "Memo60"},
        {S::O8,         "BitBtn30", "Memo59", "Memo61"},
        {S::FirstMenu,  "BitBtn1",  "Memo2",  "Memo4" },
        {S::SecondMenu, "BitBtn2",  "Memo6",  "Memo5" },
        {S::ThirdMenu,  "BitBtn3",  "Memo9",  "Memo8" },
        {S::FourthMenu, "BitBtn4",  "Memo11", "Memo10"},
    };
    // A SetTarget added without a row here stops the build, so no new button goes untested.
    static_assert(std::size(rows) == tc::kSetTargetCount);
    for (const auto &r : rows) {
        // The display and editor ids are taken from the button's write target, not from this
        // table. A row therefore fails if either the write target names the wrong id or the
        // binding leads to the wrong control.
        const tc::WriteTarget &t = tc::FindWriteTarget(r.id);
        ExpectBoundTo<QPushButton>(form, SetButtonOf(form, r.id), r.button);
        ExpectBoundTo<QLineEdit>(form, DisplayOf(form, t.display), r.display);
        ExpectBoundTo<QLineEdit>(form, EditorOf(form, t.editor), r.editor);
    }
}

// Covers displays that are listed here by id instead of being reached through a SET button.
// DisplayOf serves both text fields and choice lists, so the expected class has to come from the
// test.
TEST_F(ControlBindings, TheOtherDisplaysAndTheChoiceListsAreTheirControls) {
    const struct {
        D id;
        const char *name;
    } lineEdits[] =
        {
            {D::Pv,         "Memo3" },
            {D::RawSv,      "Memo12"},
            {D::LastReply,  "Memo13"},
            {D::RunGroup,   "Memo62"},
            {D::RunSegment, "Memo63"},
    },
      choiceLists[] = {
          {D::AtChoice, "ComboBox9"},       {D::InputTypeChoice, "ComboBox10"},
          {D::CtTypeChoice, "ComboBox11"},  {D::UnitChoice, "ComboBox12"},
          {D::OutKindChoice, "ComboBox16"},
      };
    for (const auto &r : lineEdits)
        ExpectBoundTo<QLineEdit>(form, DisplayOf(form, r.id), r.name);
    // The lookup is the same as for the text fields; only the expected class differs, which is why
    // there are two arrays.
    for (const auto &r : choiceLists)
        ExpectBoundTo<QComboBox>(form, DisplayOf(form, r.id), r.name);
}

TEST_F(ControlBindings, ProgramCommandsSelectorsAndLampsAreTheirControls) {
    const char *programButtons[] = {"Button1", "Button2", "Button3", "Button4", "Button5"};
    // The enum value is the index, so the names must stand in enum order, one for each command:
    // value 0 is Button1, value 4 is Button5.
    for (int i = 0; i < tc::kProgramCommandCount; ++i)
        ExpectBoundTo<QPushButton>(
            form, ProgramButtonOf(form, static_cast<tc::ProgramCommandId>(i)), programButtons[i]);
    const char *selectors[] = {"ComboBox2", "ComboBox3", "ComboBox7", "ComboBox8"};
    // Here too the position is the enum value, and the numbers jump: menu 1 is ComboBox3, menu 2
    // is ComboBox7.
    for (int m = 0; m < tc::kMenuCount; ++m)
        ExpectBoundTo<QComboBox>(form, SelectorOf(form, static_cast<tc::Menu>(m)), selectors[m]);

    // A lamp is two labels, one for each state, so both names are needed; the numbers of a pair
    // are unrelated.
    const struct {
        tc::LampId id;
        const char *lit, *dark;
    } lamps[] = {
        {tc::LampId::Port,     "Image20", "Image9" },
        {tc::LampId::Link,     "Image14", "Image7" },
        {tc::LampId::Out1,     "Image33", "Image1" },
        {tc::LampId::Out2,     "Image2",  "Image3" },
        {tc::LampId::At,       "Image13", "Image4" },
        {tc::LampId::Al1,      "Image15", "Image5" },
        {tc::LampId::Al2,      "Image27", "Image6" },
        {tc::LampId::Al3,      "Image29", "Image8" },
        {tc::LampId::Man,      "Image30", "Image10"},
        {tc::LampId::Pro,      "Image31", "Image11"},
        {tc::LampId::Second1,  "Image16", "Image12"},
        {tc::LampId::Second2,  "Image28", "Image18"},
        {tc::LampId::Second3,  "Image35", "Image19"},
        {tc::LampId::Second4,  "Image36", "Image21"},
        {tc::LampId::Second5,  "Image37", "Image22"},
        {tc::LampId::Second6,  "Image38", "Image23"},
        {tc::LampId::Second7,  "Image39", "Image25"},
        {tc::LampId::Second8,  "Image40", "Image24"},
        {tc::LampId::Second9,  "Image41", "Image26"},
        {tc::LampId::Second10, "Image42", "Image17"},
        {tc::LampId::Program1, "Image76", "Image50"},
        {tc::LampId::Program2, "Image67", "Image60"},
        {tc::LampId::Program3, "Image68", "Image61"},
        {tc::LampId::Program4, "Image69", "Image62"},
        {tc::LampId::Program5, "Image70", "Image63"},
    };
    static_assert(std::size(lamps) == tc::kLampCount);
    for (const auto &r : lamps) {
        // The pair holds pointers to members of the form, not widgets, so they must be applied to
        // this form with .* to get the labels.
        const LampPair &pair = LampOf(r.id);
        ExpectBoundTo<QLabel>(form, form.*pair.lit, r.lit);
        ExpectBoundTo<QLabel>(form, form.*pair.dark, r.dark);
        // The lit label must sit directly in a container named "Lamp" plus the pair's name. The
        // length is passed along because the name is read as data and size, without relying on a
        // terminating zero.
        EXPECT_EQ(TheOne(form, QStringLiteral("Lamp") +
                                   QString::fromLatin1(pair.name.data(), int(pair.name.size()))),
                  (form.*pair.lit)->parentWidget());
    }
}

// No two ids share a control (BitBtn5 sets the set value and is no program command), and the
// port button is none of them.
TEST_F(ControlBindings, EveryIdHasAControlOfItsOwn) {
    std::set<QWidget *> seen;
    // insert reports false when the pointer is already in the set, so a shared control fails at
    // its second use and is printed by name.
    const auto own = [&seen](QWidget *w) {
        EXPECT_TRUE(seen.insert(w).second) << w->objectName().toStdString();
    };
    // Each loop casts 0 up to count - 1 to the enum, which relies on the ids being numbered from
    // zero without gaps.
    for (int i = 0; i < tc::kDisplayCount; ++i)
        own(DisplayOf(form, static_cast<D>(i)));
    for (int i = 0; i < tc::kEditorCount; ++i)
        own(EditorOf(form, static_cast<tc::EditorId>(i)));
    for (int i = 0; i < tc::kSetTargetCount; ++i)
        own(SetButtonOf(form, static_cast<S>(i)));
    for (int i = 0; i < tc::kProgramCommandCount; ++i)
        own(ProgramButtonOf(form, static_cast<tc::ProgramCommandId>(i)));
    // Both labels of a pair go in, so a label used as lit in one lamp and dark in another is
    // caught too.
    for (const LampPair &pair : kLampPairs) {
        own(form.*pair.lit);
        own(form.*pair.dark);
    }
    for (int m = 0; m < tc::kMenuCount; ++m)
        own(SelectorOf(form, static_cast<tc::Menu>(m)));
    EXPECT_EQ(seen.count(form.BitBtn7), 0u); // the port button is no SET button
    // A repeated control does not enlarge the set, so the sizes agree only if every id brought its
    // own. Lamps count twice: 25 lamps make 50 labels.
    EXPECT_EQ(seen.size(), size_t(tc::kDisplayCount + tc::kEditorCount + tc::kSetTargetCount +
                                  tc::kProgramCommandCount + 2 * tc::kLampCount + tc::kMenuCount));
}

// Every key-filtered field is a text field the operator can type into.
TEST_F(ControlBindings, KeyFilteredFieldsAreTextFields) {
    for (const tc::KeyFilteredField &field : tc::kKeyFilteredFields) {
        QWidget *w = ControlOf(form, field.field);
        // A choice list or a button gives null here and fails, even if it is otherwise bound
        // correctly.
        EXPECT_NE(qobject_cast<QLineEdit *>(w), nullptr) << w->objectName().toStdString();
    }
}

} // namespace
