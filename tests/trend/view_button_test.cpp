/*
 * Drives the whole main form over a fake link to check how its trend button leads to the trend
 * window. The fixture's tests click the button or press its key, then look the window up by object
 * name among the form's children, since it does not exist until first asked for. Samples reach the
 * form through its core's blockStored signal, and the window draws them even when they came first.
 * The last test builds its own form, because the overview settings must be saved before the form
 * is constructed.
 */
#include "app/tform1.h"
#include "overview/station_list.h"
#include "record/event_log.h"
#include "support/fake_link.h"
#include "trend/station_picker.h"
#include "trend/station_trends.h"
#include "trend/trend_window.h"
#include "trend_samples.h"

#include <QApplication>
#include <QFontInfo>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class TrendButton : public ::testing::Test {
  protected:
    TForm1 form{new FakeLink};
    // A missing button fails the test here but still returns null, so a caller that goes on to use
    // it needs its own ASSERT.
    QPushButton *button() {
        auto *b = form.findChild<QPushButton *>(QStringLiteral("TrendButton"));
        EXPECT_NE(b, nullptr);
        return b;
    }
    // Null is a valid answer before the first opening, so nothing is expected here.
    tc::TrendWindow *trendWindow() {
        return form.findChild<tc::TrendWindow *>(QStringLiteral("TrendWindow"));
    }
};

TEST_F(TrendButton, StandsInTheFreeAreaOfThePanelOverlappingNothing) {
    QPushButton *b = button();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->parentWidget(), form.Panel2);
    EXPECT_EQ(b->geometry(), QRect(880, 384, 97, 25));
    EXPECT_EQ(b->text(), QStringLiteral("趋势"));
    EXPECT_EQ(b->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(b->font(), form.Button1->font()); // the window's button font
    // Direct children only: their geometry is in Panel2's coordinates like the button's, while a
    // deeper widget's is relative to its own parent and could not be compared.
    for (QWidget *other : form.Panel2->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (other == b)
            continue;
        // The button covers x 880 to 976 and y 384 to 408, so a neighbour starting at x 977
        // touches it without intersecting.
        EXPECT_FALSE(other->geometry().intersects(b->geometry()))
            << other->objectName().toStdString();
    }
    EXPECT_EQ(trendWindow(), nullptr); // nothing opens at start
}

TEST_F(TrendButton, OpensOneTrendWindowThatShowsWhatWasStoredBeforeIt) {
    // Samples from before the window exists are kept for it.
    emit form.Core->blockStored(trend_test::BlockZero(trend_test::kT0, 1234, 1250, 456));

    button()->click();
    tc::TrendWindow *window = trendWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->parentWidget(), &form);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("趋势"));
    EXPECT_EQ(window->font(), form.Button1->font());
    const auto pv = window->chart()->graph(tc::TrendCurve::Pv)->data();
    ASSERT_EQ(pv->size(), 1);
    EXPECT_DOUBLE_EQ(pv->constBegin()->value, 123.4);

    // Closing only hides the window: the second click shows the same object again, so the pointer
    // stays valid and the form still has one trend window.
    window->close();
    button()->click();
    EXPECT_EQ(form.findChildren<tc::TrendWindow *>().size(), 1);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(TrendButton, F5OpensTheTrendWindow) {
    form.show();
    form.activateWindow();
    // A key shortcut fires only in the active window, so the key waits for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_F5);
    // A button's shortcut clicks it the way a press looks: the click comes a moment later.
    EXPECT_TRUE(QTest::qWaitFor([this] { return trendWindow() != nullptr; }, 2000));
    ASSERT_NE(trendWindow(), nullptr);
    EXPECT_TRUE(trendWindow()->isVisible());
}

// The overview's stations kept in the settings are the trend's from the panel's start, before
// its window is opened.
TEST(TrendButtonWithOverview, OffersTheStationsOfTheOverviewKeptInTheSettings) {
    tc::SaveOverviewSettings({
        {{2, "炉2"}, {4, "炉4"}},
        false
    });
    TForm1 form{new FakeLink};
    // Removed as soon as the form has read them and before any ASSERT can leave the test, so the
    // stations do not leak into later tests.
    QSettings(QStringLiteral("tcpanel"), QStringLiteral("tcpanel"))
        .remove(QStringLiteral("overview"));
    auto *trends = form.findChild<tc::StationTrends *>(QStringLiteral("StationTrends"));
    ASSERT_NE(trends, nullptr);
    EXPECT_EQ(trends->stations().size(), 2u);
    ASSERT_NE(trends->history(4), nullptr);

    form.findChild<QPushButton *>(QStringLiteral("TrendButton"))->click();
    auto *window = form.findChild<tc::TrendWindow *>(QStringLiteral("TrendWindow"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->stationPicker()->isVisible());
    std::vector<QString> names;
    for (const tc::StationPicker::Entry &e : window->stationPicker()->entries())
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<QString>{"本站 (站 1)", "站 2 炉2", "站 4 炉4"}));

    // A refused overlay is in the event log too (and so in the window's event list).
    tc::EventLog *log = form.Services->eventLog();
    ASSERT_NE(log, nullptr);
    QSignalSpy logged(log, &tc::EventLog::eventLogged);
    tc::StationPicker *picker = window->stationPicker();
    // The panel's own station counts towards the limit of four, so these three leave room for one
    // more.
    for (int key : {tc::StationPicker::kOwn, 2, 4})
        EXPECT_TRUE(picker->setOverlaid(key, true));
    ASSERT_EQ(logged.count(), 0);
    // The new entries keep the three overlays already set: 5 becomes the fourth and is accepted, 6
    // would be the fifth and is refused.
    picker->setEntries({
        {tc::StationPicker::kOwn, "本站 (站 1)"},
        {2,                       "站 2 炉2"    },
        {4,                       "站 4 炉4"    },
        {5,                       "站 5"         },
        {6,                       "站 6"         }
    });
    EXPECT_TRUE(picker->setOverlaid(5, true));
    EXPECT_FALSE(picker->setOverlaid(6, true));
    ASSERT_EQ(logged.count(), 1);
    const auto event = logged[0][0].value<tc::LoggedEvent>();
    EXPECT_EQ(event.kind, tc::EventKind::Refused);
    EXPECT_EQ(event.text, QStringLiteral("趋势：最多同时叠加 4 个站，站 6 未叠加"));
}

} // namespace
