#pragma once
#include <QFrame>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace tc {

class AlarmMonitor;
struct AlarmTransition;

// The alarm banner of the main window: "未确认报警 2 · 站 3 AL1 报警未确认" on the colour of the
// newest unacknowledged alarm's priority ("报警 1（均已确认）" on grey once all are acknowledged),
// hidden while no alarm is shown. A click opens the alarm window (clicked). With the settings'
// sound on, the panel beeps every second while a 高 alarm waits for its acknowledgement;
// 静音 silences it until the next 高 alarm is raised.
class AlarmBanner : public QFrame {
    Q_OBJECT
  public:
    static constexpr int kBeepMs = 1000;

    AlarmBanner(AlarmMonitor &monitor, QWidget *parent);

    void refresh();
    // Whether the sound is on now (the setting, a 高 alarm unacknowledged, not silenced).
    bool sounding() const;
    void silence();
    // What makes the sound (QApplication::beep unless a test counts instead).
    void setBeeper(std::function<void()> beep) { m_beep = std::move(beep); }

    QLabel *textLabel() const { return m_text; }
    QPushButton *silenceButton() const { return m_silence; }

  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent *event) override;

  private:
    void onTransition(const AlarmTransition &t);

    AlarmMonitor &m_monitor;
    QLabel *m_text;
    QPushButton *m_silence;
    QTimer *m_beepTimer;
    bool m_silenced = false;
    std::function<void()> m_beep;
};

} // namespace tc
