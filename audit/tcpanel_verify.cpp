// tcpanel-verify FILE…: checks copied event files and the record files they seal, as the record
// window's 校验记录 does. Exit status 0 when every line and seal matches, 1 at the first
// mismatch (named on the first line of the output), 2 for a wrong command line.
#include "audit/chain_check.h"
#include "audit/check_texts.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace {

const char kHelpEnglish[] =
    "Usage: tcpanel-verify FILE...\n"
    "Check the hash chain of the panel's event files (events-YYYY-MM-DD.log) and the\n"
    "record files (record-*.csv) sealed in them. A folder stands for its event and\n"
    "record files. Messages are Chinese when LC_ALL, LC_MESSAGES or LANG starts with zh.\n"
    "\n"
    "  --help  show this help and exit\n"
    "\n"
    "Exit status: 0 sound, 1 the first mismatch is named, 2 wrong usage.\n";

const char kHelpChinese[] =
    "用法：tcpanel-verify 文件...\n"
    "校验面板事件文件（events-YYYY-MM-DD.log）的哈希链，以及其中封存的记录文件\n"
    "（record-*.csv）。给出文件夹即校验其中的事件文件和记录文件。\n"
    "\n"
    "  --help  显示此帮助并退出\n"
    "\n"
    "退出状态：0 校验通过，1 指出第一处不符，2 用法错误。\n";

// Writes UTF-8 whatever the locale's encoding is, and adds no line end: the texts passed in bring
// their own.
void Print(FILE *to, const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const tc::CheckLanguage language = tc::CheckLanguageFromEnvironment();
    const bool zh = language == tc::CheckLanguage::Chinese;
    QStringList files;
    bool options = true;
    // Arguments are taken from left to right and the first --help or unknown option ends the run,
    // even after file names: "a.log --help" checks nothing.
    for (const QString &arg : app.arguments().mid(1)) {
        if (options && arg == QLatin1String("--")) {
            // Later arguments are files even when they begin with "-", which is how a file named
            // "--help" can be checked; a second "--" is a file name too.
            options = false;
        } else if (options && arg == QLatin1String("--help")) {
            Print(stdout, QString::fromUtf8(zh ? kHelpChinese : kHelpEnglish));
            return 0;
        } else if (options && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            Print(stderr, (zh ? QStringLiteral("tcpanel-verify：未知选项 %1\n")
                              : QStringLiteral("tcpanel-verify: unknown option %1\n"))
                              .arg(arg));
            return 2;
        } else {
            files << arg;
        }
    }
    // Also reached when "--" was the only argument. The help goes to stderr here, as it answers a
    // wrong call, and to stdout when asked for.
    if (files.isEmpty()) {
        Print(stderr, QString::fromUtf8(zh ? kHelpChinese : kHelpEnglish));
        return 2;
    }
    const tc::CheckReport report = tc::CheckAuditFiles(files);
    // A mismatch is a result, not a usage error, so its report goes to stdout as well.
    Print(stdout, tc::CheckReportText(report, language) + QLatin1Char('\n'));
    return report.sound() ? 0 : 1;
}
