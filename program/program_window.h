#pragma once
#include "line/line_master.h"
#include "panel/control_ids.h"
#include "program/program_chart.h"
#include "program/program_edits.h"
#include "program/program_progress.h"
#include "program/program_writer.h"
#include "record/event_log.h"
#include "trend/trend_history.h"
#include "users/process_gate.h"

#include <QWidget>
#include <functional>

class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace tc {

// What the window reads of the controller: the program words and run state of the register
// image, and the panel's station.
struct ControllerView {
    ProgramTable table;
    int decimalPoint = 0;
    uint16_t statusWord = 0;
    int runGroup = 0;
    int runSegment = 0;
    int station = 1;
    // LineClockUs() at which each block of the register image was last stored (0: not known):
    // a cell the window has written and read back since shows its read-back, not the image.
    std::array<int64_t, kBlockCount> storedUs{};
    // Whether decimalPoint is the controller's (read since the port opened, the station
    // changed or the line was silent long): S follows it, so without it no S is written and
    // no file is opened.
    bool decimalPointKnown = true;
};

struct ProgramWindowLinks {
    TrendHistory *history = nullptr; // the panel's samples since it started
    std::function<ControllerView()> controller;
    LineMaster *line = nullptr;                    // without one, "写入" stays disabled
    std::function<void(ProgramCommandId)> command; // the panel's own program buttons
    QString folder;                                // where program files are kept
    // Where a 写入 that sends nothing is said, a line per cell as the panel's refused writes
    // are ("程序窗口：写入 S1（站 1）：原值 50.0，未发出：小数点未知"); none: only on screen.
    EventLog *log = nullptr;
    // Asked before 写入 sends its first value (the role, the signature); a write it does not
    // let through sends nothing and says why under the table. None: every 写入 goes.
    ProcessGate gate;
};

// The program window "程序": the segment table (S, T, O of 8 segments, editable as a whole),
// the profile with the run's PV over it, where the run stands and how long is left, the
// program buttons, and program files.
class ProgramWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kColumns = 4; // S, T, O, the duration of T as h:mm:ss

    ProgramWindow(ProgramWindowLinks links, const QFont &font, QWidget *parent = nullptr);

    // Reads the controller and the history again and redraws.
    void refresh();
    // Asked before writing while the program runs; true goes ahead. A test answers it.
    void setConfirm(std::function<bool(const QString &)> confirm) {
        m_confirm = std::move(confirm);
    }
    void setTimeScale(double scale);

    // The buttons' actions, callable from tests.
    bool writeChanges();
    void revertChanges();
    bool saveTo(const QString &path);
    bool openFile(const QString &path);
    void refreshFileList();

    const ProgramEdits &edits() const { return m_edits; }
    QTableWidget *table() const { return m_table; }
    ProgramChart *chart() const { return m_chart; }
    QString runText() const;
    QString statusText() const;
    bool estimateShown() const { return m_progress.estimate; }
    const RunProgress &progress() const { return m_progress; }

  private:
    void buildTable();
    QWidget *buildButtons();
    void cellEdited(int row, int column);
    void fillTable();
    void styleCell(int cell);
    void updateRun();
    void writerCellStarted(int cell);
    void writerCellEnded(int cell, ProgramWriter::CellResult result, const QString &text,
                         int16_t readBack);
    void writerFinished(bool ok);
    void saveClicked();
    void readController();
    void openClicked();
    // Says on screen, and in the log for every changed cell, why 写入 sent nothing.
    void refuseWrite(const std::vector<CellWrite> &changes, const QString &screen,
                     const QString &logged);

    ProgramWindowLinks m_links;
    ProgramEdits m_edits;
    ProgramWriter *m_writer;
    ControllerView m_view;
    RunProgress m_progress;
    RunPosition m_run;
    double m_timeScale = 1;
    std::function<bool(const QString &)> m_confirm;
    std::array<QString, kProgramCells> m_outcomes{};
    JobSummary m_summary; // of the write running or ended last
    int m_writing = -1;
    bool m_filling = false;

    QTableWidget *m_table;
    ProgramChart *m_chart;
    QLabel *m_runLabel;
    QLabel *m_status;
    QProgressBar *m_progressBar;
    QPushButton *m_write;
    QPushButton *m_revert;
    QDoubleSpinBox *m_scale;
    QListWidget *m_files;
    QListWidget *m_writeLog;
};

} // namespace tc
