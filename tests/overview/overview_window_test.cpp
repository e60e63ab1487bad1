// The overview window over the whole panel: stations added and named are kept in the settings
// with the polling switch, and a double-click or Enter on a row makes its station the panel's,
// through the station box as if the operator had chosen it there. The panel's own station's
// row shows the panel's silence; the wizard's 加入总览 lists the controllers it found.
#include "app/find_view.h"
#include "app/silence_mark.h"
#include "find/find_window.h"
#include "find/scan_engine.h"
#include "find/scan_result.h"
#include "find/scope_box.h"
#include "overview/overview_texts.h"
#include "overview/overview_window.h"
#include "overview/station_list.h"
#include "overview/station_poller.h"
#include "support/panel_rig.h"
#include "support/qt_print.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

tc::OverviewWindow *OpenOverview(TForm1 &form) {
    auto *action = form.findChild<QAction *>(QStringLiteral("OverviewAction"));
    if (!action)
        return nullptr;
    action->trigger();
    return form.findChild<tc::OverviewWindow *>(QStringLiteral("OverviewWindow"));
}

TEST(OverviewWindow, KeepsItsStationsAndARowChosenBecomesThePanelsStation) {
    QSettings(QStringLiteral("tcpanel"), QStringLiteral("tcpanel"))
        .remove(QStringLiteral("overview"));
    PanelRig rig;
    rig.openPort();
    rig.setCommunication(true);
    tc::OverviewWindow *window = OpenOverview(rig.form());
    ASSERT_TRUE(window) << "总览 in the tools menu";
    auto *table = window->findChild<QTableWidget *>(QStringLiteral("OverviewTable"));
    ASSERT_TRUE(table);

    window->addStation(2, QStringLiteral(" 炉2 "));
    window->addStation(5, {});
    window->addStation(248, QStringLiteral("不存在"));
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 1)->text(), "炉2");
    table->item(1, 1)->setText(QStringLiteral("五区")); // the operator edits the name cell
    window->setPolling(true);

    const tc::OverviewSettings kept = tc::LoadOverviewSettings();
    EXPECT_TRUE(kept.polling);
    ASSERT_EQ(kept.stations.size(), 2u);
    EXPECT_EQ(kept.stations[0], (tc::OverviewStation{2, "炉2"}));
    EXPECT_EQ(kept.stations[1], (tc::OverviewStation{5, "五区"}));

    ASSERT_TRUE(rig.waitForTurn());
    QSignalSpy chosen(window, &tc::OverviewWindow::stationChosen);
    const QRect cell = table->visualItemRect(table->item(0, 0));
    // A double-click as the platform delivers it: press and release, then the second press
    // as a double-click, and its release.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(rig.waitForTurn());
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_EQ(rig.form().ComboBox1->currentText(), "2");
    EXPECT_EQ(rig.form().Core->line().station(), std::optional<uint8_t>(2));

    table->setFocus();
    table->setCurrentCell(1, 0);
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(rig.waitForTurn());
    EXPECT_EQ(rig.form().ComboBox1->currentText(), "5");
    EXPECT_EQ(rig.form().Core->line().station(), std::optional<uint8_t>(5));

    window->setPolling(false);
    QSettings(QStringLiteral("tcpanel"), QStringLiteral("tcpanel"))
        .remove(QStringLiteral("overview"));
}

void ForgetOverview() {
    QSettings(QStringLiteral("tcpanel"), QStringLiteral("tcpanel"))
        .remove(QStringLiteral("overview"));
}

QString Cell(QTableWidget *table, int row, tc::OverviewColumn c) {
    const QTableWidgetItem *item = table->item(row, static_cast<int>(c));
    return item ? item->text() : QString();
}

TEST(OverviewWindow, ThePanelsOwnStationsRowShowsThePanelsSilenceAndItsLastReply) {
    ForgetOverview();
    PanelRig rig;
    TForm1 &form = rig.form();
    auto *mark = form.findChild<SilenceMark *>(QStringLiteral("SilenceMark"));
    ASSERT_TRUE(mark);
    int64_t nowUs = 1'000'000'000;
    mark->setClock([&nowUs] { return nowUs; });
    rig.openPort();
    rig.setCommunication(true);
    tc::OverviewWindow *window = OpenOverview(form);
    ASSERT_TRUE(window);
    auto *table = window->findChild<QTableWidget *>(QStringLiteral("OverviewTable"));
    window->addStation(1, QStringLiteral("炉1"));
    window->addStation(9, QStringLiteral("九区"));
    ASSERT_TRUE(rig.pollFullCycle());
    window->refresh();
    using C = tc::OverviewColumn;
    EXPECT_EQ(Cell(table, 0, C::Link), QStringLiteral("正常（面板站）"));
    EXPECT_NE(Cell(table, 0, C::LastReply), QStringLiteral("—"));

    // The panel moves to 9, where nothing answers: after 12 s its mark and the row of 9 say so.
    ChooseInDropDown(form.ComboBox1, QStringLiteral("9"));
    ASSERT_TRUE(rig.waitForTurn());
    for (int i = 0; i < 3; ++i)
        rig.tick(300);
    nowUs += 12'000'000;
    mark->refresh();
    ASSERT_FALSE(mark->isHidden());
    window->refresh();
    EXPECT_EQ(Cell(table, 1, C::Link), QStringLiteral("通讯中断 12 秒（面板站）"));
    EXPECT_EQ(Cell(table, 1, C::LastReply), QStringLiteral("—"));
    EXPECT_FALSE(Cell(table, 0, C::Link).endsWith(QStringLiteral("（面板站）")));

    // Back to 1: the mark goes with the first stored reply, and so does the row's silence.
    ChooseInDropDown(form.ComboBox1, QStringLiteral("1"));
    ASSERT_TRUE(rig.waitForTurn());
    ASSERT_TRUE(rig.pollFullCycle());
    window->refresh();
    EXPECT_EQ(Cell(table, 0, C::Link), QStringLiteral("正常（面板站）"));
    EXPECT_EQ(Cell(table, 0, C::LastReply),
              QDateTime::fromMSecsSinceEpoch(
                  rig.form().findChild<tc::StationPoller *>()->readings()[0].lastReplyMs)
                  .toString(QStringLiteral("HH:mm:ss")));
    ForgetOverview();
}

int FormatIndexOf(const QString &text) {
    for (int f = 0; f < 16; ++f)
        if (tc::FormatText(f) == text)
            return f;
    return 0;
}

// The wizard finds stations 1, 2 and 4 on the panel's line; 加入总览 adds 1 and 4 after 2,
// which was listed already, and the overview reads them from then on.
TEST(OverviewWindow, TheWizardsFindsJoinTheOverviewsList) {
    ForgetOverview();
    tc::SaveOverviewSettings({{{2, QStringLiteral("炉2")}}, false});
    PanelRig rig;
    ASSERT_TRUE(rig.sim().addController(2, 7));
    ASSERT_TRUE(rig.sim().addController(4, 8));
    TForm1 &form = rig.form();
    rig.openPort();
    auto *action = form.findChild<QAction *>(QStringLiteral("FindAction"));
    ASSERT_TRUE(action);
    action->trigger();
    auto *wizard = form.findChild<tc::FindWindow *>(QStringLiteral("FindWindow"));
    ASSERT_TRUE(wizard);
    auto *add = wizard->findChild<QPushButton *>(QStringLiteral("FindAddToOverview"));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->text(), QStringLiteral("加入总览"));
    EXPECT_FALSE(add->isEnabled()) << "nothing found yet";
    wizard->scopeBox()->setOnlyPort(rig.portPath());
    wizard->scopeBox()->setBauds({form.ComboBox5->currentText().toUInt()});
    wizard->scopeBox()->setFormats({FormatIndexOf(form.ComboBox6->currentText())});
    wizard->scopeBox()->setStations(1, 4);
    wizard->findChild<QCheckBox *>(QStringLiteral("FindStopAtFirst"))->setChecked(false);
    ASSERT_TRUE(wizard->startScan());
    ASSERT_TRUE(PanelRig::waitFor([wizard] { return !wizard->engine()->running(); }, 20'000));
    ASSERT_EQ(wizard->engine()->tally().controllers, 3);
    EXPECT_TRUE(add->isEnabled());

    add->click();
    const auto kept = tc::LoadOverviewSettings().stations;
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0], (tc::OverviewStation{2, QStringLiteral("炉2")}));
    EXPECT_EQ(kept[1].station, 1);
    EXPECT_EQ(kept[2].station, 4);
    EXPECT_EQ(wizard->findChild<QLabel *>(QStringLiteral("FindSummary"))->text(),
              QStringLiteral("已加入总览：站 1、站 4；已在总览中：站 2"));
    const auto *poller = form.findChild<tc::StationPoller *>(QStringLiteral("StationPoller"));
    ASSERT_TRUE(poller);
    ASSERT_EQ(poller->readings().size(), 3u) << "the running overview takes the list";
    EXPECT_EQ(poller->readings()[2].id.station, 4);

    // Again: nothing new.
    add->click();
    EXPECT_EQ(tc::LoadOverviewSettings().stations.size(), 3u);
    EXPECT_EQ(wizard->findChild<QLabel *>(QStringLiteral("FindSummary"))->text(),
              QStringLiteral("已在总览中：站 1、站 2、站 4"));
    ForgetOverview();
}

} // namespace
