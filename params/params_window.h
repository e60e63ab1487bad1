#pragma once
#include "params/compare.h"
#include "params/parameter_reader.h"
#include "params/parameter_restore.h"
#include "params/register_layout.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace tc {

class EventLog;
class RestorePreviewBox;
class LineMaster;

// Where a backup is written and what it says of the line, asked at each backup.
struct ParamsContext {
    QString port;         // the device path
    QString lineSettings; // "9600 8_N_2"
    QString folder;       // beside the record
};

// The settings key of the chosen profile's path (empty: the built-in layout).
inline constexpr const char *kProfileSettingsKey = "params/profile";
// Loads the profile kept in the settings into layout; false with a message when it is bad
// (the layout then stays the built-in one).
bool LoadSavedProfile(RegisterLayout &layout, QString *error);

// The parameter window: 备份 reads every item into a file, 比较 shows a file against the
// controller read fresh, 恢复 writes the differences back. Each runs as requests of the line
// master between the poll reads, so the window never waits for the line; 取消 stops after the
// request on the line. Questions (a running program) are non-modal message boxes. A restore
// first shows its plan (RestorePreviewBox) and writes only the items the operator confirms;
// while the controller is silent or busy, "控制器无应答，等待中…" stands beside a 取消.
class ParamsWindow : public QWidget {
    Q_OBJECT
  public:
    ParamsWindow(LineMaster &line, RegisterLayout &layout, EventLog *log,
                 QWidget *parent = nullptr);

    void setContextSource(std::function<ParamsContext()> source) { m_context = std::move(source); }
    // The users' gate of a restore (its role, its signature): see ParameterRestore::setGate.
    void setProcessGate(ProcessGate gate) { m_restore.setGate(std::move(gate)); }

    // The actions, as the buttons run them.
    void backup();
    void compare();
    void restore();
    void cancel();
    bool running() const { return m_job != Job::None; }

    // The file compared and restored (the last backup's, or one chosen).
    QString file() const;
    void setFile(const QString &path);
    // Chooses a profile file (empty: the built-in layout) and keeps it in the settings.
    bool chooseProfile(const QString &path);
    bool saveCompareCsv(const QString &path);
    // Shows two backup files against each other, without the controller: the first in the
    // 文件 1 column, the second in 文件 2, and what else differs (decimal point, profile,
    // station, version) in the notes. False, with the reason in the status, when a file does
    // not load or a job runs.
    bool compareFiles(const QString &first, const QString &second);
    void setStatus(const QString &text);

    const std::vector<CompareRow> &rows() const { return m_rows; }
    // The restore's plan waiting for the operator's confirmation (hidden otherwise).
    RestorePreviewBox *preview() const { return m_preview; }

  signals:
    void jobEnded(const QString &text);

  private:
    enum class Job { None, Backup, Compare, Restore };

    QWidget *buildProfileRow();
    QWidget *buildFileRow();
    QWidget *buildActionRow();
    QWidget *buildCompareBox();
    QWidget *buildRestoreBox();
    void connectEngines();
    void connectRestore();
    void showPreview();
    void showWaiting(const QString &text);

    bool lineReady();
    void begin(Job job, const QString &text);
    void finish(const QString &text);
    void readFinished(bool ok, const QString &error);
    void restoreFinished(ParameterRestore::Ending ending, const QString &text);
    void askRunningProgram(const QString &text);
    void showRows(const std::vector<CompareRow> &rows);
    void askFilesToCompare();
    void noteProfileMismatches();
    void applyFilter();
    void showProfile();
    void note(const QString &line);
    ParameterRestore::Options restoreOptions(bool allowRunning) const;
    void startRestore(bool allowRunning);

    LineMaster &m_line;
    RegisterLayout &m_layout;
    ParameterReader m_reader;
    ParameterRestore m_restore;
    std::function<ParamsContext()> m_context;
    Job m_job = Job::None;
    ParameterSet m_fileSet;
    std::vector<CompareRow> m_rows;
    bool m_twoFiles = false; // the rows compare two files, not a file and the controller

    QLabel *m_profileName = nullptr;
    QLabel *m_shared = nullptr;
    QPushButton *m_profileButton = nullptr;
    QPushButton *m_builtInButton = nullptr;
    QLineEdit *m_file = nullptr;
    QPushButton *m_browse = nullptr;
    QPushButton *m_backup = nullptr;
    QPushButton *m_compare = nullptr;
    QPushButton *m_restoreButton = nullptr;
    QPushButton *m_cancel = nullptr;
    QCheckBox *m_stopOnFailure = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_status = nullptr;
    QCheckBox *m_onlyDiffering = nullptr;
    QPushButton *m_saveCsv = nullptr;
    QPushButton *m_compareFiles = nullptr;
    QTableWidget *m_table = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QPointer<QMessageBox> m_question;
    RestorePreviewBox *m_preview = nullptr;
    QWidget *m_waitRow = nullptr;
    QLabel *m_waitText = nullptr;
    QString m_restoreSummary; // the shown rows' restore summary, for the saved comparison
};

} // namespace tc
