#pragma once
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <cstdint>
#include <functional>
#include <vector>

namespace tc {

class EventLog;
class Recorder;
class StationRecorders;

// Seals each record file as it is closed: its SHA-256 and length go into the event log as an
// event of kind "记录", "记录文件已封存：record-2026-12-15.csv，1234567 字节，SHA-256 <hex>"
// (RecordSealText), which 校验记录 and tcpanel-verify hold the file's first that many bytes to
// later. A day's file of 10 MB takes tens of milliseconds to hash, so the hash is taken on a
// thread of its own, one file after the other, and the event logged on the window's thread
// when it is done. A file that cannot be read is said in the log: "记录文件无法封存：…". A seal
// goes into the event file of its record file's folder, also when the operator chose another
// folder meanwhile (then it is written there and not shown).
//
// The files still open when the application quits are closed and sealed then
// (sealAtQuit), while every listener of the log is still there. Destroyed, it waits for the
// hashes still running and logs nothing more: a seal never comes while the panel is being torn
// down (the recorders close their files silently as they are destroyed).
class RecordSealer : public QObject {
    Q_OBJECT
  public:
    explicit RecordSealer(QObject *parent = nullptr);
    ~RecordSealer() override;

    void setLog(EventLog *log) { m_log = log; }
    // The time of the seal events (the wall clock unless set).
    void setWallClock(std::function<int64_t()> clock) { m_wallClock = std::move(clock); }
    void listenTo(const Recorder &recorder);
    void listenTo(const StationRecorders &recorders);

    // When the application is about to quit: closes the recorders' files and logs their seals.
    void sealAtQuit(Recorder &recorder, StationRecorders &recorders);
    // Hashes path's file and logs its seal.
    void seal(const QString &path);
    // Waits for every hash started and logs what is not logged yet.
    void waitForDone();

  private:
    struct Done {
        QString path;
        bool read = false;
        QByteArray sha256;
        int64_t bytes = 0;
    };
    void deliver();

    QPointer<EventLog> m_log;
    std::function<int64_t()> m_wallClock;
    QThreadPool m_pool;
    QMutex m_mutex;
    std::vector<Done> m_done; // under m_mutex
};

} // namespace tc
