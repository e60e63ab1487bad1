/*
 * Shows how long the line has been quiet, computed from one timestamp, m_quietSinceUs. A stored
 * block, a port change or a toggle of CheckBox2 moves that timestamp to now, and refresh(), driven
 * by a timer, decides between hiding and showing the text.
 */
#include "app/silence_mark.h"

#include "app/panel_look.h"
#include "app/tform1.h"
#include "core/panel_core.h"
#include "serial/line_clock.h"

#include <QCheckBox>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QTimer>

namespace {
// Below the view buttons and the tools button, above nothing of the panel.
const QRect kGeometry(880, 612, 110, 22);
} // namespace

SilenceMark::SilenceMark(TForm1 &form)
    : QLabel(form.Panel2), m_form(form), m_timer(new QTimer(this)),
      m_clock([] { return tc::LineClockUs(); }) {
    setObjectName(QStringLiteral("SilenceMark"));
    setGeometry(kGeometry);
    ApplyLook(this, Look::Heading);
    QPalette red = palette();
    red.setColor(QPalette::WindowText, QColor(0xd0, 0, 0));
    setPalette(red);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    hide();
    // The threshold is checked only on a tick, so the mark may appear up to about a quarter second
    // after it is passed.
    m_timer->setInterval(250);
    connect(m_timer, &QTimer::timeout, this, &SilenceMark::refresh);
    connect(form.Core, &tc::PanelCore::blockStored, this, [this] {
        m_quietSinceUs = m_clock();
        hide();
    });
    // Unlike clicked, toggled also fires when code changes the box, so the timer follows either
    // way.
    connect(form.CheckBox2, &QCheckBox::toggled, this, &SilenceMark::communicationChanged);
    connect(form.Core, &tc::PanelCore::portChanged, this, [this] {
        m_quietSinceUs = m_clock();
        refresh();
    });
}

void SilenceMark::communicationChanged(bool on) {
    // Restart the count before refresh(), or time that passed while the box was unticked would
    // count as silence.
    m_quietSinceUs = m_clock();
    if (on)
        m_timer->start();
    else
        m_timer->stop();
    refresh();
}

void SilenceMark::refresh() {
    const int64_t quietUs = m_clock() - m_quietSinceUs;
    if (!m_form.CheckBox2->isChecked() || quietUs < kShowAfterUs) {
        hide();
        return;
    }
    // Integer division drops the part second: 12,700,000 µs shows 12. The threshold above makes 3
    // the smallest number shown.
    setText(QStringLiteral("通讯中断 %1 秒").arg(quietUs / 1'000'000));
    show();
}

#include "moc_silence_mark.cpp"
