#pragma once
#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <sys/types.h>

namespace tc {

// A file that only grows, written line by line so that a crash of the program (kill -9)
// loses no line whose append() returned and leaves no line torn:
//   1. a line goes to the kernel in one write() on an O_APPEND descriptor, no buffer of our
//      own in between, so it is in the file the moment append() returns;
//   2. a short write (a full disk takes 60 of 90 bytes) is continued with the rest; if that
//      fails too, the file may end mid-line, and the next line starts with "\n" so that it
//      never glues onto the torn piece (a reader then skips that piece as one bad line);
//   3. opening a file that ends without "\n" (torn by an earlier power loss) is treated the
//      same way;
//   4. fsync (for a power loss; a crash of the program alone loses nothing) runs when
//      sync() is called and at close.
// Errors are errno values: 0 is success.
class AppendFile {
  public:
    using WriteFunction = ssize_t (*)(int fd, const void *data, size_t size);

    AppendFile() = default;
    ~AppendFile() { close(); }
    AppendFile(const AppendFile &) = delete;
    AppendFile &operator=(const AppendFile &) = delete;

    // Opens path for appending, creating it with mode 0644 when missing.
    int open(const QString &path);
    bool isOpen() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    // True when the file has no byte yet (a new file wants its header line).
    bool isEmpty() const { return m_empty; }

    // line ends with "\n".
    int append(const QByteArray &line);
    // Starts an fsync of what was written so far on a thread of its own and returns at once:
    // a slow or stalled disk never holds the window. While one is still running, no second
    // one starts.
    int sync();
    // How many fsyncs sync() has started on this object.
    int syncsStarted() const { return m_syncsStarted; }
    // fsync, then close; a closed file stays closed.
    void close();

    // The file is gone from its folder (deleted, or the folder removed) while still open:
    // writes would go to a file nobody can reach.
    bool isUnlinked() const;

    // For tests: the call that puts bytes into the file (write(2) unless set).
    void setWriteFunction(WriteFunction write) { m_write = write; }

  private:
    int writeAll(const char *data, size_t size);

    int m_fd = -1;
    int m_syncsStarted = 0;
    std::shared_ptr<std::atomic<bool>> m_syncRunning = std::make_shared<std::atomic<bool>>(false);
    QString m_path;
    bool m_empty = true;
    bool m_mayEndMidLine = false;
    WriteFunction m_write = nullptr;
};

// A short text for the operator, in the panel's language, for an errno of open or write:
// ENOSPC -> "磁盘已满", ENOENT -> "文件夹不存在", EACCES -> "文件夹不可写".
QString FileErrorText(int error);

} // namespace tc
