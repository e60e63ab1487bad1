// The load window offscreen over a manager of its own: the start form and its confirmation,
// the end as 中断, the list's search, the report opened and made again, the rows exported.
#include "load/load_window.h"
#include "record/local_time_text.h"
#include "tests/load/load_fixture.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

// Puts a window over its own manager, with the confirmation dialog and the file opener replaced by
// functions that record their calls, so no test blocks on a dialog or starts a viewer. The
// members' order matters: window is declared last because it takes rig.manager, and so it is also
// destroyed first.
class LoadWindowTest : public ::testing::Test {
  protected:
    LoadWindowTest() {
        window.setConfirm([this](QWidget *, tc::LoadStep step, const QString &what) {
            // The prefix records which step asked, and the answer is read from confirm at each
            // call, so a test can change it between two clicks.
            asked << (step == tc::LoadStep::Start ? "start: " : "end: ") + what;
            return confirm;
        });
        window.setOpener([this](const QString &path) { opened << path; });
    }
    // findChild gives null when no child has both this name and this type, so a renamed widget
    // crashes the caller at the dereference.
    template <class T> T *child(const char *name) { return window.findChild<T *>(name); }

    // The station is not chosen here: the form keeps the one it shows, which is station 1 in these
    // tests. click() runs the handler before it returns, so the outcome can be checked on the next
    // line.
    void start(const QString &number, const QString &part) {
        child<QLineEdit>("LoadNumber")->setText(number);
        child<QLineEdit>("LoadPart")->setText(part);
        child<QPushButton>("LoadStart")->click();
    }
    // Gives number and result of each row in table order, such as "1/中断", so comparing the list
    // checks the sorting as well as the filter.
    QStringList listed() {
        QStringList out;
        auto *list = child<QTableWidget>("LoadList");
        for (int r = 0; r < list->rowCount(); ++r)
            out << list->item(r, 0)->text() + "/" + list->item(r, 5)->text();
        return out;
    }

    LoadRig rig;
    bool confirm = true;
    QStringList asked, opened;
    tc::LoadWindow window{rig.manager, [] {
                              return std::vector<tc::LoadStation>{
                                  {1, "炉 1"},
                                  {2, ""     }
                              };
                          }};
};

TEST_F(LoadWindowTest, StartsAndEndsThroughTheConfirmationAndSaysEveryRefusal) {
    EXPECT_EQ(child<QLineEdit>("LoadNumber")->text(), "1") << "the first number proposed";
    // Station 1, the first of the box, has no reading yet: refused on screen.
    start("1", "轴套");
    EXPECT_EQ(window.statusText(), "未开始：站 1 未在轮询：最近 10 秒没有读数");
    rig.row(1, 25, 30, 0);
    confirm = false;
    start("1", "轴套");
    EXPECT_EQ(window.statusText(), "未开始：操作员取消");
    EXPECT_FALSE(rig.manager.running(1));
    confirm = true;
    start("1", "轴套");
    ASSERT_TRUE(rig.manager.running(1));
    EXPECT_EQ(rig.manager.running(1)->header.fields.part, "轴套");
    EXPECT_EQ(child<QLineEdit>("LoadNumber")->text(), "2") << "the next number proposed";
    // Three starts were tried but two were asked about: the one without a reading is refused
    // before the confirmation, while the cancelled and the accepted one both reach it.
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked.back().contains("站 1（炉 1）开始炉次 1")) << asked.back().toStdString();
    EXPECT_EQ(child<QTableWidget>("LoadRunning")->rowCount(), 1);

    rig.row(1, 26, 30, 0);
    child<QPushButton>("LoadEndBroken")->click();
    EXPECT_FALSE(rig.manager.running(1));
    EXPECT_TRUE(asked.back().startsWith("end: 结束站 1 的炉次 1，结果为“中断”"));
    EXPECT_EQ(listed(), QStringList{"1/中断"});
    EXPECT_EQ(child<QTableWidget>("LoadRunning")->rowCount(), 0);
    EXPECT_FALSE(child<QPushButton>("LoadEndDone")->isEnabled()) << "nothing left to end";
}

TEST_F(LoadWindowTest, TheListIsSearchedAndItsLoadsReportedAndExported) {
    rig.row(1, 25, 30, 0);
    start("1", "轴套");
    // The reading of 25 above came before the start and is not part of the load. These five, with
    // 26 to 30 as their first value, are the rows the export must hold.
    for (int i = 0; i < 5; ++i)
        rig.row(1, 26 + i, 30, 1);
    rig.manager.end(1, tc::LoadResult::Completed, "手动");
    // Moving the clock puts the second load on another day for the date filter. It also makes the
    // last reading too old to start on, hence the new row that follows.
    rig.nowMs += 3LL * 24 * 3600 * 1000; // three days later
    rig.row(1, 25, 30, 0);
    start("2", "齿轮");
    EXPECT_EQ(listed(), (QStringList{"2/进行中", "1/完成"})) << "newest first";

    // The search covers the part as well as the number: 齿 is found in load 2's part 齿轮, while 1
    // finds the load of that number.
    child<QLineEdit>("LoadSearch")->setText("齿");
    EXPECT_EQ(listed(), QStringList{"2/进行中"});
    child<QLineEdit>("LoadSearch")->setText("1");
    EXPECT_EQ(listed(), QStringList{"1/完成"});
    child<QLineEdit>("LoadSearch")->clear();
    child<QDateEdit>("LoadDate")->setDate(tc::LocalDay(rig.nowMs - 3LL * 24 * 3600 * 1000));
    child<QCheckBox>("LoadByDate")->setChecked(true);
    EXPECT_EQ(listed(), QStringList{"1/完成"});
    child<QCheckBox>("LoadByDate")->setChecked(false);

    ASSERT_TRUE(window.selectLoad("1"));
    // The spy is connected before the report is asked for, so the signal cannot be missed.
    QSignalSpy ready(&window, &tc::LoadWindow::reportReady);
    window.openReport(false); // no report yet: made first, off the window thread
    ASSERT_TRUE(ready.wait(20000));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(QFile::exists(opened[0]));
    EXPECT_TRUE(opened[0].endsWith("load-1-report.pdf"));
    window.openReport(false); // made: opened at once
    // The count of signals stays at 1 while opened grows to 2: the second call opens the existing
    // file without making it again.
    EXPECT_EQ(ready.size(), 1);
    EXPECT_EQ(opened.size(), 2);

    const QString csv = rig.dir.path() + "/rows.csv";
    EXPECT_EQ(window.exportRows(csv), "");
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Without trimmed() the line break at the end of the file would give a seventh, empty element.
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 6) << "the column line and the load's 5 rows";
    EXPECT_TRUE(lines[0].startsWith("time,pv,sv,out"));
    EXPECT_TRUE(lines[1].contains(",26.0,30.0,")) << lines[1].constData();
    EXPECT_TRUE(lines[5].contains(",30.0,30.0,")) << lines[5].constData();

    // 导出's way: off the window thread, one export at a time, the same file.
    const QString again = rig.dir.path() + "/again.csv";
    QSignalSpy exported(&window, &tc::LoadWindow::rowsExported);
    window.startExport(again);
    // The finished export is announced through the event loop, which does not run until wait()
    // below. The first export therefore still counts as running when the second is asked for, and
    // that one must be refused without creating its file.
    EXPECT_TRUE(window.exporting());
    window.startExport(rig.dir.path() + "/third.csv");
    EXPECT_EQ(window.statusText(), QStringLiteral("正在导出，请等上一次导出结束"));
    ASSERT_TRUE(exported.wait(10000));
    // The signal's first argument is the error text, empty on success.
    EXPECT_EQ(exported.at(0).at(0).toString(), "");
    EXPECT_FALSE(window.exporting());
    EXPECT_TRUE(window.statusText().startsWith(QStringLiteral("已导出 5 行到 ")));
    QFile g(again);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.readAll().trimmed().split('\n'), lines);
    EXPECT_FALSE(QFile::exists(rig.dir.path() + "/third.csv"));
}

} // namespace
