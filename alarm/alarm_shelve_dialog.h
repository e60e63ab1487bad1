#pragma once
#include <QDialog>
#include <cstdint>

class QComboBox;
class QLineEdit;
class QLabel;

namespace tc {

// 搁置报警: a reason (required) and a time of 15 minutes to 8 hours.
class AlarmShelveDialog : public QDialog {
    Q_OBJECT
  public:
    explicit AlarmShelveDialog(const QString &what, QWidget *parent = nullptr);

    QString reason() const;
    int64_t durationMs() const;
    QLineEdit *reasonEdit() const { return m_reason; }
    QComboBox *durationBox() const { return m_duration; }

    void accept() override;

  private:
    QLineEdit *m_reason;
    QComboBox *m_duration;
    QLabel *m_note;
};

} // namespace tc
