// The overview window over the whole panel: stations added and named are kept in the settings
// with the polling switch, and a double-click or Enter on a row makes its station the panel's,
// through the station box as if the operator had chosen it there.
#include "overview/overview_window.h"
#include "overview/station_list.h"
#include "support/panel_rig.h"
#include "support/qt_print.h"

#include <QAction>
#include <QComboBox>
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

} // namespace
