// The plant's command path: a topic and a payload into the topic parser and the command
// reader, with the controller's decimal point; the write budget and the refusals' rate bound
// fed with the same bytes. Checks:
// - a set value is taken exactly when it is "-"? digits ("." 1..decimals digits)? within
//   -1999..9999 in whole register steps, and its register value is that number times
//   10^decimals, shown again as the same number;
// - a program word is taken exactly when it is "RUN" or "STOP";
// - a quote of the payload is at most 64 characters and a short note, and holds no control
//   character;
// - within any hour no more writes are let through than the budget, counted as a brute force
//   count does;
// - at most 5 refusals of a 10 s window get lines of their own.
#include "publish/command_reader.h"
#include "publish/publish_messages.h"
#include "publish/refusal_log.h"
#include "publish/write_budget.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// The documented form, written out on its own: the number in register steps, or none.
bool DocumentedSetValue(const QByteArray &p, int decimals, int64_t *steps) {
    const std::string s = p.toStdString();
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && s[i] == '-') {
        negative = true;
        ++i;
    }
    std::string whole, fraction;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        whole += s[i++];
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            fraction += s[i++];
        if (fraction.empty())
            return false;
    }
    if (i != s.size() || whole.empty() || int(fraction.size()) > decimals)
        return false;
    while (whole.size() > 1 && whole[0] == '0')
        whole.erase(0, 1);
    if (whole.size() > 6)
        return false; // out of range whatever it is
    int64_t v = std::stoll(whole);
    if (decimals == 1)
        v = v * 10 + (fraction.empty() ? 0 : fraction[0] - '0');
    *steps = negative ? -v : v;
    return *steps >= -1999 && *steps <= 9999;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3)
        return 0;
    const int decimals = data[0] & 1;
    const int budget = 1 + data[1] % 16;
    const size_t topicLength = std::min<size_t>(data[2], size - 3);
    const QByteArray topic(reinterpret_cast<const char *>(data + 3), qsizetype(topicLength));
    const QByteArray payload(reinterpret_cast<const char *>(data + 3 + topicLength),
                             qsizetype(size - 3 - topicLength));

    const std::optional<tc::CommandTopic> parsed =
        tc::ParseCommandTopic(QStringLiteral("tcpanel/f"), topic);
    const tc::CommandItem item = parsed          ? parsed->item
                                 : (data[0] & 2) ? tc::CommandItem::Program
                                                 : tc::CommandItem::SetValue;
    if (parsed) {
        Check(parsed->station >= 1 && parsed->station <= 247);
        Check(topic == "tcpanel/f/" + QByteArray::number(parsed->station) + "/command/" +
                           (parsed->item == tc::CommandItem::SetValue ? "sv" : "program"));
    }

    const tc::CommandReading r = tc::ReadCommandPayload(item, payload, decimals);
    if (item == tc::CommandItem::SetValue) {
        int64_t steps = 0;
        const bool documented = DocumentedSetValue(payload, decimals, &steps);
        Check(r.taken() == documented);
        if (r.taken()) {
            Check(int16_t(r.raw) == steps);
            const tc::CommandReading again = tc::ReadSetValue(r.shown.toLatin1(), decimals);
            Check(again.taken() && again.raw == r.raw);
        }
    } else {
        Check(r.taken() == (payload == "RUN" || payload == "STOP"));
        if (r.taken())
            Check(r.raw == (payload == "RUN" ? 1 : 8));
    }

    const QString quote = tc::QuoteOutside(payload);
    Check(quote.size() <= tc::kQuoteChars * 2 + 40);
    for (QChar c : quote)
        Check(c.unicode() >= 0x20 && !(c.unicode() >= 0x7F && c.unicode() <= 0x9F));

    // The payload's bytes as a run of commands, b / 2 minutes apart, of item b & 1: the budget
    // (in memory: no file) lets a write through while the hour's count is below it.
    tc::WriteBudget writes{QString()};
    tc::RefusalLog refusals(QStringLiteral("远程命令"));
    std::deque<int64_t> through[2];
    int64_t now = 1'766'044'800'000;
    int ownLines = 0;
    int64_t windowFrom = -1;
    for (qsizetype i = 0; i < payload.size() && i < 512; ++i) {
        const uint8_t b = uint8_t(payload[i]);
        now += int64_t(b / 2) * 60'000 / 4;
        const int k = b & 1;
        const QString key = k ? QStringLiteral("sv p") : QStringLiteral("program p");
        while (!through[k].empty() && now - through[k].front() >= tc::WriteBudget::kHourMs)
            through[k].pop_front();
        Check(writes.used(key, now) == int(through[k].size()));
        if (writes.used(key, now) < budget) {
            writes.note(key, now);
            through[k].push_back(now);
        } else {
            if (windowFrom < 0 || now - windowFrom >= tc::RefusalLog::kWindowMs) {
                windowFrom = now;
                ownLines = 0;
            }
            ownLines += refusals.admit(QStringLiteral("超出写入预算"), now);
            Check(ownLines <= tc::RefusalLog::kLinesPerWindow);
        }
        Check(int(through[k].size()) <= budget);
    }
    return 0;
}
