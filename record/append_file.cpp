#include "record/append_file.h"

#include <thread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tc {

int AppendFile::open(const QString &path) {
    close();
    const QByteArray name = path.toLocal8Bit();
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    m_fd = fd;
    m_path = path;
    m_empty = st.st_size == 0;
    m_mayEndMidLine = false;
    if (!m_empty) {
        // O_APPEND does not stop reading: look at the last byte through a second descriptor.
        const int reader = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        char last = '\n';
        if (reader >= 0) {
            if (::pread(reader, &last, 1, st.st_size - 1) != 1)
                last = '\n';
            ::close(reader);
        }
        m_mayEndMidLine = last != '\n';
    }
    return 0;
}

int AppendFile::writeAll(const char *data, size_t size) {
    const WriteFunction write = m_write ? m_write : &::write;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(m_fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            m_mayEndMidLine = m_mayEndMidLine || done > 0;
            return error;
        }
        if (n == 0) {
            // write() that takes nothing and names no error: count it as a full disk.
            m_mayEndMidLine = m_mayEndMidLine || done > 0;
            return ENOSPC;
        }
        done += static_cast<size_t>(n);
        m_empty = false;
    }
    return 0;
}

int AppendFile::append(const QByteArray &line) {
    if (m_fd < 0)
        return EBADF;
    if (!m_mayEndMidLine)
        return writeAll(line.constData(), static_cast<size_t>(line.size()));
    // The file may end in the piece of an earlier line: close that piece first, in the same
    // write, so that the new line is never split from its "\n" prefix.
    const QByteArray closed = '\n' + line;
    m_mayEndMidLine = false;
    const int error = writeAll(closed.constData(), static_cast<size_t>(closed.size()));
    if (error != 0)
        m_mayEndMidLine = true;
    return error;
}

int AppendFile::sync() {
    if (m_fd < 0)
        return EBADF;
    if (m_syncRunning->exchange(true))
        return 0;
    // A duplicate of the descriptor, so that closing or reopening the file meanwhile does not
    // pull it from under the running fsync.
    const int fd = ::dup(m_fd);
    if (fd < 0) {
        m_syncRunning->store(false);
        return errno;
    }
    ++m_syncsStarted;
    std::thread([fd, running = m_syncRunning] {
        ::fsync(fd);
        ::close(fd);
        running->store(false);
    }).detach();
    return 0;
}

void AppendFile::close() {
    if (m_fd < 0)
        return;
    ::fsync(m_fd);
    ::close(m_fd);
    m_fd = -1;
}

bool AppendFile::isUnlinked() const {
    struct stat st {};
    return m_fd >= 0 && ::fstat(m_fd, &st) == 0 && st.st_nlink == 0;
}

QString FileErrorText(int error) {
    const QString system = QString::fromLocal8Bit(std::strerror(error));
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘已满（%1）").arg(system);
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("文件夹不存在（%1）").arg(system);
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("文件夹不可写（%1）").arg(system);
    default:
        return QStringLiteral("写入错误（%1）").arg(system);
    }
}

} // namespace tc
