// The mark of a silent controller: after 3 s of "通讯" without a stored reply it appears in
// red with the seconds counted, it goes with the next stored reply, and never shows while
// "通讯" is unticked.
#include "app/silence_mark.h"
#include "panel_window.h"

#include <QCheckBox>

namespace {

using namespace window_test;

class SilenceMarkWindow : public PanelWindow {
  protected:
    void SetUp() override {
        mark = form.findChild<SilenceMark *>(QStringLiteral("SilenceMark"));
        ASSERT_TRUE(mark);
        mark->setClock([this] { return nowUs; });
    }
    void after(int64_t ms) {
        nowUs += ms * 1000;
        mark->refresh();
    }
    bool shown() const { return mark->isVisibleTo(&form); }

    SilenceMark *mark = nullptr;
    int64_t nowUs = 1'000'000'000;
};

TEST_F(SilenceMarkWindow, CountsTheSecondsOfSilenceAndGoesWithTheNextStoredReply) {
    after(10'000);
    EXPECT_FALSE(shown()); // "通讯" unticked
    form.CheckBox2->click();
    after(2'900);
    EXPECT_FALSE(shown());
    after(200);
    ASSERT_TRUE(shown());
    EXPECT_EQ(mark->text(), QStringLiteral("通讯中断 3 秒"));
    after(9'000);
    EXPECT_EQ(mark->text(), QStringLiteral("通讯中断 12 秒"));

    ASSERT_EQ(panel.tickAndAnswer(AllRegisters{}), 0);
    EXPECT_FALSE(shown());
    after(2'000);
    EXPECT_FALSE(shown());
    after(1'500);
    EXPECT_TRUE(shown()); // silent again since that reply

    form.CheckBox2->click();
    EXPECT_FALSE(shown());
    after(60'000);
    EXPECT_FALSE(shown());
}

TEST_F(SilenceMarkWindow, StandsInTheFreeAreaOverlappingNothing) {
    EXPECT_EQ(mark->parentWidget(), form.Panel2);
    for (QWidget *other : form.Panel2->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (other == mark)
            continue;
        EXPECT_FALSE(other->geometry().intersects(mark->geometry()))
            << other->objectName().toStdString();
    }
}

} // namespace
