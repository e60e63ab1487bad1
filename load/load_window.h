#pragma once
#include "load/load_confirm.h"
#include "load/load_file.h"
#include "load/load_manager.h"
#include "load/load_report.h"

#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tc {

// A station a load can run on: the panel's own or one of the overview's.
struct LoadStation {
    uint8_t station = 0;
    QString name;
};

// The load window (炉次): the start of a load on a station with its fields, the loads running
// now with their end (完成 or 中断), and the list of every load in the folder, searched by
// number, part and date, whose report is opened or made again from the load's file, and whose
// rows are exported as CSV. What starts and ends a load is the manager's; the window asks and
// shows, and every refusal stands in its status line (and, from the manager, in the event log).
class LoadWindow : public QWidget {
    Q_OBJECT
  public:
    LoadWindow(LoadManager &manager, std::function<std::vector<LoadStation>()> stations,
               QWidget *parent = nullptr);

    void setConfirm(LoadConfirm confirm) { m_confirm = std::move(confirm); }
    // How a made report is shown (the desktop's PDF viewer unless set).
    void setOpener(std::function<void(const QString &path)> open) { m_open = std::move(open); }

    // The start form for station, a fresh number proposed: the overview row's 开始炉次.
    void prepareStart(uint8_t station);
    // Presses 开始炉次 with the form as it is.
    void startLoad();
    // Ends the load selected among the running ones.
    void endSelected(LoadResult result);
    // The list again from the folder, with the search applied.
    void refreshList();
    // The selected load's report: opened when made already (makeAgain false), else made from
    // its file first, off the window thread; reportReady follows.
    void openReport(bool makeAgain);
    // The selected load's rows as CSV in the desktop's style, to path. Empty on success.
    QString exportRows(const QString &path);
    // The same, the file read and written on a thread of its own while the window goes on, as
    // 导出 does; rowsExported follows. A second export while one runs is refused and said.
    void startExport(const QString &path);
    bool exporting() const { return m_exporting; }
    // Selects the list's row of that number; false when it is not listed.
    bool selectLoad(const QString &number);

    QString statusText() const;

  signals:
    void reportReady(const tc::LoadReportOutcome &outcome);
    // An export of startExport ended: why it failed, empty when the rows were written.
    void rowsExported(const QString &why);

  private:
    void fillStations();
    void showRunning();
    void say(const QString &text, bool bad = false);
    QString selectedPath() const;
    LoadFields formFields() const;

    LoadManager &m_manager;
    std::function<std::vector<LoadStation>()> m_stations;
    LoadConfirm m_confirm = &AskLoadConfirmation;
    std::function<void(const QString &)> m_open;
    std::vector<LoadListEntry> m_entries; // the list's rows, in order

    QComboBox *m_station = nullptr;
    QLineEdit *m_number = nullptr;
    QLineEdit *m_part = nullptr;
    QLineEdit *m_quantity = nullptr;
    QLineEdit *m_order = nullptr;
    QLineEdit *m_operator = nullptr;
    QLineEdit *m_group = nullptr;
    QCheckBox *m_useBand = nullptr;
    QDoubleSpinBox *m_band = nullptr;
    QLineEdit *m_note = nullptr;
    QCheckBox *m_endWithProgram = nullptr;
    QPushButton *m_start = nullptr;
    QTableWidget *m_running = nullptr;
    QPushButton *m_endDone = nullptr;
    QPushButton *m_endBroken = nullptr;
    QLineEdit *m_search = nullptr;
    QCheckBox *m_byDate = nullptr;
    QDateEdit *m_date = nullptr;
    QTableWidget *m_list = nullptr;
    QPushButton *m_report = nullptr;
    QPushButton *m_remake = nullptr;
    QPushButton *m_export = nullptr;
    bool m_exporting = false;
    QLabel *m_status = nullptr;
};

} // namespace tc
