/*
 * Hashes closed record files on a pool thread and logs a seal event for each on this object's own
 * thread. A recorder's fileClosed leads to seal, whose job puts the digest into m_done under the
 * mutex and queues deliver, which takes the whole list and writes the events. waitForDone calls
 * deliver directly, so at quit the seals don't depend on the event loop still running.
 */
#include "record/record_sealer.h"

#include "audit/event_chain.h"
#include "record/day_file.h"
#include "record/event_log.h"
#include "record/recorder.h"
#include "record/station_recorders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMutexLocker>

namespace tc {

RecordSealer::RecordSealer(QObject *parent) : QObject(parent) { m_pool.setMaxThreadCount(1); }

// The jobs use m_mutex and m_done, which are destroyed before m_pool, so the wait has to come here
// and not in the pool's own destructor.
RecordSealer::~RecordSealer() { m_pool.waitForDone(); }

void RecordSealer::listenTo(const Recorder &recorder) {
    connect(&recorder, &Recorder::fileClosed, this, &RecordSealer::seal);
}

void RecordSealer::listenTo(const StationRecorders &recorders) {
    connect(&recorders, &StationRecorders::fileClosed, this, &RecordSealer::seal);
}

void RecordSealer::sealAtQuit(Recorder &recorder, StationRecorders &recorders) {
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [this, &recorder, &recorders] {
                // Closing comes first: fileClosed reaches seal through the connections listenTo
                // made, and waitForDone then waits for those hashes too.
                recorder.close();
                recorders.close();
                waitForDone();
            });
}

void RecordSealer::seal(const QString &path) {
    m_pool.start([this, path] {
        const auto digest = DigestFile(path);
        {
            const QMutexLocker lock(&m_mutex);
            m_done.push_back({path, digest.has_value(), digest ? digest->sha256 : QByteArray(),
                              digest ? digest->bytes : 0});
        }
        // Two hashes may end before the first queued deliver runs: it logs both, and the second
        // finds an empty list and writes nothing.
        QMetaObject::invokeMethod(this, &RecordSealer::deliver, Qt::QueuedConnection);
    });
}

void RecordSealer::waitForDone() {
    m_pool.waitForDone();
    deliver();
}

void RecordSealer::deliver() {
    std::vector<Done> done;
    {
        const QMutexLocker lock(&m_mutex);
        // Swapped out so that the mutex is not held while events are written.
        done.swap(m_done);
    }
    if (!m_log)
        return;
    const int64_t at = m_wallClock ? m_wallClock() : QDateTime::currentMSecsSinceEpoch();
    for (const Done &d : done) {
        const QFileInfo file(d.path);
        const QString name = file.fileName();
        const LoggedEvent event{at, EventKind::Record,
                                d.read
                                    ? RecordSealText(name, d.bytes, d.sha256)
                                    : QStringLiteral("记录文件无法封存：%1（无法读取）").arg(name),
                                StationOfRecordFileName(name)};
        // The seal belongs beside its file. The folder changed while it was hashed: the record
        // and the log moved on, and the seal goes into the event file of the folder left.
        if (QFileInfo(m_log->folder()).absoluteFilePath() == file.absolutePath()) {
            m_log->append(event);
        } else {
            EventLog left;
            left.setFolder(file.absolutePath());
            left.append(event);
        }
    }
}

} // namespace tc

#include "moc_record_sealer.cpp"
