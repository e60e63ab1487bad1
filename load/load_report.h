#pragma once
#include "load/load_file.h"
#include "load/load_stats.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <functional>

namespace tc {

// The report of a load as a PDF on A4 (Qt's QPdfWriter, the text in Noto Sans CJK SC, which
// the PDF embeds): the header with the load's fields, times, duration and result; the gaps;
// the chart of PV, SV and output with the segment boundaries; the program as set and as run
// (per segment its start, duration, PV minimum, maximum and mean, largest deviation from SV,
// time outside the band; then the whole load); the alarms with their acknowledgements; every
// write and program command; the other events of the station; the data file's SHA-256 and row
// count; lines for the operator's and the inspector's signature. Empty on success, else why.
QString WriteLoadReportPdf(const LoadFileData &data, const LoadSummary &summary,
                           const QString &pdfPath);

// The report's files beside the load's file: load-2417-report.pdf, load-2417-summary.csv.
QString LoadReportPath(const QString &loadFilePath);
QString LoadSummaryPath(const QString &loadFilePath);

struct LoadReportOutcome {
    QString error; // empty: both files made
    QString pdfPath;
    QString csvPath;
    int64_t rows = 0;
    int64_t elapsedMs = 0;
};

// Reads the load's file, works out its figures and writes its PDF and CSV summary, on a thread
// of its own; done runs on context's thread once they are made (not at all when context is
// gone by then). A 24-hour load (57,600 rows) never holds the window.
void MakeLoadReport(const QString &loadFilePath, QObject *context,
                    std::function<void(const LoadReportOutcome &)> done);
// The same on the calling thread.
LoadReportOutcome MakeLoadReportNow(const QString &loadFilePath);

} // namespace tc

Q_DECLARE_METATYPE(tc::LoadReportOutcome)
