#pragma once
#include "expected_write.h"
#include "panel/control_ids.h"
#include "support/message_recorder.h"
#include "support/panel_rig.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>

class QComboBox;
class QLineEdit;
class QPushButton;
namespace tc {
struct MenuItem;
struct WriteTarget;
} // namespace tc

// What the random operator did and what was checked.
struct MonkeyFigures {
    long actions = 0;
    long firstPresses = 0;
    long secondPresses = 0;
    long programPresses = 0;
    long writesChecked = 0;      // function-06 frames matched against a press
    long rejectedTexts = 0;      // second presses that showed the number message
    long withoutRegister = 0;    // second presses on an item without a register
    long withoutStation = 0;     // presses with a station text that names no station
    long decimalPointUnread = 0; // second presses withheld: their factor follows a decimal
                                 // point not read since the port opened or the station changed
    long communicationOff = 0;
    long readsSeen = 0;
    long writesReleased = 0; // poll ticks that gave up an unanswered write
    long typed = 0;
    long pasted = 0;
    long picks = 0;
    long typedInDropDowns = 0;
    long pollTicks = 0;
};

// A random operator over the whole panel window, driven through widget events, with the
// simulator's record of every frame it received as the judge: each function-06 frame must be
// the one a SET second press or a program press asked for at that moment (its station, the
// register of its target, the value of the Editor's text), in order; nothing goes to station 0;
// the port stays open. A check that fails ends the run; every failure message names the seed.
class OperatorMonkey {
  public:
    OperatorMonkey(PanelRig &rig, uint32_t seed);
    ~OperatorMonkey();

    // Acts for `seconds`, then lets the line settle and checks the last frames.
    void run(int seconds);
    const MonkeyFigures &figures() const { return m_figures; }

  private:
    struct Inbox {
        std::mutex mutex;
        std::deque<expected::Bytes> frames;
    };
    struct PressExpectation {
        std::optional<expected::Bytes> frame;
        std::optional<QString> message;
    };

    void act();
    void pressSetButton();
    void pressProgramButton();
    void typeIntoField(bool editors);
    void pasteIntoEditor();
    void pickInDropDown();
    void typeIntoDropDown();
    void toggleCommunication();
    void tickPoll();
    void letTimePass();

    // The menu item a menu target's selector names now; none for other targets.
    const tc::MenuItem *selectedItem(const tc::WriteTarget &target) const;
    PressExpectation expectSecondPress(const tc::WriteTarget &target, const QString &editorText);
    // The frame for a write of (reg, value) from the state just before a press, or none when
    // the press must send nothing (communication off, no station); counts why.
    std::optional<expected::Bytes> frameIfSent(uint8_t reg, uint16_t value);
    void expectFrame(const expected::Bytes &frame);

    void checkLine();
    bool waitForExpectedWrites(int ms);
    void checkAfterAction();
    void fail(const QString &what);
    QString context() const;
    void note(const QString &action);

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    QString randomKeys();
    QString randomPaste();

    PanelRig &m_rig;
    TForm1 &m_form;
    uint32_t m_seed;
    std::mt19937 m_random;
    std::shared_ptr<Inbox> m_inbox = std::make_shared<Inbox>();
    std::vector<expected::Bytes> m_expectedWrites;
    size_t m_matchedWrites = 0;
    MessageRecorder m_recorder;
    QStringList &m_messages = m_recorder.texts;
    QStringList m_expectedMessages;
    std::deque<QString> m_recent;
    // The decimal point the Displays were last written with (that of the latest block 1), and
    // for each SET button the one of the Display its Editor was loaded from.
    uint8_t m_shownDecimalPoint = 0;
    std::map<tc::SetTarget, uint8_t> m_editorDecimalPoint;
    std::map<tc::SetTarget, bool> m_editorInDoubt; // the decimal point unread at the first press
    int m_clicks = 0;
    bool m_failed = false;
    MonkeyFigures m_figures;
};
