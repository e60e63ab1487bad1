#pragma once
#include "alarm/alarm_book.h"
#include "alarm/alarm_monitor.h"

#include <QWidget>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QTableView;
class QTableWidget;
class QTabWidget;
class QTimer;

namespace tc {

class AlarmListModel;

// The alarm window (报警): the list of the alarms there are now and the history of every
// transition.
//   当前报警: the list (AlarmListModel), filtered by 站 and 优先级, 显示停用 adding the alarms out
//            of service; 确认所选, 确认全部可见, 搁置… (a reason and a time, AlarmShelveDialog),
//            停用所选, 恢复使用所选; 重新载入设置 reads alarm-settings.json again (a refused file
//            says why and changes nothing). Unacknowledged rows flash every 500 ms.
//   历史:    every transition the book keeps (time, station, alarm, priority, event, the state
//            before and after, who, the value at the time, the shelf's reason), newest first,
//            filtered by 站, 优先级 and a time range; 导出 CSV… writes the rows shown.
// What is refused (an acknowledgement of an alarm that has none to give) is said under the
// list and in the event log. With the monitor's access check (users on), a button the user
// may not use is disabled with the role it needs as tooltip, and the monitor refuses too.
class AlarmWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kFlashMs = 500;

    explicit AlarmWindow(AlarmMonitor &monitor, QWidget *parent = nullptr);

    // Takes the book's alarms and history again now (changes are taken within 100 ms).
    void refresh();
    void acknowledgeSelected();
    void acknowledgeAllVisible();
    // Opens the shelve dialog for the selected alarms.
    void shelveSelected();
    void shelve(const std::vector<AlarmKey> &keys, int64_t durationMs, const QString &reason);
    void setSelectedInService(bool inService);
    // Writes the history rows shown as CSV (UTF-8 with a byte-order mark); false with why.
    bool exportHistory(const QString &path, QString *error = nullptr) const;
    // The history rows shown, newest first.
    std::vector<AlarmTransition> historyShown() const;

    std::vector<AlarmKey> selectedKeys() const;
    AlarmListModel *listModel() const { return m_model; }
    QTableView *listView() const { return m_list; }
    QTableWidget *historyTable() const { return m_history; }
    QLabel *noteLabel() const { return m_note; }

  private:
    void acknowledge(const std::vector<AlarmKey> &keys);
    void say(const QStringList &done, const QStringList &refused);
    void report(const AlarmActionOutcome &outcome, const QString &done);
    // Each button enabled by the monitor's access check, its tooltip naming the role it needs.
    void applyAccess();
    void fillStations();
    void fillHistory();
    void flash();

    AlarmMonitor &m_monitor;
    AlarmListModel *m_model;
    QTabWidget *m_tabs;
    QTableView *m_list;
    QComboBox *m_station;
    QComboBox *m_priority;
    QCheckBox *m_outOfService;
    QLabel *m_note;
    QTableWidget *m_history;
    QComboBox *m_historyStation;
    QComboBox *m_historyPriority;
    QDateTimeEdit *m_from;
    QDateTimeEdit *m_to;
    QTimer *m_flash;
    QTimer *m_refresh;
    bool m_lit = true;
};

} // namespace tc
