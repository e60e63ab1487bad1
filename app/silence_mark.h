#pragma once
#include <QLabel>

#include <cstdint>
#include <functional>

class QTimer;
class TForm1;

// The mark of a silent controller, in the free area of the panel below the view buttons: red,
// "通讯中断 12 秒", shown once "通讯" has been ticked for kShowAfterUs without a stored reply,
// counting the seconds since the last one (or since "通讯" was ticked), and gone with the next
// stored reply. Never shown while "通讯" is unticked. The panel's own lamps and Displays are
// left as they are.
class SilenceMark : public QLabel {
    Q_OBJECT
  public:
    static constexpr int64_t kShowAfterUs = 3'000'000;

    explicit SilenceMark(TForm1 &form);

    // The clock the mark counts with (LineClockUs() unless a test sets another).
    void setClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }
    // Looks at the clock now (the mark's timer does so four times a second).
    void refresh();

  private:
    void communicationChanged(bool on);

    TForm1 &m_form;
    QTimer *m_timer;
    std::function<int64_t()> m_clock;
    int64_t m_quietSinceUs = 0;
};
