// The parameter window on the whole panel against the simulator: the tools menu's action
// opens it, its buttons run backup, compare and restore as requests between the poll reads.
#include "app/params_view.h"
#include "params/params_window.h"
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
#include <gtest/gtest.h>

namespace {

class ParamsWindowTest : public ::testing::Test {
  protected:
    ParamsWindowTest() {
        QSettings(QStringLiteral("tcpanel"), QStringLiteral("tcpanel"))
            .remove(QLatin1String(tc::kProfileSettingsKey));
    }

    tc::ParamsWindow &open() {
        auto *action = rig.form().findChild<QAction *>(QStringLiteral("ParamsAction"));
        EXPECT_NE(action, nullptr);
        action->trigger();
        window = rig.form().findChild<tc::ParamsWindow *>();
        EXPECT_NE(window, nullptr);
        return *window;
    }
    void connectLine() {
        rig.openPort();
        rig.setCommunication(true);
        ASSERT_TRUE(rig.pollFullCycle());
    }
    // Clicks a button of the window, then keeps the panel polling until the job ends.
    void run(const char *button) {
        QPushButton *b = window->findChild<QPushButton *>(QString::fromLatin1(button));
        EXPECT_NE(b, nullptr);
        b->click();
        for (int i = 0; i < 40 && window->running(); ++i)
            rig.tick(200);
        EXPECT_FALSE(window->running());
    }
    QString status() const {
        return window->findChild<QLabel *>(QStringLiteral("ParamsStatus"))->text();
    }
    int readRegister(const char *name) const {
        return tc::RegisterLayout().find(QString::fromLatin1(name))->readRegister;
    }
    uint16_t simRegister(int address) {
        return rig.sim().withModel([&](sim::ControllerModel &m) { return m.value(address); });
    }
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
    EXPECT_EQ(progress->value(), 51);
    EXPECT_EQ(progress->maximum(), 51);

    tc::ParameterSet file;
    QString error;
    ASSERT_TRUE(tc::LoadParameterSet(path, file, &error)) << error.toStdString();
    EXPECT_EQ(file.port, rig.portPath());
    EXPECT_EQ(file.lineSettings, QStringLiteral("9600 8_N_2"));
    EXPECT_EQ(file.find("AL1")->raw, simRegister(readRegister("AL1")));

    // Two items change on the controller; the compare reads it fresh and lists them first.
    rig.sim().withModel([&](sim::ControllerModel &m) {
        m.set(readRegister("AL1"), static_cast<uint16_t>(m.value(readRegister("AL1")) + 5));
        m.set(readRegister("P1"), static_cast<uint16_t>(m.value(readRegister("P1")) + 3));
    });
    run("CompareButton");
    const std::vector<tc::CompareRow> &rows = window->rows();
    ASSERT_GE(rows.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(rows[i].state, tc::CompareState::Differs) << rows[i].name.toStdString();
    EXPECT_EQ(rows[2].state, tc::CompareState::Same);
    EXPECT_TRUE((rows[0].name == "AL1" && rows[1].name == "P1") ||
                (rows[0].name == "P1" && rows[1].name == "AL1"));

    auto *table = window->findChild<QTableWidget *>(QStringLiteral("CompareTable"));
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
    EXPECT_EQ(in.readAll().count('\n'), static_cast<qsizetype>(rows.size()) + 1);
}

TEST_F(ParamsWindowTest, CancelStopsAfterTheRequestOnTheLineAndPollingGoesOn) {
    connectLine();
    open();
    window->findChild<QPushButton *>(QStringLiteral("BackupButton"))->click();
    ASSERT_TRUE(window->running());
    window->findChild<QPushButton *>(QStringLiteral("CancelButton"))->click();
    ASSERT_TRUE(PanelRig::waitFor([&] { return !window->running(); }, 3000));
    EXPECT_TRUE(status().contains(QStringLiteral("已取消"))) << status().toStdString();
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
    const Case cases[] = {
        {tc::kAutoTuneLamp, nullptr, 0},
        {tc::kProgramLamp,  "No",    0},
        {tc::kProgramLamp,  "Yes",   1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "AT");
        rig.sim().withModel([&](sim::ControllerModel &m) {
            m.set(p1, static_cast<uint16_t>(kept + 4));
            m.setForcedStatusBits(c.lamps);
            m.set(1, m.value(1)); // the status word is made afresh
        });
        rig.sim().clearWireLog();
        run("RestoreButton");
        auto *question = window->findChild<QMessageBox *>(QStringLiteral("RunningProgramQuestion"));
        if (!c.answer) {
            EXPECT_TRUE(status().contains(QStringLiteral("AT"))) << status().toStdString();
            EXPECT_EQ(question, nullptr);
        } else {
            ASSERT_NE(question, nullptr);
            question
                ->button(QString::fromLatin1(c.answer) == "Yes" ? QMessageBox::Yes
                                                                : QMessageBox::No)
                ->click();
            for (int i = 0; i < 40 && window->running(); ++i)
                rig.tick(200);
        }
        EXPECT_EQ(writes().size(), c.writes);
    }
    EXPECT_EQ(simRegister(p1), kept);
    EXPECT_TRUE(status().startsWith(QStringLiteral("恢复完成"))) << status().toStdString();
}

TEST_F(ParamsWindowTest, ProfileIsCheckedKeptAndNamedAtEachPortOpen) {
    open();
    auto *name = window->findChild<QLabel *>(QStringLiteral("ProfileName"));
    EXPECT_EQ(name->text(), QStringLiteral("内置"));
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
    const QString bad =
        writeFile("bad.json", R"({"format": 1, "name": "x", "items": {"NOPE": {}}})");
    EXPECT_FALSE(window->chooseProfile(bad));
    EXPECT_EQ(name->text(), QStringLiteral("内置"));
    EXPECT_TRUE(status().contains(QStringLiteral("NOPE"))) << status().toStdString();

    const QString good =
        writeFile("good.json", R"({"format": 1, "name": "B型", "items": {"ALD1": {"write": 38}}})");
    ASSERT_TRUE(window->chooseProfile(good)) << status().toStdString();
    EXPECT_EQ(name->text(), QStringLiteral("B型"));
    EXPECT_EQ(QSettings(QStringLiteral("tcpanel"), QStringLiteral("tcpanel"))
                  .value(QLatin1String(tc::kProfileSettingsKey))
                  .toString(),
              good);

    QStringList events;
    QObject::connect(rig.form().Services->eventLog(), &tc::EventLog::eventLogged, window,
                     [&](const tc::LoggedEvent &e) { events << e.text; });
    rig.openPort();
    EXPECT_TRUE(events.contains(QStringLiteral("寄存器配置：B型")))
        << events.join('|').toStdString();
    EXPECT_TRUE(window->chooseProfile({}));
}

} // namespace
