// The baud rate and frame format boxes, read back from the pseudo-terminal's line settings.
// A pseudo-terminal keeps no parity, so the parity is checked as the adapter asked for it; the
// speed, the data bits and the stop bits are the device's own.
#include "serial/serial_adapter.h"
#include "support/panel_rig.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <termios.h>

namespace {

struct Line {
    speed_t speed;
    bool twoStopBits;
    bool eightDataBits;
};

Line ReadLine(PanelRig &rig) {
    termios t{};
    EXPECT_EQ(tcgetattr(rig.pty().slaveFd(), &t), 0);
    return {cfgetospeed(&t), (t.c_cflag & CSTOPB) != 0, (t.c_cflag & CSIZE) == CS8};
}

void Pick(QComboBox *box, const char *item) {
    const int index = box->findText(QString::fromLatin1(item), Qt::MatchExactly);
    ASSERT_GE(index, 0) << item;
    box->setCurrentIndex(index);
    emit box->textActivated(box->itemText(index));
}

// The operator selects the box's text, deletes it and types text; after each keystroke
// observe() sees the line.
void Type(QComboBox *box, const QString &text, const std::function<void()> &observe) {
    QLineEdit *edit = box->lineEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    observe();
    for (const QChar c : text) {
        QTest::keyClick(edit, c.toLatin1());
        observe();
    }
}

TEST(LineSettingsEndToEnd, TheFormatShownAtStartIsTheOneOnTheLine) {
    PanelRig rig;
    ASSERT_EQ(rig.form().ComboBox5->currentText(), "9600");
    ASSERT_EQ(rig.form().ComboBox6->currentText(), "8_N_2");
    rig.openPort();
    const Line line = ReadLine(rig);
    EXPECT_EQ(line.speed, B9600);
    EXPECT_TRUE(line.eightDataBits);
    EXPECT_TRUE(line.twoStopBits);
    EXPECT_EQ(rig.adapter().requestedLineSettings().parity, tc::Parity::None);
}

TEST(LineSettingsEndToEnd, ChoicesWhileClosedApplyAtTheNextOpen) {
    PanelRig rig;
    TForm1 &f = rig.form();
    rig.openPort();
    f.BitBtn7->click(); // closed again
    ASSERT_EQ(f.BitBtn7->text(), QStringLiteral("打开串口"));
    const Line before = ReadLine(rig);

    Pick(f.ComboBox5, "38400");
    Pick(f.ComboBox6, "8_E_1");
    EXPECT_EQ(ReadLine(rig).speed, before.speed);
    EXPECT_EQ(ReadLine(rig).twoStopBits, before.twoStopBits);

    rig.openPort();
    const Line line = ReadLine(rig);
    EXPECT_EQ(line.speed, B38400);
    EXPECT_FALSE(line.twoStopBits);
    EXPECT_TRUE(line.eightDataBits);
    EXPECT_EQ(rig.adapter().requestedLineSettings().parity, tc::Parity::Even);
}

TEST(LineSettingsEndToEnd, ChoicesWhileOpenApplyAtOnce) {
    PanelRig rig;
    TForm1 &f = rig.form();
    rig.openPort();
    const struct {
        const char *baud;
        speed_t speed;
    } bauds[] = {
        {"4800",  B4800 },
        {"19200", B19200},
        {"38400", B38400},
        {"9600",  B9600 }
    };
    for (const auto &b : bauds) {
        SCOPED_TRACE(b.baud);
        Pick(f.ComboBox5, b.baud);
        EXPECT_EQ(ReadLine(rig).speed, b.speed);
    }
    // The rate already set changes nothing.
    const int applied = rig.adapter().lineSettingsApplyCount();
    Pick(f.ComboBox5, "9600");
    EXPECT_EQ(rig.adapter().lineSettingsApplyCount(), applied);

    const struct {
        const char *format;
        bool twoStopBits;
        tc::Parity parity;
    } formats[] = {
        {"8_E_1", false, tc::Parity::Even},
        {"8_N_2", true,  tc::Parity::None},
        {"8_O_1", false, tc::Parity::Odd }
    };
    for (const auto &fm : formats) {
        SCOPED_TRACE(fm.format);
        Pick(f.ComboBox6, fm.format);
        const Line line = ReadLine(rig);
        EXPECT_EQ(line.twoStopBits, fm.twoStopBits);
        EXPECT_TRUE(line.eightDataBits);
        EXPECT_EQ(line.speed, B9600);
        EXPECT_EQ(rig.adapter().requestedLineSettings().parity, fm.parity);
    }
    // Typed texts naming no format leave the line as it is.
    Type(f.ComboBox6, "8_n_2", [] {});
    EXPECT_FALSE(ReadLine(rig).twoStopBits);
    EXPECT_EQ(rig.adapter().requestedLineSettings().parity, tc::Parity::Odd);
    Type(f.ComboBox6, "8_N_2", [] {});
    EXPECT_TRUE(ReadLine(rig).twoStopBits);
}

// Typing 19200 over the baud box applies every text on the way; the line keeps its speed
// for the ones the device refuses (0 above all, which would hang the line up), and still
// carries the poll afterwards.
TEST(LineSettingsEndToEnd, TypingARateAppliesEachTextOnTheWay) {
    PanelRig rig;
    TForm1 &f = rig.form();
    rig.openPort();
    Pick(f.ComboBox5, "4800");
    std::vector<uint32_t> asked;
    std::vector<speed_t> speeds;
    Type(f.ComboBox5, "19200", [&] {
        asked.push_back(rig.adapter().requestedLineSettings().baud);
        speeds.push_back(ReadLine(rig).speed);
    });
    EXPECT_EQ(asked, (std::vector<uint32_t>{0, 1, 19, 192, 1920, 19200}));
    EXPECT_EQ(speeds.front(), B4800);
    EXPECT_EQ(speeds.back(), B19200);

    rig.setCommunication(true);
    EXPECT_TRUE(rig.pollFullCycle());
}

} // namespace
