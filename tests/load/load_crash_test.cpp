// kill -9 mid-load: the next start takes the load up again in the same file, every row written
// before the kill is there, and the gap is in the file and its figures.
#include "load/load_file.h"
#include "load/load_report.h"
#include "load/load_stats.h"
#include "tests/load/pdf_text.h"

#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// Runs the child for about ms, kills it with SIGKILL and returns the PVs it said it wrote.
QList<QByteArray> RunAndKill(const QString &folder, const QString &firstPv, int ms) {
    QProcess child;
    child.start(TC_LOAD_CRASH_CHILD, {folder, firstPv});
    if (!child.waitForStarted(10000) || !child.waitForReadyRead(10000))
        return {};
    QThread::msleep(static_cast<unsigned long>(ms));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    child.waitForFinished(10000);
    return child.readAllStandardOutput().split('\n');
}

TEST(LoadCrash, AKilledPanelsLoadGoesOnInTheSameFileWithTheGapNamed) {
    QTemporaryDir dir;
    const QList<QByteArray> first = RunAndKill(dir.path(), "0", 300);
    ASSERT_GT(first.size(), 10);
    QThread::msleep(400); // the gap
    const QList<QByteArray> second = RunAndKill(dir.path(), "500", 300);
    ASSERT_GT(second.size(), 10);

    const QString path = tc::LoadFilePath(dir.path() + "/loads", "1");
    const auto data = tc::ReadLoadFile(path);
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->end) << "still open: nobody ended it";
    // The second run's rows follow the first's in the same file, the gap between them.
    ASSERT_EQ(data->gaps.size(), 1u);
    const tc::LoadGap &gap = data->gaps[0];
    EXPECT_GE(gap.toMs - gap.fromMs, 400);
    ASSERT_GT(gap.rowsBefore, 0u);
    ASSERT_LT(gap.rowsBefore, data->rows.size());
    EXPECT_LT(data->rows[gap.rowsBefore - 1].pv, 500);
    EXPECT_GE(data->rows[gap.rowsBefore].pv, 500);
    // Every PV a run printed after its write returned is in the file; at most the last line of
    // each run is torn.
    QSet<QString> inFile;
    for (const tc::RecordRow &r : data->rows)
        inFile.insert(QString::number(r.pv, 'f', 1));
    for (const QList<QByteArray> *run : {&first, &second}) {
        for (const QByteArray &pv : *run) {
            if (!pv.trimmed().isEmpty()) {
                EXPECT_TRUE(inFile.contains(QString::fromLatin1(pv.trimmed()))) << pv.constData();
            }
        }
    }
    EXPECT_LE(data->badLines, 2);
    EXPECT_GE(tc::SummarizeLoad(*data).gapMs, 400);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("继续：面板于 ")) << "the resumption is an event of the load";

    // The report names the gap with its times.
    const tc::LoadReportOutcome report = tc::MakeLoadReportNow(path);
    ASSERT_EQ(report.error, "");
    const QString text = Squeezed(PdfText(report.pdfPath));
    const QString from = QDateTime::fromMSecsSinceEpoch(gap.fromMs).toString("yyyy-MM-ddHH:mm:ss");
    const QString to = QDateTime::fromMSecsSinceEpoch(gap.toMs).toString("yyyy-MM-ddHH:mm:ss");
    EXPECT_TRUE(text.contains(QStringLiteral("间断:%1至%2").arg(from, to))) << text.toStdString();
    EXPECT_TRUE(text.contains("进行中")) << "a load nobody ended";
}

} // namespace
