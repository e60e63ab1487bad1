/*
 * Turns the alarm book's state into one coloured line with a silence button, and beeps while a
 * high-priority alarm waits. Text, colours and visibility are worked out afresh from the book by
 * refresh; the only alarm state kept here is m_silenced. A transition of the book can end the
 * silence, while the timer repeats the beep and asks sounding() again at each beat.
 */
#include "alarm/alarm_banner.h"

#include "alarm/alarm_colors.h"
#include "alarm/alarm_monitor.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

namespace tc {

AlarmBanner::AlarmBanner(AlarmMonitor &monitor, QWidget *parent)
    : QFrame(parent), m_monitor(monitor), m_text(new QLabel(this)),
      m_silence(new QPushButton(QStringLiteral("静音"), this)), m_beepTimer(new QTimer(this)),
      m_beep([] { QApplication::beep(); }) {
    setObjectName(QStringLiteral("AlarmBanner"));
    setFrameShape(QFrame::Box);
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(true);
    m_text->setObjectName(QStringLiteral("AlarmBannerText"));
    m_text->setWordWrap(true);
    m_silence->setObjectName(QStringLiteral("AlarmSilence"));
    m_silence->setFocusPolicy(Qt::NoFocus);
    m_silence->setFixedWidth(48);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 4, 2);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_silence);
    connect(m_silence, &QPushButton::clicked, this, &AlarmBanner::silence);
    m_beepTimer->setInterval(kBeepMs);
    // The timer ends itself: once the alarm is acknowledged or the setting is switched off, the
    // next beat finds sounding() false and stops, at most kBeepMs later.
    connect(m_beepTimer, &QTimer::timeout, this, [this] {
        if (sounding())
            m_beep();
        else
            m_beepTimer->stop();
    });
    connect(&m_monitor, &AlarmMonitor::changed, this, &AlarmBanner::refresh);
    connect(&m_monitor.book(), &AlarmBook::transition, this, &AlarmBanner::onTransition);
    // This may beep at once if the book already holds a waiting alarm, so m_beep has to be set
    // before it, as the initialiser list does.
    refresh();
}

// The silence is lifted before refresh, because sounding() reads m_silenced; refresh then shows
// the button again and restarts the beep.
void AlarmBanner::onTransition(const AlarmTransition &t) {
    if (t.to == AlarmState::ActiveUnacked && t.priority == AlarmPriority::High && m_silenced) {
        m_silenced = false;
        refresh();
    }
}

bool AlarmBanner::sounding() const {
    return m_monitor.settings().sound && !m_silenced && m_monitor.book().highUnacked();
}

void AlarmBanner::silence() {
    m_silenced = true;
    m_beepTimer->stop();
    refresh();
}

void AlarmBanner::refresh() {
    const AlarmBook &book = m_monitor.book();
    const int unacked = book.unackedCount();
    int shown = 0;
    for (const auto &[key, a] : book.all())
        shown += AlarmShown(a.status.state) ? 1 : 0;
    setVisible(shown > 0);
    QPalette p = palette();
    if (const Alarm *newest = book.newestUnacked()) {
        m_text->setText(QStringLiteral("未确认报警 %1 · %2 %3")
                            .arg(unacked)
                            .arg(AlarmName(newest->key), AlarmStateText(newest->status.state)));
        p.setColor(QPalette::Window, AlarmPriorityColor(newest->priority));
        p.setColor(QPalette::WindowText, AlarmPriorityTextColor(newest->priority));
    } else {
        m_text->setText(QStringLiteral("报警 %1（均已确认）").arg(shown));
        p.setColor(QPalette::Window, QColor(0xd8, 0xd8, 0xd8));
        p.setColor(QPalette::WindowText, Qt::black);
    }
    setPalette(p);
    m_text->setPalette(p);
    const bool sound = sounding();
    m_silence->setVisible(sound);
    // A started QTimer first fires after a full interval, hence the direct beep. The isActive
    // check keeps further refreshes during the sound from adding beeps between the beats.
    if (sound && !m_beepTimer->isActive()) {
        m_beep();
        m_beepTimer->start();
    }
}

void AlarmBanner::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QFrame::mousePressEvent(event);
}

} // namespace tc

#include "moc_alarm_banner.cpp"
