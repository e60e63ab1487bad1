// The parameter window on the whole panel against the simulator: the tools menu's action
// opens it, its buttons run backup, compare and restore as requests between the poll reads.
#include "app/params_view.h"
#include "params/params_window.h"
#include "params/restore_preview_box.h"
#include "record/event_log.h"
#include "support/panel_rig.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

// Shared ground for the window tests. A test calls connectLine for a polling panel and open for
// the window, then drives the window by clicking its buttons through run. Everything the window
// does with the controller advances while the rig is ticked, so each helper that starts a job also
// has to keep the panel polling.
class ParamsWindowTest : public ::testing::Test {
  protected:
    ParamsWindowTest() {
        // The profile's path lives in settings that outlast a test. One left behind by an earlier
        // test could change the registers the window uses, so it is removed before the window is
        // opened.
        QSettings(QStringLiteral("tcpanel"), QStringLiteral("tcpanel"))
            .remove(QLatin1String(tc::kProfileSettingsKey));
    }

    // Sets the window member that run, status and the preview helpers use, so it has to be called
    // before any of them.
    tc::ParamsWindow &open() {
        auto *action = rig.form().findChild<QAction *>(QStringLiteral("ParamsAction"));
        EXPECT_NE(action, nullptr);
        action->trigger();
        window = rig.form().findChild<tc::ParamsWindow *>();
        EXPECT_NE(window, nullptr);
        return *window;
    }
    // ASSERT_TRUE in a helper leaves only the helper. The failure is recorded, but the test that
    // called it goes on.
    void connectLine() {
        rig.openPort();
        rig.setCommunication(true);
        ASSERT_TRUE(rig.pollFullCycle());
    }
    // Clicks a button of the window, then keeps the panel polling until the job ends or a
    // restore's preview waits for the operator.
    void run(const char *button) {
        QPushButton *b = window->findChild<QPushButton *>(QString::fromLatin1(button));
        EXPECT_NE(b, nullptr);
        b->click();
        keepPolling();
        // The polling loop also ends when its rounds run out, and this check tells that from a
        // finished job. It holds as well when the restore stops at the question about a running
        // program, so running is expected to be false while that question is open.
        EXPECT_TRUE(!window->running() || previewShown());
    }
    // Ticks at most 60 times. It returns at once while a preview is visible, since a restore then
    // waits for the operator and further ticks would not end it.
    void keepPolling() {
        for (int i = 0; i < 60 && window->running() && !previewShown(); ++i)
            rig.tick(200);
    }
    bool previewShown() const { return window->preview()->isVisible(); }
    // Leaves the ticking to the caller, for a test that has to look at the window in the middle of
    // a restore.
    void confirmPreviewWithoutWaiting() {
        ASSERT_TRUE(previewShown());
        window->findChild<QPushButton *>(QStringLiteral("PreviewConfirm"))->click();
    }
    // 写入所选 in the preview, then polling until the restore ends.
    void confirmPreview() {
        ASSERT_TRUE(previewShown());
        window->findChild<QPushButton *>(QStringLiteral("PreviewConfirm"))->click();
        // The click must have hidden the preview by now: keepPolling does nothing while it is
        // visible, and the restore would get no ticks.
        EXPECT_FALSE(previewShown());
        keepPolling();
        EXPECT_FALSE(window->running());
    }
    QString status() const {
        return window->findChild<QLabel *>(QStringLiteral("ParamsStatus"))->text();
    }
    // Looks the name up in a fresh built-in layout and not in the profile the window has chosen.
    // The pointer from find is used unchecked, so the name has to be one of the layout's items.
    int readRegister(const char *name) const {
        return tc::RegisterLayout().find(QString::fromLatin1(name))->readRegister;
    }
    uint16_t simRegister(int address) {
        return rig.sim().withModel([&](sim::ControllerModel &m) { return m.value(address); });
    }
    // Picks out the frames with function 06 in byte 1, the Modbus write of a single register. The
    // log goes back to its last clearing, so a test that counts writes clears it just before the
    // step it is about.
    std::vector<std::vector<uint8_t>> writes() {
        std::vector<std::vector<uint8_t>> w;
        for (const auto &f : rig.framesReceived())
            if (f.size() > 1 && f[1] == 0x06)
                w.push_back(f);
        return w;
    }

    PanelRig rig;
    tc::ParamsWindow *window = nullptr;
};

TEST_F(ParamsWindowTest, BacksUpThenComparesWhileThePanelPolls) {
    connectLine();
    open();
    run("BackupButton");
    const QString path = window->file();
    ASSERT_TRUE(QFileInfo::exists(path)) << status().toStdString();
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("params-st1-")));
    auto *progress = window->findChild<QProgressBar *>(QStringLiteral("ParamsProgress"));
    // Value and maximum are both checked, as a bar that stopped early or whose range was never set
    // would pass one of them alone.
    EXPECT_EQ(progress->value(), 51);
    EXPECT_EQ(progress->maximum(), 51);

    tc::ParameterSet file;
    QString error;
    ASSERT_TRUE(tc::LoadParameterSet(path, file, &error)) << error.toStdString();
    EXPECT_EQ(file.port, rig.portPath());
    EXPECT_EQ(file.lineSettings, QStringLiteral("9600 8_N_2"));
    // The word in the file is held against the simulator's own register, not against what the
    // window shows.
    EXPECT_EQ(file.find("AL1")->raw, simRegister(readRegister("AL1")));

    // Two items change on the controller; the compare reads it fresh and lists them first.
    rig.sim().withModel([&](sim::ControllerModel &m) {
        // The new words are made from the current ones, so they differ from the backup whatever
        // the simulator started with.
        m.set(readRegister("AL1"), static_cast<uint16_t>(m.value(readRegister("AL1")) + 5));
        m.set(readRegister("P1"), static_cast<uint16_t>(m.value(readRegister("P1")) + 3));
    });
    run("CompareButton");
    const std::vector<tc::CompareRow> &rows = window->rows();
    ASSERT_GE(rows.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(rows[i].state, tc::CompareState::Differs) << rows[i].name.toStdString();
    EXPECT_EQ(rows[2].state, tc::CompareState::Same);
    // Both orders are accepted: the test asks for the two differing rows to come first, not for an
    // order between them.
    EXPECT_TRUE((rows[0].name == "AL1" && rows[1].name == "P1") ||
                (rows[0].name == "P1" && rows[1].name == "AL1"));

    auto *table = window->findChild<QTableWidget *>(QStringLiteral("CompareTable"));
    // The check box hides rows without removing them, so the visible ones are counted through
    // isRowHidden and rowCount stays the full number.
    window->findChild<QCheckBox *>(QStringLiteral("OnlyDiffering"))->setChecked(true);
    int shown = 0;
    for (int r = 0; r < table->rowCount(); ++r)
        shown += table->isRowHidden(r) ? 0 : 1;
    EXPECT_EQ(shown, 2);

    const QString csv = QFileInfo(path).dir().filePath(QStringLiteral("compare.csv"));
    ASSERT_TRUE(window->saveCompareCsv(csv));
    EXPECT_TRUE(rig.pollFullCycle());
    QFile in(csv);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // The file has one line more than there are rows. The count is taken against all rows although
    // the table shows two, so the filter must not reach the saved file.
    EXPECT_EQ(in.readAll().count('\n'), static_cast<qsizetype>(rows.size()) + 1);
}

TEST_F(ParamsWindowTest, CancelStopsAfterTheRequestOnTheLineAndPollingGoesOn) {
    connectLine();
    open();
    // The button is clicked directly because run would keep polling until the backup was done and
    // leave nothing to cancel.
    window->findChild<QPushButton *>(QStringLiteral("BackupButton"))->click();
    ASSERT_TRUE(window->running());
    window->findChild<QPushButton *>(QStringLiteral("CancelButton"))->click();
    // The request already on the line has to end first, so the job is still given time after the
    // click.
    ASSERT_TRUE(PanelRig::waitFor([&] { return !window->running(); }, 3000));
    EXPECT_TRUE(status().contains(QStringLiteral("已取消"))) << status().toStdString();
    // A cancelled backup leaves no file chosen, so a later compare or restore cannot take up a
    // partial one.
    EXPECT_TRUE(window->file().isEmpty());
    EXPECT_TRUE(rig.pollFullCycle());
}

// Auto-tune refuses the restore outright; a running program asks, and only a yes writes.
TEST_F(ParamsWindowTest, RestoreRefusesDuringAutoTuneAndAsksWhileTheProgramRuns) {
    connectLine();
    open();
    run("BackupButton");
    ASSERT_FALSE(window->file().isEmpty());
    const int p1 = readRegister("P1");
    const uint16_t kept = simRegister(p1);
    struct Case {
        uint16_t lamps;
        const char *answer; // the question's button, or none when there is no question
        size_t writes;
    };
    // The auto-tune case comes first: no question has been asked in this test by then, so finding
    // none means that the restore was refused without asking.
    const Case cases[] = {
        {tc::kAutoTuneLamp, nullptr, 0},
        {tc::kProgramLamp,  "No",    0},
        {tc::kProgramLamp,  "Yes",   1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "AT");
        rig.sim().withModel([&](sim::ControllerModel &m) {
            // P1 is moved off its backed-up word in each round, so there is one item to restore
            // each time. Without it a count of no writes would prove nothing.
            m.set(p1, static_cast<uint16_t>(kept + 4));
            m.setForcedStatusBits(c.lamps);
            m.set(1, m.value(1)); // the status word is made afresh
        });
        // Cleared after the registers are set and before the click, so the count at the end
        // belongs to this case alone.
        rig.sim().clearWireLog();
        run("RestoreButton");
        auto *question = window->findChild<QMessageBox *>(QStringLiteral("RunningProgramQuestion"));
        if (!c.answer) {
            EXPECT_TRUE(status().contains(QStringLiteral("AT"))) << status().toStdString();
            EXPECT_EQ(question, nullptr);
        } else {
            ASSERT_NE(question, nullptr);
            const bool yes = QString::fromLatin1(c.answer) == "Yes";
            question->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
            keepPolling();
            // A yes leads on to the preview, which needs its own confirmation before anything is
            // written; a no ends the restore there.
            if (yes)
                confirmPreview();
        }
        EXPECT_EQ(writes().size(), c.writes);
    }
    // Only the last case writes, and it has to bring P1 back from kept + 4 to kept. This is why
    // the case answered with yes stands at the end.
    EXPECT_EQ(simRegister(p1), kept);
    EXPECT_TRUE(status().startsWith(QStringLiteral("恢复完成"))) << status().toStdString();
}

TEST_F(ParamsWindowTest, ProfileIsCheckedKeptAndNamedAtEachPortOpen) {
    // No port is open yet: choosing and checking a profile does not need the controller.
    open();
    auto *name = window->findChild<QLabel *>(QStringLiteral("ProfileName"));
    EXPECT_EQ(name->text(), QStringLiteral("内置"));
    // The label names items that are written to the same register, here P2 and S1 with register
    // 14.
    EXPECT_TRUE(window->findChild<QLabel *>(QStringLiteral("SharedWriteRegisters"))
                    ->text()
                    .contains(QStringLiteral("P2, S1：14")));

    QTemporaryDir dir;
    const auto writeFile = [&](const char *file, const char *json) {
        QFile f(dir.filePath(QString::fromLatin1(file)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
        return f.fileName();
    };
    // The file is valid JSON but names an item the layout does not have. It must be refused as a
    // whole, and the name shown stays the old one.
    const QString bad =
        writeFile("bad.json", R"({"format": 1, "name": "x", "items": {"NOPE": {}}})");
    EXPECT_FALSE(window->chooseProfile(bad));
    EXPECT_EQ(name->text(), QStringLiteral("内置"));
    EXPECT_TRUE(status().contains(QStringLiteral("NOPE"))) << status().toStdString();

    const QString good =
        writeFile("good.json", R"({"format": 1, "name": "B型", "items": {"ALD1": {"write": 38}}})");
    ASSERT_TRUE(window->chooseProfile(good)) << status().toStdString();
    EXPECT_EQ(name->text(), QStringLiteral("B型"));
    // A new QSettings object reads the stored value back, which shows that the path was kept
    // outside the window. What is stored is the file's path, not its contents, so the file has to
    // stay where it is.
    EXPECT_EQ(QSettings(QStringLiteral("tcpanel"), QStringLiteral("tcpanel"))
                  .value(QLatin1String(tc::kProfileSettingsKey))
                  .toString(),
              good);

    // Listening starts after the profile was chosen, so the entry found below was logged by
    // opening the port.
    QStringList events;
    QObject::connect(rig.form().Services->eventLog(), &tc::EventLog::eventLogged, window,
                     [&](const tc::LoggedEvent &e) { events << e.text; });
    rig.openPort();
    EXPECT_TRUE(events.contains(QStringLiteral("寄存器配置：B型")))
        << events.join('|').toStdString();
    EXPECT_TRUE(window->chooseProfile({}));
}

} // namespace

namespace {

// Nothing is written before the operator confirms the preview; then exactly the ticked rows
// go out, in the preview's order, and the summary, the saved comparison and the event log say
// what became of them.
TEST_F(ParamsWindowTest, RestoreWritesOnlyTheRowsTickedInItsPreview) {
    connectLine();
    open();
    run("BackupButton");
    ASSERT_FALSE(window->file().isEmpty());
    // The names stand in the order the preview is expected to list them, because rows 0 to 2 are
    // matched to them by index further down.
    const char *const changed[] = {"AL1", "P1", "I1"};
    std::map<std::string, uint16_t> kept;
    // The words are noted before the registers are changed; they are the same ones the backup
    // holds and the restore should bring back.
    for (const char *name : changed)
        kept[name] = simRegister(readRegister(name));
    rig.sim().withModel([&](sim::ControllerModel &m) {
        for (const char *name : changed)
            m.set(readRegister(name), static_cast<uint16_t>(kept[name] + 4));
    });
    QStringList events;
    QObject::connect(rig.form().Services->eventLog(), &tc::EventLog::eventLogged, window,
                     [&](const tc::LoggedEvent &e) { events << e.text; });

    // The restore's rows take no room until there is something to show in them.
    auto *restoreBox = window->findChild<QWidget *>(QStringLiteral("RestoreBox"));
    auto *compare = window->findChild<QTableWidget *>(QStringLiteral("CompareTable"));
    ASSERT_TRUE(restoreBox && compare);
    EXPECT_FALSE(restoreBox->isVisible());
    // The height is taken while the restore's box is still hidden, as the measure for the room it
    // takes away later.
    const int roomAlone = compare->height();

    rig.sim().clearWireLog();
    run("RestoreButton");
    ASSERT_TRUE(previewShown()) << status().toStdString();
    EXPECT_TRUE(restoreBox->isVisible());
    for (int i = 0; i < 3; ++i)
        rig.tick(200); // the panel polls on while the operator reads
    EXPECT_LT(compare->height(), roomAlone);
    // Several polls have passed with the preview open, so this shows that reading goes on while no
    // write is sent.
    EXPECT_TRUE(writes().empty());
    // A restore waiting at its preview still counts as running, which is why the helpers ask for
    // the preview as well.
    EXPECT_TRUE(window->running());

    auto *table = window->findChild<QTableWidget *>(QStringLiteral("PreviewTable"));
    // Three changed items and seven measurements make ten rows at least. This is asserted because
    // the rows are indexed next.
    ASSERT_GE(table->rowCount(), 3 + 7);
    const tc::RegisterLayout layout;
    tc::ParameterSet file;
    ASSERT_TRUE(tc::LoadParameterSet(window->file(), file, nullptr));
    const int dp = file.decimalPoint;
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        const char *name = changed[r];
        EXPECT_EQ(table->item(r, 1)->text(), name);
        EXPECT_EQ(table->item(r, 2)->text().toInt(), layout.find(name)->writeRegister);
        EXPECT_EQ(table->item(r, 0)->checkState(), Qt::Checked);
        // Column 3 shows what the controller holds now, the kept word plus 4, and column 5 what
        // the file would write. Both are formatted at the file's decimal point: at 1, a kept word
        // of 100 gives 10.4 and 10.0.
        EXPECT_EQ(table->item(r, 3)->text(),
                  tc::ValueText(*layout.find(name), static_cast<uint16_t>(kept[name] + 4), dp));
        EXPECT_EQ(table->item(r, 5)->text(), tc::ValueText(*layout.find(name), kept[name], dp));
    }
    int measured = 0;
    // Measurements are listed with the reason they are left out, so the operator sees them in the
    // preview although they cannot be restored.
    for (int r = 3; r < table->rowCount(); ++r)
        measured += table->item(r, 6)->text() == QStringLiteral("测量值，不恢复") ? 1 : 0;
    EXPECT_EQ(measured, 7);

    // I1 unticked, then ticked and unticked again through the table's own check box.
    ASSERT_TRUE(window->preview()->setChosen("I1", false));
    // The box is ticked first because setting the state it already has would change nothing and
    // tell the preview nothing. The chosen set and the count then have to follow the table as they
    // follow setChosen.
    table->item(2, 0)->setCheckState(Qt::Checked);
    table->item(2, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(window->preview()->chosen(), (QSet<QString>{"AL1", "P1"}));
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("PreviewCount"))->text(),
              QStringLiteral("将按表中顺序写入 2 / 3 项"));
    confirmPreview();
    EXPECT_FALSE(restoreBox->isVisible());

    const auto sent = writes();
    ASSERT_EQ(sent.size(), 2u);
    // Bytes 2 and 3 of the frame are the register address, high byte first. Comparing byte 3 alone
    // is enough for addresses below 256.
    EXPECT_EQ(sent[0][3], layout.find("AL1")->writeRegister);
    EXPECT_EQ(sent[1][3], layout.find("P1")->writeRegister);
    EXPECT_EQ(simRegister(readRegister("AL1")), kept["AL1"]);
    EXPECT_EQ(simRegister(readRegister("P1")), kept["P1"]);
    // The unticked item keeps the changed word, so neither the restore nor the reading back has
    // touched it.
    EXPECT_EQ(simRegister(readRegister("I1")), static_cast<uint16_t>(kept["I1"] + 4));
    EXPECT_EQ(status(), QStringLiteral("恢复完成：2 项已写入并回读一致"));
    // The three numbers cover the three changed rows: two ticked, none that cannot be restored,
    // and I1 left out.
    EXPECT_TRUE(events.contains(
        QStringLiteral("恢复开始（文件 %1，配置 内置）：2 项待写入，0 项不能恢复，1 项未选")
            .arg(QFileInfo(window->file()).fileName())))
        << events.join('|').toStdString();

    const QString csv = QFileInfo(window->file()).dir().filePath(QStringLiteral("after.csv"));
    ASSERT_TRUE(window->saveCompareCsv(csv));
    QFile in(csv);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(in.readAll());
    // Saving after a restore adds its outcome as the last line of the comparison.
    EXPECT_TRUE(text.endsWith(QStringLiteral("恢复结果,完成：2 项已写入并回读一致\n")));
    EXPECT_TRUE(text.contains(QStringLiteral(",不同,"))) << "I1 still differs";
}

// A controller that falls silent mid-restore is said at once beside a 取消; cancelling ends
// the restore with the item in doubt named and nothing more written.
TEST_F(ParamsWindowTest, ASilentControllerIsSaidAtOnceAndCancelled) {
    connectLine();
    open();
    run("BackupButton");
    // Three items are changed so that, with the first one in doubt, there are still others left
    // that must not be sent.
    rig.sim().withModel([&](sim::ControllerModel &m) {
        for (const char *name : {"P1", "I1", "D1"})
            m.set(readRegister(name), static_cast<uint16_t>(m.value(readRegister(name)) + 3));
    });
    run("RestoreButton");
    sim::FaultSettings silent;
    silent.silent = true;
    // The fault is set after the preview is up. Before that the restore reads the controller to
    // build its rows, and a silent one would stop it there.
    rig.sim().setFaults(silent);
    rig.sim().clearWireLog();
    // The variant without polling is needed, because confirmPreview would tick on past the moment
    // the waiting row appears.
    confirmPreviewWithoutWaiting();
    auto *waitRow = window->findChild<QWidget *>(QStringLiteral("RestoreWaiting"));
    // The loop ends as soon as the row is visible, so the cancel comes while the restore still
    // waits for an answer.
    for (int i = 0; i < 20 && !waitRow->isVisible(); ++i)
        rig.tick(200);
    ASSERT_TRUE(waitRow->isVisible());
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("RestoreWaitingText"))->text(),
              QStringLiteral("控制器无应答，等待中…（10 秒内无应答即放弃）"));
    window->findChild<QPushButton *>(QStringLiteral("RestoreWaitingCancel"))->click();
    keepPolling();
    EXPECT_FALSE(window->running());
    EXPECT_FALSE(waitRow->isVisible());
    // The counts add up to the three changed items: P1 was sent and got no answer, while I1 and D1
    // were not tried. P1 is named apart because the controller may or may not have taken it.
    EXPECT_EQ(status(), QStringLiteral("恢复未完成（已取消）：已写入并回读一致 0，写入后不同 0，"
                                       "被拒绝 0，无应答 1，未尝试 2（共 3 项）；无应答：P1；"
                                       "未尝试：I1、D1"));
    // The simulator logs what it receives even when it does not answer. One frame means that the
    // write was not sent again and that nothing followed the cancel.
    EXPECT_EQ(writes().size(), 1u);
}

} // namespace

namespace {

// A file that disagrees with the controller: the preview names each disagreement with what
// the panel does about it, before anything is written; 写入所选 then writes, 不写入 writes
// nothing.
TEST_F(ParamsWindowTest, ThePreviewNamesEveryWayTheFileDisagreesWithTheController) {
    connectLine();
    open();
    run("BackupButton");
    const QString path = window->file();
    tc::ParameterSet original;
    ASSERT_TRUE(tc::LoadParameterSet(path, original, nullptr));
    // The row with another decimal point depends on this: its 0 has to differ from the original,
    // and 123.0 is the form at 1.
    ASSERT_EQ(original.decimalPoint, 1);
    struct Row {
        const char *name;
        std::function<void(tc::ParameterSet &)> change;
        const char *mismatch;
        bool confirm;       // 写入所选, else 不写入
        const char *status; // the window's status at the end
        size_t writes;
    };
    // Each row starts from the original file, but the controller keeps what earlier rows wrote.
    // After the first row P1 stands at the original plus 2, so the second writes the original plus
    // 4; with 2 again there would be nothing to write.
    const auto p1 = [](tc::ParameterSet &f, int delta) { // another value at each row
        for (tc::ParameterEntry &e : f.entries)
            if (e.name == "P1")
                e.raw = static_cast<uint16_t>(e.raw + delta);
    };
    const Row rows[] = {
        {"another station",
         [&](tc::ParameterSet &f) {
             p1(f, 2);
             f.station = 5;
         }, "文件来自站 5，当前控制器为站 1：写入站 1",     true,  "恢复完成：1 项已写入并回读一致",        1},
        {"another profile",
         [&](tc::ParameterSet &f) {
             p1(f, 4);
             f.profile = "B型";
         }, "文件的寄存器配置为“B型”，当前为“内置”", true,  "恢复完成：1 项已写入并回读一致",        1},
        {"another decimal point, not written",
         [](tc::ParameterSet &f) {
             f.decimalPoint = 0;
             for (tc::ParameterEntry &e : f.entries)
                 if (e.name == "SV")
                     e.raw = 123; // "123" at 0: 1230 at 1, shown 123.0
         }, "文件的小数点为 0，控制器的为 1",                   false, "恢复未完成（已取消）：未写入任何项", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy keeps the station or profile changed in one row out of the next, so each
        // preview has its own disagreement to name.
        tc::ParameterSet file = original;
        row.change(file);
        // The changed set overwrites the file the window has already chosen, so the restore has to
        // read it from disk again when the button is clicked.
        ASSERT_TRUE(tc::SaveParameterSet(file, path, nullptr));
        rig.sim().clearWireLog();
        run("RestoreButton");
        ASSERT_TRUE(previewShown()) << status().toStdString();
        const QString said =
            window->findChild<QLabel *>(QStringLiteral("PreviewMismatches"))->text();
        EXPECT_TRUE(said.contains(QString::fromUtf8(row.mismatch))) << said.toStdString();
        // The file came from this panel: its version is no mismatch.
        EXPECT_FALSE(said.contains(QStringLiteral("面板"))) << said.toStdString();
        if (file.decimalPoint != original.decimalPoint) {
            auto *table = window->findChild<QTableWidget *>(QStringLiteral("PreviewTable"));
            bool shown = false;
            // The row is searched for by name, as SV's place depends on what else differs. It must
            // be ticked, so converting the value for the other decimal point does not by itself
            // exclude the item.
            for (int r = 0; r < table->rowCount(); ++r)
                shown = shown || (table->item(r, 1)->text() == "SV" &&
                                  table->item(r, 5)->text() == "123.0" &&
                                  table->item(r, 0)->checkState() == Qt::Checked);
            EXPECT_TRUE(shown);
        }
        // Either button closes the preview, which keepPolling needs before it will tick again.
        window
            ->findChild<QPushButton *>(row.confirm ? QStringLiteral("PreviewConfirm")
                                                   : QStringLiteral("PreviewCancel"))
            ->click();
        keepPolling();
        EXPECT_FALSE(window->running());
        EXPECT_EQ(status(), QString::fromUtf8(row.status));
        // The declined row must show no write at all, although its preview had a ticked item ready
        // to go.
        EXPECT_EQ(writes().size(), row.writes);
    }
}

} // namespace
