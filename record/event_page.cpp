#include "record/event_page.h"

#include <QFile>
#include <algorithm>

namespace tc {

EventPage ReadEventPage(const QString &path, int64_t before, int maxLines, int64_t maxBytes) {
    EventPage page;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return page;
    const int64_t size = file.size();
    const int64_t end = before < 0 ? size : std::min(before, size);
    const int64_t start = std::max<int64_t>(0, end - maxBytes);
    if (!file.seek(start))
        return page;
    const QByteArray bytes = file.read(end - start);
    // Whole lines only: the end is a line's end unless the file is being written (a line
    // without its "\n" yet waits for the next read), the start one's start unless cut.
    qsizetype last = bytes.lastIndexOf('\n');
    if (last < 0)
        return EventPage{{}, end};
    qsizetype first = 0;
    if (start > 0) {
        first = bytes.indexOf('\n') + 1;
        if (first > last)
            return EventPage{{}, end};
    }
    // Back from the end, up to maxLines line ends.
    std::vector<std::pair<qsizetype, qsizetype>> lines; // start, length; newest first
    qsizetype lineEnd = last;
    while (lineEnd >= first && static_cast<int>(lines.size()) < maxLines) {
        const qsizetype previous = lineEnd > first ? bytes.lastIndexOf('\n', lineEnd - 1) : -1;
        const qsizetype lineStart = std::max<qsizetype>(first, previous + 1);
        lines.emplace_back(lineStart, lineEnd - lineStart);
        if (lineStart == first)
            break;
        lineEnd = lineStart - 1;
    }
    page.fromOffset = lines.empty() ? end : start + lines.back().first;
    page.events.reserve(lines.size());
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (const auto event = ParseEventLine(bytes.mid(it->first, it->second)))
            page.events.push_back(*event);
    return page;
}

} // namespace tc
