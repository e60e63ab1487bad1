/*
 * Turns the result of a chain check into text, in Chinese or English. One table holds a pair of
 * templates for each kind of fault; a finding's text comes from the matching row with its file and
 * line values filled in, and the report's text puts that behind the verdict, then adds counts,
 * notes and the last hash. The functions keep no state and check nothing, so what they say rests
 * wholly on the finding or report handed to them. The language is an argument, read from the
 * environment by a separate call.
 */
#include "audit/check_texts.h"

#include <cstdlib>

namespace tc {

namespace {

// Both templates of a row may place the numbers where their grammar needs them, but must give each
// number the same meaning, since CheckFindingText fills either one from the same list of values.
struct FaultText {
    CheckFault fault;
    const char *chinese;
    const char *english;
};
// %1 the file, %2 the line, %3 the other file, %4 its line.
const FaultText kFaultTexts[] = {
    {CheckFault::None,              "",                                                                                                     ""                      },
    {CheckFault::NoEventFiles,      "没有可校验的事件文件",                                                                       "no event file to check"},
    {CheckFault::Unreadable,        "无法读取 %1",                                                                                      "cannot read %1"        },
    {CheckFault::LineMismatch,      "%1 第 %2 行与链不符：这一行被更改过，或它前面的行被删除或插入",
     "%1 line %2 does not match the chain: this line was changed, or a line before it was "
     "removed or inserted"                                                                                                                                          },
    {CheckFault::UnchainedLine,     "%1 第 %2 行没有链哈希：这一行是后来插入的，或不完整",
     "%1 line %2 has no chain hash: it was inserted, or is incomplete"                                                                                              },
    {CheckFault::BadStart,          "%1 第 %2 行不是链的起点：此文件开头的行被删除，或链在文件中途重新开始",
     "%1 line %2 is not a start of the chain: lines at the start of the file were removed, or the "
     "chain restarts in the middle of the file"                                                                                                                     },
    {CheckFault::StartMismatch,     "%1 第 %2 行所接续的 %3 最后一行哈希不符：%3 末尾的行被删除或更改",
     "%1 line %2 continues %3, whose last hash differs: lines at the end of %3 were removed or "
     "changed"                                                                                                                                                      },
    {CheckFault::Restarted,         "%1 第 %2 行：此文件在面板写入期间被删除后重新开始，原有的行已不在",
     "%1 line %2: the file was deleted while the panel wrote to it and was started again; its "
     "earlier lines are gone"                                                                                                                                       },
    {CheckFault::PreviousMissing,   "%1 第 %2 行所接续的 %3 不在所给文件中：这一天的事件文件被删除",
     "%1 line %2 continues %3, which is missing among the files given: that day's event file was "
     "removed"                                                                                                                                                      },
    {CheckFault::SealedFileMissing, "记录文件 %1 不存在（封存于 %3 第 %4 行）",
     "record file %1 is missing (sealed in %3 line %4)"                                                                                                             },
    {CheckFault::SealedFileShort,   "记录文件 %1 比封存时短：封存的内容被删除（封存于 %3 第 %4 行）",
     "record file %1 is shorter than when sealed: sealed content was removed (sealed in %3 line "
     "%4)"                                                                                                                                                          },
    {CheckFault::SealMismatch,      "记录文件 %1 在封存后被更改（封存于 %3 第 %4 行）",
     "record file %1 was changed after it was sealed (sealed in %3 line %4)"                                                                                        },
};

// The template with %1…%9 replaced by the values, in one pass, so that a value that holds
// "%2" stays as it is, and a number that does not occur in the template is simply unused.
QString Fill(const QString &text, const QStringList &values) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The look ahead needs a character after the '%', so a '%' that ends the template is
        // copied as plain text, as is "%0". One digit is read: "%12" is value 1 followed by a "2".
        if (c == QLatin1Char('%') && i + 1 < text.size() && text[i + 1] >= QLatin1Char('1') &&
            text[i + 1] <= QLatin1Char('9')) {
            // '1' maps to index 0: with four values "%4" takes values[3], while "%5" gives n = 4,
            // fails the test and stays in the output as written.
            const qsizetype n = text[i + 1].unicode() - '1';
            if (n < values.size()) {
                out += values[n];
                // Moves to the digit, and the loop's own step moves past it; without this the
                // digit would be printed after the value.
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Both literals are decoded as UTF-8, which the Chinese texts need and which leaves ASCII as it
// is.
QString Pick(CheckLanguage language, const char *chinese, const char *english) {
    return QString::fromUtf8(language == CheckLanguage::Chinese ? chinese : english);
}

} // namespace

// Only the first variable with a value decides: LC_ALL=C with LANG=zh_CN.UTF-8 gives English,
// though LANG alone would give Chinese.
CheckLanguage CheckLanguageFromEnvironment() {
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(name);
        // An empty variable must not end the search, or LC_ALL="" would hide a Chinese LANG.
        if (value && *value)
            return QByteArray(value).startsWith("zh") ? CheckLanguage::Chinese
                                                      : CheckLanguage::English;
    }
    return CheckLanguage::English;
}

QString CheckFindingText(const CheckFinding &finding, CheckLanguage language) {
    for (const FaultText &t : kFaultTexts)
        if (t.fault == finding.fault)
            return Fill(Pick(language, t.chinese, t.english),
                        {finding.file, QString::number(finding.line), finding.otherFile,
                         QString::number(finding.otherLine)});
    // Reached for a fault that has no row: the text is empty, so a new CheckFault needs a row
    // before a report can name it.
    return {};
}

// Collects lines and joins them at the end, so a note that does not apply leaves no blank line.
// The notes do not touch the verdict: a report can be sound and still list torn pieces or unsealed
// record files.
QString CheckReportText(const CheckReport &r, CheckLanguage language) {
    const bool zh = language == CheckLanguage::Chinese;
    QStringList lines;
    if (r.sound())
        lines << Pick(language, "校验通过", "sound");
    else
        lines << Pick(language, "校验失败：", "MISMATCH: ") + CheckFindingText(r.first, language);
    // The counts are printed after a fault too. The arg calls must follow the numbers of both
    // templates, since each call replaces the lowest number left.
    lines << Pick(language, "已校验：%1 个事件文件，%2 行在链中；%3 个记录文件，%4 次封存",
                  "checked: event files %1, chained lines %2; record files %3, seals %4")
                 .arg(r.eventFiles)
                 .arg(r.chainedLines)
                 .arg(r.recordFilesChecked)
                 .arg(r.sealsChecked);
    if (r.unchainedLines > 0)
        lines << Pick(language, "%1 行写于链开始之前（未链接，不计为错误）",
                      "%1 lines written before the chain began (unchained, not a fault)")
                     .arg(r.unchainedLines);
    const QString separator = zh ? QStringLiteral("、") : QStringLiteral(", ");
    if (!r.newStarts.isEmpty())
        lines << Pick(language, "链在此处开始（之前没有链接的事件文件）：%1",
                      "the chain starts anew in (no earlier chained event file): %1")
                     .arg(r.newStarts.join(separator));
    if (!r.torn.isEmpty())
        lines << Pick(language, "被写断的行（断电或磁盘已满），已在链中注明：%1",
                      "pieces of lines cut off (a power loss or a full disk), noted in the chain: "
                      "%1")
                     .arg(r.torn.join(separator));
    if (!r.late.isEmpty())
        lines << Pick(language,
                      "下一天的文件开始后又写入前一天文件的行（时钟曾被调回），在此行之后：%1",
                      "lines written to a day's file after the next day's file began (the clock "
                      "was set back), after: %1")
                     .arg(r.late.join(separator));
    if (!r.notGiven.isEmpty())
        lines << Pick(language, "所接续的文件未提供，未核对相接：%1",
                      "continued files not given, their link not checked: %1")
                     .arg(r.notGiven.join(separator));
    if (!r.unsealed.isEmpty())
        lines << Pick(language, "尚未封存的记录文件（仍在写入或未正常关闭）：%1",
                      "record files not sealed yet (still being written, or not closed): %1")
                     .arg(r.unsealed.join(separator));
    // The check stops at its first fault, so after one this hash would belong to the line reached,
    // not to the end of the chain; it is therefore given for a sound report only.
    if (r.sound() && !r.lastHash.isEmpty())
        lines << Pick(language, "最后一行：%1 第 %2 行\nsha256=%3",
                      "last line: %1 line %2\nsha256=%3")
                     .arg(r.lastFile)
                     .arg(r.lastLine)
                     .arg(QString::fromLatin1(r.lastHash));
    return lines.join(QLatin1Char('\n'));
}

} // namespace tc
