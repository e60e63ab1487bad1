/*
 * Drives the panel's form with random operator actions and checks that the simulated controller
 * receives just the writes a separate model predicts. run() alternates act() and
 * checkAfterAction(). A press works out its expected frame or message from the form's state, then
 * clicks, then queues what it expects. Received frames go through a sink into a mutex-guarded
 * inbox, which checkLine() drains and matches in order against m_expectedWrites. The first failure
 * sets m_failed, which ends the run and is reported with the seed and the latest actions.
 */
#include "operator_monkey.h"
#include "core/panel_core.h"

#include "support/reference_crc.h"

#include "app/control_bindings.h"
#include "panel/menu_items.h"
#include "sim/registers.h"
#include "write/write_targets.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The caption tells which press comes next: under SET a press opens the Editor, under ENTER it
// submits the Editor's text.
const QString kCaptionSet = QStringLiteral("SET");
const QString kCaptionEnter = QStringLiteral("ENTER");
// Caption of BitBtn7 while the port is open; checkAfterAction() takes another caption for a closed
// port.
const QString kPortOpen = QStringLiteral("关闭串口");
constexpr size_t kRecentActions = 12;
constexpr int kWriteArrivalMs = 4000; // an echo-less line plus a loaded machine

// The five program buttons and the bit each one writes to register 48.
struct ProgramButton {
    const char *name;
    uint16_t value;
};
constexpr ProgramButton kProgramButtons[] = {
    {"Button1", 1 },
    {"Button2", 2 },
    {"Button3", 4 },
    {"Button4", 8 },
    {"Button5", 16}
};

// Texts an operator might type into each drop-down: the items themselves, near misses and
// texts that name nothing.
struct DropDownTexts {
    const char *name;
    QStringList texts;
};
// pickInDropDown() uses the names alone, typeIntoDropDown() the texts as well. A name has to
// belong to a combo box on the form, because both use the found pointer at once. Texts for
// ComboBox1 must stay inside the model of StationFromAddressText(), or the next press that needs a
// station fails the run.
const std::vector<DropDownTexts> &TypedDropDownTexts() {
    // The repeated "1" weights the draw: with "01" and " 1", 6 of the 14 station texts name
    // station 1, where the controller answers.
    static const std::vector<DropDownTexts> kTexts = {
        {"ComboBox1",
         {"1", "1", "1", "1", "2", "247", "248", "0", "300", "abc", "", "-1", "01", " 1"}     },
        {"ComboBox2",  {"AL1", "CURR", "AL3", "OUTL", "AT", "at", "AT ", "A", "XYZ", ""}      },
        {"ComboBox3",  {"P1", "HYS2", "PID", "LOCK", "p1", "I1 ", "P", "", "XYZ"}             },
        {"ComboBox7",  {"DP", "CT", "FILT", "L.LIN", "H.LIN", "OUT.A", "OUT", "dp", "CT.", ""}},
        {"ComboBox8",  {"SOFT", "ALT1", "H.PVR", "PVOF", "RU.CY", "soft", "H.PV", "xyz"}      },
        {"ComboBox4",  {"COM1", "ttyUSB0", "/nonexistent/port"}                               },
        {"ComboBox5",  {"9600", "19200", "4800", "0", "abc"}                                  },
        {"ComboBox6",  {"8_N_2", "8_E_1", "8_O_1", "8_N_1", "xyz"}                            },
        {"ComboBox9",  {"NO", "YES", "abc"}                                                   },
        {"ComboBox10", {"K1", "PT1", "abc"}                                                   },
        {"ComboBox11", {"5-5", "5-500", "x"}                                                  },
        {"ComboBox12", {"C", "F", "x"}                                                        },
        {"ComboBox16", {"HERT", "COOL", "x"}                                                  },
    };
    return kTexts;
}

// Pasted texts: the number form's edges, texts the key filter would never let through, and
// products that clamp or tie.
const QStringList kPastes = {
    "",       "-",    "1.2.3", "1-2",    "abc",   "1e9",   "-1e9",   "65536", "12\t",   "1\n2",
    " 25.5 ", "0.25", "2.5",   "-2.5",   "0.75",  "-0.04", "1e-999", "1e999", ".5",     "5.",
    "+7",     "1,5",  "1 2",   "--1",    "e5",    "1e",    "nan",    "inf",   "0x10",   "1000",
    "-500",   "9999", "-1999", "999.95", "1.005", "\t3",   "3\r",    "１２",  "25.5e0", "2.5E+1"};

// Two hex digits a byte, parted by spaces: the bytes 1 and 6 give "01 06".
QString Hex(const expected::Bytes &bytes) {
    QString s;
    for (uint8_t b : bytes)
        s += QString::asprintf("%02X ", b);
    return s.trimmed();
}

// Control characters are written as escapes, so a pasted line break stays visible and the action
// list keeps one line for each action.
QString Quoted(const QString &text) {
    QString s = text;
    s.replace(u'\t', QStringLiteral("\\t")).replace(u'\n', QStringLiteral("\\n"));
    s.replace(u'\r', QStringLiteral("\\r"));
    return u'"' + s + u'"';
}

// The factor a typed number is multiplied by: the divisor the target's Display shows the
// register with.
int Factor(const tc::WriteTarget &target, const tc::MenuItem *item, uint8_t decimalPoint) {
    // Only a decimal point of 1 gives 10 here. The default case below differs at 2: it gives 10
    // where this divisor is 1.
    const int decimalPointDivisor = decimalPoint == 1 ? 10 : 1;
    switch (target.kind) {
    case tc::TargetKind::SetValue:
    case tc::TargetKind::S:
        return decimalPointDivisor;
    case tc::TargetKind::T:
        return 100;
    case tc::TargetKind::O:
        return 10;
    case tc::TargetKind::Menu:
        break;
    }
    // Only menu targets come this far, and expectSecondPress() has already returned for a null
    // item, so item can be used unchecked.
    switch (item->form) {
    case tc::TextForm::Plain:
        return 1;
    case tc::TextForm::OneDecimal:
        return 10;
    case tc::TextForm::TwoDecimals:
        return 100;
    case tc::TextForm::DecimalPoint:
        return decimalPointDivisor;
    default:
        // An item with a register but no number form of its own ("L.LIN", "H.LIN").
        return decimalPoint == 0 ? 1 : 10;
    }
}

} // namespace

OperatorMonkey::OperatorMonkey(PanelRig &rig, uint32_t seed)
    : m_rig(rig), m_form(rig.form()), m_seed(seed), m_random(seed) {
    // The sink captures the inbox handle instead of this and only appends under the lock; matching
    // is left to checkLine().
    auto inbox = m_inbox;
    m_rig.sim().setWireSink([inbox](const sim::WireEntry &e) {
        // Received is seen from the simulator: these are the panel's requests. Its own replies say
        // nothing about what the panel sent.
        if (e.direction != sim::Direction::Received)
            return;
        std::lock_guard<std::mutex> lock(inbox->mutex);
        inbox->frames.push_back(e.bytes);
    });
    // Blocks stored before this object existed gave it no signal, so the starting value is read
    // from the panel's state.
    m_shownDecimalPoint = m_form.Core->state().RegisterImage.ScaledDecimalPoint;
    QObject::connect(m_form.Core, &tc::PanelCore::blockStored, &m_form,
                     [this](const tc::BlockStoredEvent &stored) {
                         // The decimal point arrives with block 2, but the Displays are rescaled
                         // at the next block 1, so the shown value changes only then.
                         if (stored.block == 1)
                             m_shownDecimalPoint = stored.image.DecimalPoint;
                     });
    // A simulated mouse click can miss its button. The press methods compare this count before and
    // after, and it must have risen by exactly one.
    for (QPushButton *button : m_form.findChildren<QPushButton *>())
        QObject::connect(button, &QPushButton::clicked, &m_form, [this] { ++m_clicks; });
}

// The rig is held by reference and can outlive the monkey; without the sink, later frames are no
// longer collected.
OperatorMonkey::~OperatorMonkey() { m_rig.sim().setWireSink({}); }

void OperatorMonkey::run(int seconds) {
    QElapsedTimer clock;
    clock.start();
    // The time is looked at between actions only, so an action that waits for its write can carry
    // the run past the limit.
    while (!m_failed && clock.elapsed() < seconds * 1000LL) {
        act();
        ++m_figures.actions;
        checkAfterAction();
    }
    if (m_failed)
        return;
    // Every write asked for has arrived, and nothing more comes after a quiet second.
    if (!waitForExpectedWrites(kWriteArrivalMs))
        return;
    // The predicate turns true on failure alone, so a good run waits out the whole second while
    // checkLine() keeps looking for stray writes.
    PanelRig::waitFor(
        [this] {
            checkLine();
            return m_failed;
        },
        1000);
}

void OperatorMonkey::act() {
    // Each action in the line's turn: a press made while the line pauses takes effect after
    // the pause (the line tests check that), and the model below expects it at once.
    m_rig.waitForTurn();
    const bool ticked = m_form.CheckBox2->isChecked();
    // Weights out of the sum; "通讯" is mostly on so that most presses reach the line.
    const int weights[] = {24, 3, 14, 3, 9, 10, 5, ticked ? 2 : 12, 16, 4, 10, 1};
    int total = 0;
    for (int w : weights)
        total += w;
    // Walks the weights until the pick falls inside one; their order must match the case numbers
    // below. A pick of 30 loses 24, then 3, and the remaining 3 is under 14, so action 2 types
    // into an Editor. The pick is below the total, so the walk ends inside the array.
    int pick = below(total);
    int action = 0;
    while (pick >= weights[action])
        pick -= weights[action++];
    switch (action) {
    case 0:
        pressSetButton();
        break;
    case 1:
        pressProgramButton();
        break;
    case 2:
        typeIntoField(true);
        break;
    case 3:
        typeIntoField(false);
        break;
    case 4:
        pasteIntoEditor();
        break;
    case 5:
        pickInDropDown();
        break;
    case 6:
        typeIntoDropDown();
        break;
    case 7:
        toggleCommunication();
        break;
    case 8:
        tickPoll();
        break;
    case 9:
        note("Timer2 tick");
        m_form.Timer2Timer();
        break;
    case 10:
        letTimePass();
        break;
    default: {
        // This changes the controller alone. The panel goes on with its old decimal point until a
        // poll brings the new one, and m_shownDecimalPoint follows the panel, not the controller.
        const int dp = below(3);
        note(QStringLiteral("controller decimal point %1").arg(dp));
        m_rig.sim().setRegister(sim::reg::kDecimalPoint, static_cast<uint16_t>(dp));
    }
    }
}

void OperatorMonkey::pressSetButton() {
    std::vector<const tc::WriteTarget *> shown;
    // An operator can press only what is shown, so hidden buttons stay out of the draw. At least
    // one has to be visible for the choice below.
    for (const tc::WriteTarget &t : tc::kWriteTargets)
        if (SetButtonOf(m_form, t.button)->isVisibleTo(&m_form))
            shown.push_back(&t);
    const tc::WriteTarget &target = *shown[static_cast<size_t>(below(int(shown.size())))];
    QPushButton *button = SetButtonOf(m_form, target.button);
    QLineEdit *editor = EditorOf(m_form, target.editor);
    auto *display = qobject_cast<QLineEdit *>(DisplayOf(m_form, target.display));
    const QString caption = button->text();
    const QString editorText = editor->text();
    const QString displayText = display->text();
    const bool first = caption == kCaptionSet;
    PressExpectation expectation;
    // Worked out before the click, because the click changes the caption, the Editor and the state
    // that the expectation rests on.
    if (!first)
        expectation = expectSecondPress(target, editorText);
    note(QStringLiteral("%1 press %2, Editor %3 -> %4")
             .arg(first ? "first" : "second", button->objectName(), Quoted(editorText),
                  expectation.frame ? Hex(*expectation.frame)
                                    : expectation.message.value_or(QStringLiteral("no write"))));

    // Also read before the click: a first press stores it for the second press of the same button.
    const bool inDoubtBefore = m_form.Core->state().DecimalPointInDoubt != 0;
    const int clicks = m_clicks;
    QTest::mouseClick(button, Qt::LeftButton);
    if (m_clicks != clicks + 1)
        return fail(QStringLiteral("the click did not press ") + button->objectName());
    if (first) {
        ++m_figures.firstPresses;
        // The Editor's text was copied from a Display scaled with this decimal point, so the
        // second press has to scale back with the same one. If the set value's Editor opened at 1,
        // its 25.5 is expected as 255 even when the Displays have changed to 0 since.
        m_editorDecimalPoint[target.button] = m_shownDecimalPoint;
        m_editorInDoubt[target.button] = inDoubtBefore;
        // "L.LIN" and "H.LIN": no reply fills the Display, so the Editor starts empty.
        const tc::MenuItem *item = selectedItem(target);
        const bool unrefreshed =
            item && item->writeRegister != tc::kNoRegister && item->form == tc::TextForm::None;
        if (button->text() != kCaptionEnter || !editor->isVisibleTo(&m_form) ||
            editor->text() != (unrefreshed ? QString() : displayText))
            fail(QStringLiteral("a first press did not open the Editor with the Display's text"));
        return;
    }
    ++m_figures.secondPresses;
    if (button->text() != kCaptionSet)
        fail(QStringLiteral("a second press left the caption ") + button->text());
    if (expectation.message) {
        // Only queued here; checkAfterAction() compares the whole list with the messages shown.
        m_expectedMessages << *expectation.message;
        if (!editor->isVisibleTo(&m_form) || editor->text() != editorText)
            fail(QStringLiteral("a rejected text did not stay in its open Editor"));
    } else if (editor->isVisibleTo(&m_form)) {
        fail(QStringLiteral("a completed second press left its Editor open"));
    }
    // Comes last because it waits for the frame to arrive, after the form has been checked in the
    // state the click left.
    if (expectation.frame)
        expectFrame(*expectation.frame);
}

// The first rule that applies decides: no register, decimal point in doubt, text that is no
// number, then the frame. An expectation with neither frame nor message means that the press
// passes silently.
OperatorMonkey::PressExpectation OperatorMonkey::expectSecondPress(const tc::WriteTarget &target,
                                                                   const QString &editorText) {
    const uint8_t decimalPoint = m_editorDecimalPoint[target.button];
    int reg = target.fixedRegister;
    const tc::MenuItem *item = nullptr;
    if (target.kind == tc::TargetKind::Menu) {
        item = selectedItem(target);
        // Checked ahead of the text, so even "abc" is expected to give no message when the menu
        // text names no register.
        if (item == nullptr || item->writeRegister == tc::kNoRegister ||
            (item->form == tc::TextForm::None && editorText.isEmpty())) {
            ++m_figures.withoutRegister;
            return {};
        }
        reg = item->writeRegister;
    }
    // A number whose factor follows a decimal point not yet read is never written: the Editor
    // closes, nothing goes out, whatever its text, and the panel says why.
    if ((m_editorInDoubt[target.button] || m_form.Core->state().DecimalPointInDoubt) &&
        Factor(target, item, 0) != Factor(target, item, 1)) {
        // Reached when the factor differs between decimal points 0 and 1. The set value has 1 and
        // 10 and is held back; T has 100 for both, so it is written even while the decimal point
        // is in doubt.
        ++m_figures.decimalPointUnread;
        return {std::nullopt, tc::DecimalPointUnknownText()};
    }
    const std::optional<double> number = expected::StrictNumber(editorText);
    if (!number) {
        ++m_figures.rejectedTexts;
        return {std::nullopt,
                u'\'' + editorText + QStringLiteral("' is not a valid floating point value.")};
    }
    // For an O target, -0.5 x 10 is -5 and goes out as 0xFFFB.
    const uint16_t value = expected::RegisterValue(*number, Factor(target, item, decimalPoint));
    // Station and 通讯 are looked at last, so a rejected text is expected to show its message even
    // while 通讯 is unticked.
    return {frameIfSent(static_cast<uint8_t>(reg), value), std::nullopt};
}

// Null for a target that is no menu. Otherwise the lookup takes the selector's present text, which
// may have been typed and match no item, so callers check for null.
const tc::MenuItem *OperatorMonkey::selectedItem(const tc::WriteTarget &target) const {
    if (target.kind != tc::TargetKind::Menu)
        return nullptr;
    const QString text = SelectorOf(m_form, target.menu)->currentText();
    return tc::FindMenuItem(target.menu, text.toStdU16String());
}

std::optional<expected::Bytes> OperatorMonkey::frameIfSent(uint8_t reg, uint16_t value) {
    const expected::StationOfText station =
        expected::StationFromAddressText(m_form.ComboBox1->currentText());
    // Tested ahead of the checkbox: a text the model cannot judge fails the run even when nothing
    // would be sent.
    if (!station.known) {
        fail(QStringLiteral("station text outside the test's model: ") +
             Quoted(m_form.ComboBox1->currentText()));
        return std::nullopt;
    }
    if (!m_form.CheckBox2->isChecked()) {
        ++m_figures.communicationOff;
        return std::nullopt;
    }
    // The model knows the text but it names no station, as with "0" or "300": no write is
    // expected, and no message either.
    if (!station.station) {
        ++m_figures.withoutStation;
        return std::nullopt;
    }
    return expected::WriteFrame(*station.station, reg, value);
}

void OperatorMonkey::pressProgramButton() {
    const ProgramButton &p = kProgramButtons[below(5)];
    auto *button = m_form.findChild<QPushButton *>(QString::fromLatin1(p.name));
    // Taken before the click, from the station text and 通讯 alone; no Editor or decimal point plays
    // a part in a program button.
    const std::optional<expected::Bytes> frame = frameIfSent(48, p.value);
    note(QStringLiteral("press %1 -> %2")
             .arg(button->text(), frame ? Hex(*frame) : QStringLiteral("no write")));
    const int clicks = m_clicks;
    QTest::mouseClick(button, Qt::LeftButton);
    if (m_clicks != clicks + 1)
        return fail(QStringLiteral("the click did not press ") + button->objectName());
    ++m_figures.programPresses;
    if (frame)
        expectFrame(*frame);
}

// Typing sets up no expectation of its own. The presses read the Editor or Display afresh, so
// whatever the key filter let through is what the model works with.
void OperatorMonkey::typeIntoField(bool editors) {
    std::vector<QLineEdit *> fields;
    for (const tc::WriteTarget &t : tc::kWriteTargets) {
        auto *field = editors ? EditorOf(m_form, t.editor)
                              : qobject_cast<QLineEdit *>(DisplayOf(m_form, t.display));
        if (field->isVisibleTo(&m_form))
            fields.push_back(field);
    }
    // With no such field visible the action does nothing and leaves no note, though run() still
    // counts it.
    if (fields.empty())
        return;
    QLineEdit *field = fields[static_cast<size_t>(below(int(fields.size())))];
    const QString keys = randomKeys();
    const bool replace = chance(0.6);
    // Without replacing, the keys are added at the end, so a text can grow over several actions.
    if (replace)
        field->selectAll();
    else
        field->end(false);
    note(QStringLiteral("type %1 into %2%3")
             .arg(Quoted(keys), field->objectName(), replace ? " (replacing)" : ""));
    for (QChar c : keys) {
        // randomKeys() uses this character for the Backspace key, which has to be sent as a key
        // and not as text.
        if (c == u'\b')
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, QString(c));
    }
    ++m_figures.typed;
}

void OperatorMonkey::pasteIntoEditor() {
    std::vector<QLineEdit *> editors;
    for (const tc::WriteTarget &t : tc::kWriteTargets) {
        QLineEdit *editor = EditorOf(m_form, t.editor);
        if (editor->isVisibleTo(&m_form))
            editors.push_back(editor);
    }
    if (editors.empty())
        return;
    QLineEdit *editor = editors[static_cast<size_t>(below(int(editors.size())))];
    const QString text = randomPaste();
    if (chance(0.7))
        editor->selectAll();
    // insert() puts the text in without key events, while Ctrl+V goes through the Editor's key
    // handling and the clipboard; both ways are tried.
    const bool clipboard = chance(0.5);
    note(QStringLiteral("paste %1 into %2 %3")
             .arg(Quoted(text), editor->objectName(), clipboard ? "with Ctrl+V" : "by insert"));
    if (clipboard) {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    } else {
        editor->insert(text);
    }
    ++m_figures.pasted;
}

void OperatorMonkey::pickInDropDown() {
    std::vector<QComboBox *> boxes;
    for (const DropDownTexts &d : TypedDropDownTexts()) {
        auto *box = m_form.findChild<QComboBox *>(QString::fromLatin1(d.name));
        if (box->isVisibleTo(&m_form))
            boxes.push_back(box);
    }
    QComboBox *box = boxes[static_cast<size_t>(below(int(boxes.size())))];
    // The station list holds 120 addresses; the controller answers at 1.
    const int index = box == m_form.ComboBox1 && chance(0.6) ? 0 : below(box->count());
    note(QStringLiteral("pick %1 in %2").arg(Quoted(box->itemText(index)), box->objectName()));
    // Qt emits the activated signals for a user's choice only, not for setCurrentIndex(), so they
    // are emitted by hand. This also covers picking the item already selected.
    box->setCurrentIndex(index);
    emit box->activated(index);
    emit box->textActivated(box->itemText(index));
    ++m_figures.picks;
}

void OperatorMonkey::typeIntoDropDown() {
    const auto &all = TypedDropDownTexts();
    const DropDownTexts &d = all[static_cast<size_t>(below(int(all.size())))];
    auto *box = m_form.findChild<QComboBox *>(QString::fromLatin1(d.name));
    if (!box->isVisibleTo(&m_form))
        return;
    const QString text = d.texts[below(int(d.texts.size()))];
    const bool enter = chance(0.3);
    note(QStringLiteral("type %1%2 into %3")
             .arg(Quoted(text), enter ? " and Enter" : "", box->objectName()));
    QLineEdit *edit = box->lineEdit();
    // The selection makes the first key replace the old text. An empty text has no key to do that,
    // hence the Backspace.
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, text);
    if (enter)
        QTest::keyClick(edit, Qt::Key_Return);
    ++m_figures.typedInDropDowns;
}

void OperatorMonkey::toggleCommunication() {
    const bool was = m_form.CheckBox2->isChecked();
    note(was ? QStringLiteral("untick 通讯") : QStringLiteral("tick 通讯"));
    QTest::mouseClick(m_form.CheckBox2, Qt::LeftButton);
    // Ticking starts Timer1; the monkey gives the poll ticks itself.
    m_form.Timer1->stop();
    if (m_form.CheckBox2->isChecked() == was)
        fail(QStringLiteral("the click did not toggle 通讯"));
}

void OperatorMonkey::tickPoll() {
    // Kept from before the tick: a pending write that is gone right after it was given up by the
    // tick, and is counted as released.
    const bool pending = m_form.Core->state().WritePending != 0;
    note(QStringLiteral("Timer1 tick"));
    m_form.Timer1Timer();
    if (pending && m_form.Core->state().WritePending == 0)
        ++m_figures.writesReleased;
    ++m_figures.pollTicks;
    // The predicate never holds, so this waits its full random time, up to 399 ms, and the next
    // action starts at a varying distance from the tick.
    PanelRig::waitFor([] { return false; }, below(400));
}

void OperatorMonkey::letTimePass() {
    // Now and then longer than the 1.5 s after which an unanswered write is given up.
    const int ms = chance(0.3) ? 1700 : 50 + below(550);
    note(QStringLiteral("wait %1 ms").arg(ms));
    PanelRig::waitFor(
        [this] {
            checkLine();
            return m_failed;
        },
        ms);
}

// Returns once the frame has arrived or the run has failed, so the next action starts with no
// expected write outstanding. The write's echo may still be missing then.
void OperatorMonkey::expectFrame(const expected::Bytes &frame) {
    m_expectedWrites.push_back(frame);
    waitForExpectedWrites(kWriteArrivalMs);
}

bool OperatorMonkey::waitForExpectedWrites(int ms) {
    // A write waits its turn behind one still waiting for its echo (a station that does not
    // answer), which the poll tick releases after 1.5 s: the ticks go on meanwhile, as the
    // panel's timer would give them.
    for (int waited = 0; waited < ms; waited += 500) {
        // checkLine() has to run inside the predicate: nothing else empties the inbox and raises
        // m_matchedWrites.
        const bool done = PanelRig::waitFor(
            [this] {
                checkLine();
                return m_failed || m_matchedWrites == m_expectedWrites.size();
            },
            500);
        if (done)
            break;
        // With a tick every 500 ms, a write that blocks the line is given up after about 1.5 to 2
        // s, which leaves the waiting one time to arrive within kWriteArrivalMs.
        m_form.Timer1Timer();
        ++m_figures.pollTicks;
    }
    // Writes match in order, so the one at m_matchedWrites is the oldest still missing.
    if (!m_failed && m_matchedWrites != m_expectedWrites.size())
        fail(QStringLiteral("the write %1 never reached the controller")
                 .arg(Hex(m_expectedWrites[m_matchedWrites])));
    return !m_failed;
}

void OperatorMonkey::checkLine() {
    std::deque<expected::Bytes> frames;
    {
        // The lock covers the swap alone, so the sink is not held up while the frames are checked
        // and failures are put into words.
        std::lock_guard<std::mutex> lock(m_inbox->mutex);
        frames.swap(m_inbox->frames);
    }
    for (const expected::Bytes &f : frames) {
        if (m_failed)
            return;
        // The length test comes first and guards the indexing. The CRC stands low byte first: 0x84
        // then 0x0A compare as 0x0A84.
        const bool sound = f.size() == 8 && ReferenceCrc(f.data(), 6) == (f[6] | f[7] << 8);
        if (!sound)
            return fail(QStringLiteral("a frame that is no request: ") + Hex(f));
        // Station 0 is the Modbus broadcast address; StationFromAddressText() gives no station for
        // "0".
        if (f[0] == 0)
            return fail(QStringLiteral("a frame to station 0: ") + Hex(f));
        if (f[1] == 0x03) {
            // Bytes 2 and 3 hold the first register, 4 and 5 the count: the blocks are 20
            // registers from 0, 20 or 40.
            if (f[2] != 0 || (f[3] != 0 && f[3] != 20 && f[3] != 40) || f[4] != 0 || f[5] != 20)
                return fail(QStringLiteral("a read of no block: ") + Hex(f));
            ++m_figures.readsSeen;
        } else if (f[1] == 0x06) {
            // Presses queue their frame only after the click, but nothing drains the inbox in
            // between, so a quick frame is not taken for a stray one.
            if (m_matchedWrites == m_expectedWrites.size())
                return fail(QStringLiteral("a write that no press asked for: ") + Hex(f));
            const expected::Bytes &want = m_expectedWrites[m_matchedWrites];
            // Only the next expected write is compared, so two right frames in the wrong order
            // fail as well.
            if (f != want)
                return fail(QStringLiteral("the write %1 where the press asked for %2")
                                .arg(Hex(f), Hex(want)));
            ++m_matchedWrites;
            ++m_figures.writesChecked;
        } else {
            return fail(QStringLiteral("a frame of an unknown function: ") + Hex(f));
        }
    }
}

void OperatorMonkey::checkAfterAction() {
    checkLine();
    // Whole lists are compared, so a missing, extra or reordered message fails. Both are then
    // cleared, and each action answers for its own messages.
    if (m_messages != m_expectedMessages)
        fail(QStringLiteral("messages shown: [%1], expected: [%2]")
                 .arg(m_messages.join(" | "), m_expectedMessages.join(" | ")));
    m_messages.clear();
    m_expectedMessages.clear();
    if (m_form.BitBtn7->text() != kPortOpen)
        fail(QStringLiteral("the port closed"));
}

// Only the first failure is reported, as later ones may just follow from it. ADD_FAILURE() does
// not leave the test; m_failed is what stops the loops.
void OperatorMonkey::fail(const QString &what) {
    if (m_failed)
        return;
    m_failed = true;
    ADD_FAILURE() << what.toStdString() << "\n" << context().toStdString();
}

QString OperatorMonkey::context() const {
    // The first arg() fills both places marked %1 with the seed, the second fills %2.
    QString s = QStringLiteral("seed %1 (replay with TC_MONKEY_SEED=%1), action %2; last actions:")
                    .arg(m_seed)
                    .arg(m_figures.actions + 1);
    for (const QString &a : m_recent)
        s += QStringLiteral("\n  ") + a;
    return s;
}

void OperatorMonkey::note(const QString &action) {
    // Actions are noted before they are carried out, so the one that fails stands last in the
    // list.
    m_recent.push_back(action);
    if (m_recent.size() > kRecentActions)
        m_recent.pop_front();
}

QString OperatorMonkey::randomKeys() {
    // Mostly what the filter lets through, with letters, spaces and backspaces among them.
    static const QString kKeys = QStringLiteral("0123456789012345678-..-e a+\b");
    QString keys;
    // Up to seven keys, 19 of the 28 characters being digits. With none drawn, the field keeps its
    // text.
    const int n = below(8);
    for (int i = 0; i < n; ++i)
        keys += kKeys[below(int(kKeys.size()))];
    return keys;
}

QString OperatorMonkey::randomPaste() {
    if (chance(0.5))
        return kPastes[below(int(kPastes.size()))];
    // A number of one to three decimals between -3000 and 12000, ties included.
    const int decimals = below(4);
    // Gives -3000.00 to 11999.99, past both clamps of RegisterValue(). A draw of 325550 becomes
    // 255.5, which ties at factor 1 and goes to 256. With decimals at 0 the text has no point.
    const double value = (below(1'500'000) - 300'000) / 100.0;
    return QString::number(value, 'f', decimals);
}
