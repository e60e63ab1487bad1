#pragma once
#include "audit/chain_check.h"

#include <QString>

namespace tc {

enum class CheckLanguage { Chinese, English };

// The language of the command-line check: Chinese when the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty starts with "zh", English otherwise (the POSIX order).
CheckLanguage CheckLanguageFromEnvironment();

// The first line says the verdict, "校验通过" / "校验失败：<the first fault>" ("sound" /
// "MISMATCH: …"); the lines after it what was checked, the notes and the last hash.
QString CheckReportText(const CheckReport &report, CheckLanguage language);

// The first fault alone, one line.
QString CheckFindingText(const CheckFinding &finding, CheckLanguage language);

} // namespace tc
