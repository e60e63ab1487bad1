#pragma once
#include "params/restore_plan.h"

#include <QSet>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

namespace tc {

// The restore's plan as the operator confirms it, before anything is written: the ways file
// and controller disagree with what the panel does about each, then one row per planned
// write in the order the writes go out (ticked: written), then the differences that will not
// be written with the reason, then the measurements as read ("测量值，不恢复"). 写入所选 writes
// the ticked rows; 取消 writes nothing.
class RestorePreviewBox : public QWidget {
    Q_OBJECT
  public:
    explicit RestorePreviewBox(QWidget *parent = nullptr);

    void showPlan(const RestorePlan &plan);
    QSet<QString> chosen() const;
    // Ticks or unticks the planned write of name; false when there is none.
    bool setChosen(const QString &name, bool chosen);

  signals:
    void confirmed(const QSet<QString> &chosen);
    void cancelled();

  private:
    void addRow(const QStringList &cells, bool checkable, const char *colour);
    void countChosen();

    QLabel *m_mismatches = nullptr;
    QLabel *m_count = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
    int m_writes = 0;
};

} // namespace tc
