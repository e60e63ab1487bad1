/*
 * Asks for the reason and the length of time for which an alarm is shelved. The constructor fills
 * the list of times from a table and keeps each entry's minutes as its item data, from which
 * durationMs works out the result. The accept override keeps the dialog open until there is a
 * reason, so a caller should read reason() and durationMs() only after the dialog was accepted.
 */
#include "alarm/alarm_shelve_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tc {

namespace {
struct ShelveTime {
    const char *text;
    int minutes;
};
// The constructor preselects an entry by its position, so adding or moving rows here can change
// the default time.
constexpr ShelveTime kShelveTimes[] = {
    {"15 分钟", 15 },
    {"30 分钟", 30 },
    {"1 小时",  60 },
    {"2 小时",  120},
    {"4 小时",  240},
    {"8 小时",  480},
};
} // namespace

AlarmShelveDialog::AlarmShelveDialog(const QString &what, QWidget *parent)
    : QDialog(parent), m_reason(new QLineEdit(this)), m_duration(new QComboBox(this)),
      m_note(new QLabel(this)) {
    setObjectName(QStringLiteral("AlarmShelveDialog"));
    setWindowTitle(QStringLiteral("搁置报警"));
    m_reason->setObjectName(QStringLiteral("ShelveReason"));
    m_duration->setObjectName(QStringLiteral("ShelveDuration"));
    for (const ShelveTime &t : kShelveTimes)
        m_duration->addItem(QString::fromUtf8(t.text), t.minutes);
    // Index 2 is the third row of kShelveTimes, 1 hour.
    m_duration->setCurrentIndex(2);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("报警:"), new QLabel(what, this));
    form->addRow(QStringLiteral("原因:"), m_reason);
    form->addRow(QStringLiteral("时间:"), m_duration);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("搁置"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &AlarmShelveDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AlarmShelveDialog::reject);
    m_note->setStyleSheet(QStringLiteral("color: #c00000"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_note);
    layout->addWidget(buttons);
}

QString AlarmShelveDialog::reason() const { return m_reason->text().trimmed(); }

// Minutes to milliseconds: the longest choice, 480, gives 28,800,000.
int64_t AlarmShelveDialog::durationMs() const {
    return int64_t{m_duration->currentData().toInt()} * 60'000;
}

// Since accept is virtual, the button and the Enter key both pass this check. A reason made only
// of spaces counts as empty, because reason() trims it.
void AlarmShelveDialog::accept() {
    if (reason().isEmpty()) {
        m_note->setText(QStringLiteral("请填写搁置的原因"));
        return;
    }
    QDialog::accept();
}

} // namespace tc

#include "moc_alarm_shelve_dialog.cpp"
