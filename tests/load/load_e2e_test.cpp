// A load end to end over the simulator: started from the load window, the controller's
// three-segment program run to its end, the load ended by itself, its report made; the report's
// numbers checked against figures this test works out from the load's file on its own.
#include "app/panel_services.h"
#include "app/users_view.h"
#include "load/load_manager.h"
#include "load/load_report.h"
#include "load/load_window.h"
#include "overview/overview_window.h"
#include "overview/station_poller.h"
#include "record/event_log.h"
#include "record/recorder.h"
#include "sim/registers.h"
#include "support/panel_rig.h"
#include "tests/load/pdf_text.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

namespace reg = sim::reg;

// The load's file read by this test's own code: the CSV rows (lines that do not start with
// "#" after the column line) and the event lines ("#event<TAB>time<TAB>kind<TAB>station<TAB>
// text").
struct FileRow {
    int64_t ms;
    double pv, sv;
    int group, segment;
};
struct FileEvent {
    QString kind, text;
};
struct LoadFileByHand {
    std::vector<FileRow> rows;
    std::vector<FileEvent> events;
    QByteArray bytes;
};

LoadFileByHand ReadByHand(const QString &path) {
    LoadFileByHand out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    out.bytes = f.readAll();
    for (const QByteArray &line : out.bytes.split('\n')) {
        if (line.startsWith("#event\t")) {
            const QList<QByteArray> p = line.split('\t');
            // The text begins with who made the event, in 【】.
            QString text = QString::fromUtf8(p.value(4));
            static const QRegularExpression who(QStringLiteral("^【[^】]*】"));
            text.remove(who);
            out.events.push_back({QString::fromUtf8(p.value(2)), text});
            continue;
        }
        if (line.isEmpty() || line.startsWith('#') || line.startsWith("time,"))
            continue;
        const QList<QByteArray> c = line.split(',');
        if (c.size() != 14)
            continue;
        const QDateTime t = QDateTime::fromString(QString::fromLatin1(c[0]), Qt::ISODateWithMs);
        out.rows.push_back({t.toMSecsSinceEpoch(), c[1].toDouble(), c[2].toDouble(), c[11].toInt(),
                            c[12].toInt()});
    }
    return out;
}

struct Figures {
    int segment;
    int64_t durationMs;
    double min, max, mean, deviation;
    int64_t outsideMs;
};

// Runs of the same group and segment (segment not 0); a run lasts until the next row; each row
// outside ±band counts until the next row.
std::vector<Figures> ByHand(const std::vector<FileRow> &rows, double band) {
    std::vector<Figures> out;
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j < rows.size() && rows[j].segment == rows[i].segment &&
               rows[j].group == rows[i].group)
            ++j;
        if (rows[i].segment != 0) {
            Figures f{rows[i].segment, 0, 1e9, -1e9, 0, 0, 0};
            double sum = 0;
            for (size_t k = i; k < j; ++k) {
                f.min = std::min(f.min, rows[k].pv);
                f.max = std::max(f.max, rows[k].pv);
                sum += rows[k].pv;
                const double d = rows[k].pv - rows[k].sv;
                if (std::fabs(d) > std::fabs(f.deviation))
                    f.deviation = d;
                if (std::fabs(d) > band && k + 1 < rows.size())
                    f.outsideMs += rows[k + 1].ms - rows[k].ms;
            }
            f.mean = sum / double(j - i);
            f.durationMs = (j < rows.size() ? rows[j].ms : rows[j - 1].ms) - rows[i].ms;
            out.push_back(f);
        }
        i = j;
    }
    return out;
}

// "0:00:04" -> 4000
int64_t Hms(const QString &text) {
    const QStringList p = text.split(':');
    return p.size() == 3
               ? (p[0].toLongLong() * 3600 + p[1].toLongLong() * 60 + p[2].toLongLong()) * 1000
               : -1;
}

class LoadEndToEnd : public ::testing::Test {
  protected:
    static sim::ServerOptions Options() {
        sim::ServerOptions o;
        o.tickMs = 50;
        o.timeScale = 15; // 1.00 min of program time: 4 s
        return o;
    }

    void SetUp() override {
        rig.sim().withModel([](sim::ControllerModel &m) {
            m.setProgramEnd(3);
            m.setNoise(0.6);
            m.set(reg::kDecimalPoint, 1);
            const int s[3] = {500, 500, 350}, o[3] = {1000, 1000, 300};
            for (int n = 1; n <= 3; ++n) {
                m.set(reg::SegmentS(n), uint16_t(s[n - 1]));
                m.set(reg::SegmentT(n), 100);
                m.set(reg::SegmentO(n), uint16_t(o[n - 1]));
            }
            m.set(reg::kAL1, 450);
            m.set(reg::kALD1, 1); // AL1 lit while PV > 45.0: once the program heats
            m.set(reg::kALD1 + 2, 0);
            m.set(reg::kALD1 + 4, 0);
        });
        rig.openPort();
        rig.setCommunication(true);
        ASSERT_TRUE(rig.pollFullCycle());
        ASSERT_TRUE(rig.pollFullCycle());
        manager = rig.form().findChild<tc::LoadManager *>("LoadManager");
        ASSERT_TRUE(manager);
    }

    // Ticks the poll until pred() holds or about ms pass.
    bool tickUntil(const std::function<bool()> &pred, int ms) {
        QElapsedTimer t;
        t.start();
        while (!pred()) {
            if (t.elapsed() > ms)
                return false;
            rig.tick(300);
        }
        return true;
    }

    // A write of the first menu's AL1 from the panel's SET button (SET, then ENTER with the
    // value the Editor starts from), and its read-back.
    void writeAl1() {
        TForm1 &f = rig.form();
        const int index = f.ComboBox2->findText("AL1", Qt::MatchExactly);
        ASSERT_GE(index, 0);
        f.ComboBox2->setCurrentIndex(index);
        emit f.ComboBox2->textActivated("AL1");
        rig.refreshMenus();
        f.BitBtn1->click();
        f.BitBtn1->click();
        ASSERT_TRUE(tickUntil([&] { return f.Core->state().WritePending == 0; }, 5000));
    }

    PanelRig rig{Options()};
    tc::LoadManager *manager = nullptr;
};

TEST_F(LoadEndToEnd, AProgramRunToItsEndEndsTheLoadAndItsReportHoldsTheFilesFigures) {
    TForm1 &f = rig.form();
    auto *action = f.findChild<QAction *>("LoadAction");
    ASSERT_TRUE(action);
    action->trigger();
    auto *window = f.findChild<tc::LoadWindow *>("LoadWindow");
    ASSERT_TRUE(window);
    QStringList confirmed;
    window->setConfirm([&](QWidget *, tc::LoadStep, const QString &what) {
        confirmed << what;
        return true;
    });
    window->setOpener([](const QString &) {});
    window->findChild<QLineEdit *>("LoadNumber")->setText("L-1");
    window->findChild<QLineEdit *>("LoadPart")->setText("轴套");
    window->findChild<QLineEdit *>("LoadOperator")->setText("王工");
    window->findChild<QCheckBox *>("LoadUseBand")->setChecked(true);
    window->findChild<QDoubleSpinBox *>("LoadBand")->setValue(3.0);
    window->findChild<QCheckBox *>("LoadEndWithProgram")->setChecked(true);
    window->findChild<QPushButton *>("LoadStart")->click();
    ASSERT_EQ(confirmed.size(), 1);
    // The program is read through the line before the file is made.
    ASSERT_TRUE(tickUntil([&] { return manager->running(1) != nullptr; }, 5000))
        << window->statusText().toStdString();
    const QString path = manager->running(1)->path;
    // A second load on the same station is refused, with its reason on screen.
    window->findChild<QLineEdit *>("LoadNumber")->setText("L-2");
    window->findChild<QPushButton *>("LoadStart")->click();
    EXPECT_EQ(window->statusText(), "未开始：站 1 已有进行中的炉次 L-1");

    writeAl1();
    f.Button1->click(); // RUN
    ASSERT_TRUE(tickUntil([&] { return manager->running(1) == nullptr; }, 60000))
        << "the load did not end with its program";

    ASSERT_TRUE(window->selectLoad("L-1"));
    QSignalSpy ready(window, &tc::LoadWindow::reportReady);
    window->openReport(true);
    ASSERT_TRUE(ready.wait(30000));
    const auto outcome = ready.takeFirst().at(0).value<tc::LoadReportOutcome>();
    ASSERT_EQ(outcome.error, "");

    const LoadFileByHand file = ReadByHand(path);
    const std::vector<Figures> expected = ByHand(file.rows, 3.0);
    ASSERT_EQ(expected.size(), 3u) << "segments 1, 2, 3 as run";
    const QString text = PdfText(outcome.pdfPath);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains("炉次报告")) << text.toStdString();
    EXPECT_TRUE(text.contains("完成(程序结束)")) << "NFKC makes the full-width brackets plain";

    // The as-run table: one line per segment, "段 轮次 开始(日期 时间) 时长 行数 最小 最大 平均
    // 偏差 超差时间".
    const QString runs = text.mid(text.indexOf("程序(实际运行)"));
    int checked = 0;
    for (const QString &line : runs.split('\n')) {
        const QStringList c = line.simplified().split(' ');
        if (c.size() != 11 || !QRegularExpression("^[1-8]$").match(c[0]).hasMatch())
            continue;
        const Figures &e = expected.at(size_t(checked));
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(c[0].toInt(), e.segment);
        EXPECT_EQ(Hms(c[4]), e.durationMs / 1000 * 1000);
        EXPECT_NEAR(c[6].toDouble(), e.min, 0.05);
        EXPECT_NEAR(c[7].toDouble(), e.max, 0.05);
        EXPECT_NEAR(c[8].toDouble(), e.mean, 0.0051); // shown with two decimals
        EXPECT_NEAR(c[9].toDouble(), e.deviation, 0.05);
        EXPECT_EQ(Hms(c[10]), e.outsideMs / 1000 * 1000);
        ++checked;
        if (checked == 3)
            break;
    }
    EXPECT_EQ(checked, 3) << runs.toStdString();
    // Segments of 4 s each as the controller ran them, give or take a poll round or two.
    for (const Figures &e : expected)
        EXPECT_NEAR(double(e.durationMs), 4000.0, 2000.0) << e.segment;

    // The write as one row of the write table: time, who, item, before, after, read back,
    // result; the values those of the file's own lines.
    QStringList writeRow;
    for (const QString &line : text.mid(text.indexOf("\n写入")).split('\n')) {
        const QStringList c = line.simplified().split(' ');
        if (c.size() == 8 && c[3] == "AL1") {
            writeRow = c;
            break;
        }
    }
    ASSERT_EQ(writeRow.size(), 8) << text.toStdString();
    EXPECT_EQ(writeRow[2], "面板");
    EXPECT_EQ(writeRow[7], "已确认");
    for (const FileEvent &e : file.events) {
        static const QRegularExpression sent(
            "^写入 AL1（寄存器 4，站 1）：原值 (\\S+)，发送 \\d+（(\\S+)）$");
        static const QRegularExpression readBack("^写入 AL1 已确认并回读为 (\\S+)$");
        if (const auto m = sent.match(e.text); m.hasMatch()) {
            EXPECT_EQ(writeRow[4], m.captured(1)) << "before";
            EXPECT_EQ(writeRow[5], m.captured(2)) << "after";
        }
        if (const auto m = readBack.match(e.text); m.hasMatch()) {
            EXPECT_EQ(writeRow[6], m.captured(1)) << "read back";
        }
    }

    // Every alarm and program command the file holds is in the report as it stands.
    int alarms = 0, writes = 0, commands = 0;
    const QString squeezed = Squeezed(text);
    for (const FileEvent &e : file.events) {
        writes += e.kind == "写入";
        if (e.kind != "报警" && e.kind != "程序")
            continue;
        alarms += e.kind == "报警";
        commands += e.kind == "程序";
        EXPECT_TRUE(squeezed.contains(Squeezed(e.text.normalized(QString::NormalizationForm_KC))))
            << e.text.toStdString();
    }
    EXPECT_GE(alarms, 1) << "AL1 lit as PV passed 45.0";
    EXPECT_GE(writes, 2) << "the write of AL1 and its read-back";
    EXPECT_GE(commands, 1) << "RUN";
    EXPECT_TRUE(squeezed.contains("AL1亮")) << text.toStdString();
    EXPECT_EQ(writeRow[6], "45.0");
    EXPECT_TRUE(squeezed.contains(QString::fromLatin1(
        QCryptographicHash::hash(file.bytes, QCryptographicHash::Sha256).toHex())))
        << text.toStdString();
    EXPECT_TRUE(squeezed.contains(QStringLiteral("数据行数:%1").arg(file.rows.size())));
    EXPECT_TRUE(squeezed.contains("操作员:__")) << "the signature lines";
    EXPECT_TRUE(squeezed.contains("检验员:__"));

    // The CSV summary carries the same figures.
    QFile csv(outcome.csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray summary = csv.readAll();
    EXPECT_TRUE(summary.contains(QStringLiteral("数据行数,%1").arg(file.rows.size()).toUtf8()));
}

// The overview row's 开始炉次 opens the load window with that row's station chosen.
TEST_F(LoadEndToEnd, TheOverviewsRowStartsALoadOnItsStation) {
    TForm1 &f = rig.form();
    auto *poller = f.findChild<tc::StationPoller *>("StationPoller");
    ASSERT_TRUE(poller);
    poller->setStations({
        {1, "炉 1"},
        {7, "炉 7"}
    });
    f.findChild<QAction *>("OverviewAction")->trigger();
    auto *overview = f.findChild<tc::OverviewWindow *>("OverviewWindow");
    ASSERT_TRUE(overview);
    auto *table = overview->findChild<QTableWidget *>("OverviewTable");
    ASSERT_EQ(table->rowCount(), 2);
    table->setCurrentCell(1, 0);
    overview->findChild<QAction *>("OverviewStartLoad")->trigger();
    auto *window = f.findChild<tc::LoadWindow *>("LoadWindow");
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    auto *station = window->findChild<QComboBox *>("LoadStation");
    EXPECT_EQ(station->currentData().toInt(), 7);
    EXPECT_EQ(station->currentText(), "站 7（炉 7）");
    // Station 7 does not answer: the start is refused, with the reason, and nothing starts.
    window->setConfirm([](QWidget *, tc::LoadStep, const QString &) { return true; });
    window->findChild<QPushButton *>("LoadStart")->click();
    EXPECT_EQ(window->statusText(), "未开始：站 7 未在轮询：最近 10 秒没有读数");
    EXPECT_TRUE(manager->runningStations().empty());
}

// The rig's equivalent of the panel's death mid-load: the window goes without the load ending
// (as a killed process leaves its open files), a second panel starts over the same record
// folder, takes the load up again in the same file, and the report names the gap.
TEST(LoadAcrossPanels, ALoadLeftOpenByOnePanelGoesOnInTheNextWithItsGapInTheReport) {
    auto poll = [](PanelRig &rig, int cycles) {
        for (int i = 0; i < cycles; ++i)
            ASSERT_TRUE(rig.pollFullCycle());
    };
    PanelRig first;
    first.sim().setRegister(reg::kDecimalPoint, 1);
    first.openPort();
    first.setCommunication(true);
    poll(first, 2);
    const QString folder = first.form().Services->recorder()->folder();
    auto *manager = first.form().findChild<tc::LoadManager *>("LoadManager");
    ASSERT_TRUE(manager);
    QCoreApplication::processEvents(); // the manager takes the rig's folder
    tc::LoadFields fields;
    fields.number = "77";
    ASSERT_EQ(manager->start(1, fields), "");
    // Its program is read in the line's turn, between the poll's reads.
    for (int i = 0; i < 12 && !manager->running(1); ++i)
        first.tick();
    ASSERT_TRUE(manager->running(1));
    poll(first, 3);
    const QString path = manager->running(1)->path;
    const int64_t rowsBefore = manager->running(1)->rows;
    ASSERT_GE(rowsBefore, 2);
    first.dropWindow();
    QTest::qWait(1200); // the gap

    PanelRig second;
    // The second panel's record folder is the first one's before its first event turn.
    second.form().Services->recorder()->setFolder(folder);
    QCoreApplication::processEvents();
    auto *again = second.form().findChild<tc::LoadManager *>("LoadManager");
    const tc::LoadManager::Running *running = again->running(1);
    ASSERT_TRUE(running) << "the open load was taken up again";
    EXPECT_EQ(running->path, path);
    EXPECT_TRUE(running->resumed);
    EXPECT_GE(running->gapMs, 1200);
    second.sim().setRegister(reg::kDecimalPoint, 1);
    second.openPort();
    second.setCommunication(true);
    poll(second, 3);
    EXPECT_GT(again->running(1)->rows, rowsBefore) << "rows go on in the same file";
    ASSERT_EQ(again->end(1, tc::LoadResult::Interrupted, "操作员中断"), "");

    const tc::LoadReportOutcome report = tc::MakeLoadReportNow(path);
    ASSERT_EQ(report.error, "");
    const QString text = Squeezed(PdfText(report.pdfPath));
    EXPECT_TRUE(text.contains("间断:")) << text.toStdString();
    EXPECT_FALSE(text.contains("间断:无"));
    EXPECT_TRUE(text.contains("中断(操作员中断)"));
    const LoadFileByHand file = ReadByHand(path);
    EXPECT_EQ(qsizetype(file.bytes.count("#resume\t")), 1);
    EXPECT_EQ(qsizetype(file.bytes.count("#load\t")), 1) << "one file, one header";
}

// With users on, a load's start and end are signed: a wrong password starts nothing (no file, a
// refusal line), the right one starts it with the signature in its event line (and in the
// load's file); the end is signed the same way.
TEST(LoadSignatures, WithUsersOnAWrongPasswordStartsNothingAndTheRightOneSignsTheEventLine) {
    PanelRig rig;
    TForm1 &f = rig.form();
    QTemporaryDir dir;
    UsersView *users = FindUsersView(f);
    ASSERT_TRUE(users);
    users->useFile(dir.filePath("users.json"), tc::HashLimits::Minimum());
    QString error;
    ASSERT_TRUE(users->session().turnOn("王工", "right-pass", users->nowMs(), &error))
        << error.toStdString();
    users->apply();
    QString password = "wrong-pass";
    QStringList asked;
    users->setAskSignature([&](const QString &what) {
        asked << what;
        return std::optional<tc::SignatureInput>(
            tc::SignatureInput{password, tc::SignatureMeaning::Execute});
    });
    std::vector<tc::LoggedEvent> lines;
    QObject::connect(f.Services->eventLog(), &tc::EventLog::eventLogged,
                     [&](const tc::LoggedEvent &e) { lines.push_back(e); });
    rig.openPort();
    rig.setCommunication(true);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(rig.pollFullCycle());
    QCoreApplication::processEvents(); // the manager takes the rig's folder
    auto *manager = f.findChild<tc::LoadManager *>("LoadManager");
    ASSERT_TRUE(manager);
    f.findChild<QAction *>("LoadAction")->trigger();
    auto *window = f.findChild<tc::LoadWindow *>("LoadWindow");
    ASSERT_TRUE(window);
    window->findChild<QLineEdit *>("LoadNumber")->setText("S-1");

    lines.clear();
    window->findChild<QPushButton *>("LoadStart")->click();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith("炉次：在站 1") && asked[0].endsWith("开始炉次 S-1"))
        << asked[0].toStdString();
    EXPECT_EQ(window->statusText(), "未开始：签名被拒绝：密码错误");
    EXPECT_FALSE(manager->starting(1));
    EXPECT_FALSE(manager->running(1));
    EXPECT_FALSE(QFile::exists(tc::LoadFilePath(manager->folder(), "S-1"))) << "no file";
    int refusals = 0;
    for (const tc::LoggedEvent &e : lines) {
        EXPECT_NE(e.kind, tc::EventKind::Load) << e.text.toStdString();
        if (e.kind == tc::EventKind::Refused) {
            ++refusals;
            EXPECT_TRUE(e.text.contains("开始炉次 S-1 未执行：签名被拒绝")) << e.text.toStdString();
        }
    }
    EXPECT_EQ(refusals, 1);

    password = "right-pass";
    lines.clear();
    window->findChild<QPushButton *>("LoadStart")->click();
    for (int i = 0; i < 12 && !manager->running(1); ++i)
        rig.tick();
    ASSERT_TRUE(manager->running(1)) << window->statusText().toStdString();
    const QString path = manager->running(1)->path;
    const auto started = std::find_if(lines.begin(), lines.end(), [](const tc::LoggedEvent &e) {
        return e.kind == tc::EventKind::Load;
    });
    ASSERT_NE(started, lines.end());
    static const QRegularExpression signedStart(
        QStringLiteral("^开始炉次 S-1：.*；签名：王工，\\d{4}-\\d\\d-\\d\\dT[^，]+，执行$"));
    EXPECT_TRUE(signedStart.match(started->text).hasMatch()) << started->text.toStdString();
    EXPECT_EQ(started->who, "王工");

    password = "right-pass";
    window->endSelected(tc::LoadResult::Completed);
    ASSERT_FALSE(manager->running(1)) << window->statusText().toStdString();
    const LoadFileByHand file = ReadByHand(path);
    ASSERT_GE(file.events.size(), 2u);
    EXPECT_TRUE(file.events.front().text.contains("；签名：王工，")) << "the file's start event";
    bool endSigned = false;
    for (const FileEvent &e : file.events)
        endSigned =
            endSigned || (e.text.startsWith("结束炉次 S-1") && e.text.contains("；签名：王工，"));
    EXPECT_TRUE(endSigned);
    // The report lists both beside its signature lines.
    const tc::LoadReportOutcome report = tc::MakeLoadReportNow(path);
    ASSERT_EQ(report.error, "");
    const QString text = Squeezed(PdfText(report.pdfPath));
    EXPECT_EQ(text.count("电子签名"), 2) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("电子签名.开始..王工"))));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("电子签名.结束..王工"))));
}

} // namespace
