#include "publish/write_budget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <algorithm>

#include <unistd.h>

namespace tc {

QString WriteBudget::DefaultPath() {
    const QSettings store(QStringLiteral("tcpanel"), QStringLiteral("publish"));
    return QFileInfo(store.fileName()).absolutePath() + QStringLiteral("/publish-writes.log");
}

WriteBudget::WriteBudget(QString path) : m_path(std::move(path)) {}

bool WriteBudget::Counts(const Entry &e, int64_t nowMs) {
    return nowMs - e.ms < kHourMs && e.ms - nowMs < kHourMs;
}

void WriteBudget::load(int64_t nowMs) {
    m_entries.clear();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Two lines per write at most of a few dozen bytes, and a budget of at most 1,000 per item
    // and hour: anything beyond 1 MiB is no file of ours.
    const QByteArray text = file.read(1 << 20);
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab <= 0)
            continue;
        bool ok = false;
        const qint64 ms = line.left(tab).toLongLong(&ok);
        const QString key = QString::fromUtf8(line.mid(tab + 1));
        if (!ok || key.isEmpty() || line.left(tab) != QByteArray::number(ms))
            continue;
        const Entry e{ms, key};
        if (Counts(e, nowMs))
            m_entries.push_back(e);
    }
    file.close();
    rewrite();
}

void WriteBudget::rewrite() {
    m_appended = 0;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly))
        return;
    for (const Entry &e : m_entries)
        out.write(QByteArray::number(qint64(e.ms)) + '\t' + e.key.toUtf8() + '\n');
    out.commit();
}

int WriteBudget::used(const QString &key, int64_t nowMs) const {
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [&](const Entry &e) { return e.key == key && Counts(e, nowMs); }));
}

bool WriteBudget::note(const QString &key, int64_t nowMs) {
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry &e) { return !Counts(e, nowMs); }),
                    m_entries.end());
    m_entries.push_back({nowMs, key});
    if (++m_appended > 256) {
        rewrite();
        return QFileInfo::exists(m_path);
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray line = QByteArray::number(qint64(nowMs)) + '\t' + key.toUtf8() + '\n';
    const bool written = file.write(line) == line.size() && file.flush();
    // On the disk before the write goes to the controller: a power cut right after it must
    // not give the budget back either.
    return written && ::fsync(file.handle()) == 0;
}

} // namespace tc
