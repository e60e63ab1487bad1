// A random operator over the whole window against the simulated controller: every write on
// the line must be one that a press asked for at that moment.
//
// TC_MONKEY_SECONDS sets how long it acts (30 s by default); TC_MONKEY_SEED picks the seed
// (1 by default, so that the suite acts the same on every run; a failure names its seed).
#include "operator_monkey.h"
#include "sim/registers.h"

#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <iostream>

namespace {

int EnvironmentNumber(const char *name, int otherwise) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : otherwise;
}

TEST(RandomOperator, EveryWriteOnTheLineIsOneAPressAskedFor) {
    const int seconds = EnvironmentNumber("TC_MONKEY_SECONDS", 30);
    const uint32_t seed = static_cast<uint32_t>(EnvironmentNumber("TC_MONKEY_SEED", 1));
    RecordProperty("seed", std::to_string(seed));
    // Editor texts are read with "." as the separator in the model of the expected writes.
    const QLocale previous;
    QLocale::setDefault(QLocale::c());

    PanelRig rig;
    rig.sim().setRegister(sim::reg::kDecimalPoint, 1);
    rig.form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.form()));
    rig.openPort();
    ASSERT_EQ(rig.form().BitBtn7->text(), QStringLiteral("关闭串口"));
    rig.setCommunication(true);
    ASSERT_TRUE(rig.pollFullCycle());

    OperatorMonkey monkey(rig, seed);
    monkey.run(seconds);
    const MonkeyFigures &f = monkey.figures();
    std::cout << "random operator: seed " << seed << ", " << seconds << " s, " << f.actions
              << " actions; presses: " << f.firstPresses << " first, " << f.secondPresses
              << " second, " << f.programPresses << " program; writes checked " << f.writesChecked
              << "; second presses without a write: " << f.rejectedTexts << " rejected texts, "
              << f.withoutRegister << " without register, " << f.withoutStation
              << " without station, " << f.decimalPointUnread << " with the decimal point unread, "
              << f.communicationOff << " with 通讯 off (program presses included); reads "
              << f.readsSeen << "; writes released " << f.writesReleased << "; typed " << f.typed
              << ", pasted " << f.pasted << ", picks " << f.picks << ", drop-down texts "
              << f.typedInDropDowns << ", poll ticks " << f.pollTicks << std::endl;
    // A run that never wrote has checked nothing (some 20 writes come in the shortest run).
    EXPECT_GT(f.writesChecked, 0) << "seed " << seed;
    QLocale::setDefault(previous);
}

} // namespace
