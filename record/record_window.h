#pragma once
#include "record/recorder.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tc {

class StationRecorders;

// The record settings: the folder (typed or chosen), recording on or off, and what the
// recorder is doing: its current file, the rows written since start, its state and, when it
// stopped, why. Changes apply at once and are kept in the settings (RecordSettings).
// Given the overview stations' records (showStations), it applies the folder and on/off to
// them too and shows each one's line under 各站记录: "站 3：记录中，120 行，
// record-2026-12-15-station-3.csv".
// 校验记录 checks the folder's event files and the record files they seal (audit/chain_check.h)
// on a thread of its own and shows the result under it: "校验通过" or "校验失败：" with the first
// line or file that does not match.
class RecordWindow : public QWidget {
    Q_OBJECT
  public:
    RecordWindow(Recorder &recorder, QWidget *parent = nullptr);
    // The folder box loses its focus while the window is taken down: nothing is applied then.
    ~RecordWindow() override;

    QLineEdit *folderEdit() const { return m_folder; }
    QCheckBox *enabledBox() const { return m_enabled; }
    QLabel *fileLabel() const { return m_file; }
    QLabel *rowsLabel() const { return m_rows; }
    QLabel *stateLabel() const { return m_state; }
    QLabel *stationsLabel() const { return m_stations; }
    QPushButton *checkButton() const { return m_check; }
    QLabel *checkLabel() const { return m_checkResult; }

    void showStations(StationRecorders &records);

  signals:
    // The operator picked another folder (the event log follows the record there).
    void folderChanged(const QString &folder);
    // A check started by 校验记录 ended: its verdict, the first line of checkLabel()'s text
    // ("校验通过", "校验失败：…").
    void checkFinished(bool sound, const QString &verdict);

  private:
    void chooseFolder();
    void applyFolder(const QString &folder);
    void showState();
    void showStationStates();
    void checkRecords();

    Recorder &m_recorder;
    StationRecorders *m_records = nullptr;
    QLineEdit *m_folder;
    QPushButton *m_choose;
    QCheckBox *m_enabled;
    QLabel *m_file;
    QLabel *m_rows;
    QLabel *m_state;
    QLabel *m_stations;
    QWidget *m_stationsArea;
    QPushButton *m_check;
    QLabel *m_checkResult;
};

// The operator's choices, in the settings of the application "tcpanel":
// "record/folder" (default DefaultRecordFolder()) and "record/enabled" (default true).
struct RecordSettings {
    QString folder;
    bool enabled = true;
    static RecordSettings Load();
    void save() const;
};

// The text the state line shows: "记录中", "等待数据", "已关闭", "已停止：磁盘已满（…）".
QString RecorderStateText(RecorderState state, const QString &reason);

} // namespace tc
