#pragma once
#include "record/event_log.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace tc {

// The newest lines of an event file a window takes at once, and the most bytes it reads for
// them: a day's file of 200 MB costs a window what one of 1 MiB does.
inline constexpr int kEventPageLines = 2000;
inline constexpr int64_t kEventPageBytes = 1 << 20;

// One page of an event file: its events, oldest first, and the offset of the first line read
// (0: the page reaches back to the file's start; there is nothing earlier to page back to).
struct EventPage {
    std::vector<LoggedEvent> events;
    int64_t fromOffset = 0;
};

// The events of the lines that end before offset before (-1: the file's end), the newest
// maxLines of them within the last maxBytes before it. A line cut by maxBytes is left for the
// page before. Reads only those bytes, backwards from before, so it may run off the window
// thread while the file grows.
//
// Worked example (lines of 100 bytes, maxLines 2000): a file of 200 MB gives the lines from
// offset 199,800,000 to its end; paging back with before = 199,800,000 gives the 2,000 before.
EventPage ReadEventPage(const QString &path, int64_t before = -1, int maxLines = kEventPageLines,
                        int64_t maxBytes = kEventPageBytes);

} // namespace tc
