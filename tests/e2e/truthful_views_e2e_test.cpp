// What the panel adds tells the truth from the first second: no Display, record row or trend
// sample with a value scaled by a decimal point not yet read, and event lines that say what
// happened to each press.
#include "core/panel_core.h"
#include "record/event_log.h"
#include "record/recorder.h"
#include "sim/registers.h"
#include "support/message_recorder.h"
#include "support/panel_rig.h"
#include "trend/trend_history.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Every text a Display was given, in order.
struct TextLog {
    explicit TextLog(QLineEdit *edit) {
        QObject::connect(edit, &QLineEdit::textChanged, [this](const QString &t) { texts << t; });
    }
    QStringList texts;
};

QStringList RecordRows(const tc::Recorder &recorder) {
    QFile file(recorder.currentFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList rows = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    if (!rows.isEmpty())
        rows.removeFirst(); // the column names
    return rows;
}

// The controller holds PV 99.9 and SV 100.0 with decimal point 1. From the moment the port
// opens no Display, row or sample shows 999 or 1000; after a change of station to a controller
// with decimal point 0, none shows its 100 as 10.0.
TEST(DecimalPointGate, NoValueIsShownRecordedOrDrawnWithAnUnreadDecimalPoint) {
    PanelRig rig;
    rig.sim().setRegister(sim::reg::kDecimalPoint, 1);
    rig.sim().setRegister(sim::reg::kPV, 999);
    rig.sim().setRegister(sim::reg::kSV, 1000);
    TForm1 &f = rig.form();
    auto *history = f.Services->trendHistory();
    auto *recorder = f.Services->recorder();
    ASSERT_TRUE(history && recorder);
    TextLog pv(f.Memo3), sv(f.Memo7);
    // The day's record file may hold rows of other runs: only the rows from here on count.
    const int rowsBefore = static_cast<int>(RecordRows(*recorder).size());

    rig.openPort();
    rig.setCommunication(true);
    ASSERT_TRUE(rig.pollFullCycle());
    ASSERT_TRUE(rig.pollFullCycle());
    EXPECT_EQ(f.Memo3->text(), "99.9");
    EXPECT_EQ(f.Memo7->text(), "100.0");
    EXPECT_FALSE(pv.texts.contains("999"));
    EXPECT_FALSE(sv.texts.contains("1000"));
    ASSERT_GT(history->size(), 0u);
    for (size_t i = 0; i < history->size(); ++i) {
        EXPECT_DOUBLE_EQ(history->at(i).pv, 99.9);
        EXPECT_DOUBLE_EQ(history->at(i).sv, 100.0);
    }
    const QStringList rows = RecordRows(*recorder).mid(rowsBefore);
    ASSERT_FALSE(rows.isEmpty());
    for (const QString &row : rows)
        EXPECT_TRUE(row.contains(",99.9,100.0,")) << row.toStdString();

    // Another controller at the station chosen next: decimal point 0, SV 100.
    const size_t samples = history->size();
    rig.sim().setRegister(sim::reg::kDecimalPoint, 0);
    rig.sim().setRegister(sim::reg::kSV, 100);
    rig.sim().setRegister(sim::reg::kPV, 98);
    f.ComboBox1->setCurrentText("2");
    f.ComboBox1->setCurrentText("1");
    ASSERT_TRUE(rig.pollFullCycle());
    ASSERT_TRUE(rig.pollFullCycle());
    EXPECT_EQ(f.Memo7->text(), "100");
    EXPECT_FALSE(sv.texts.contains("10.0"));
    EXPECT_FALSE(pv.texts.contains("9.8"));
    for (size_t i = samples; i < history->size(); ++i) {
        EXPECT_DOUBLE_EQ(history->at(i).sv, 100.0);
        EXPECT_DOUBLE_EQ(history->at(i).pv, 98.0);
    }
}

class EventLines : public ::testing::Test {
  protected:
    void SetUp() override {
        rig.sim().setRegister(sim::reg::kDecimalPoint, 1);
        rig.openPort();
        rig.setCommunication(true);
        ASSERT_TRUE(rig.pollFullCycle());
        log = rig.form().Services->eventLog();
        ASSERT_TRUE(log);
    }
    QStringList writeLines() const {
        QStringList lines;
        for (const tc::LoggedEvent &e : log->readDay(QDate::currentDate()))
            if (e.kind == tc::EventKind::Write || e.kind == tc::EventKind::Program)
                lines << e.text;
        return lines;
    }
    PanelRig rig;
    tc::EventLog *log = nullptr;
};

// A typed text that is not a number sends nothing, so it logs nothing, and no release of a
// write that never went out follows.
TEST_F(EventLines, APressThatSendsNothingLogsNothing) {
    TForm1 &f = rig.form();
    MessageRecorder messages;
    f.BitBtn5->click();
    f.Memo1->setText("1.2.3");
    f.BitBtn5->click();
    for (int i = 0; i < 5; ++i)
        rig.tick();
    EXPECT_EQ(messages.texts,
              QStringList{QStringLiteral("'1.2.3' is not a valid floating point value.")});
    EXPECT_TRUE(writeLines().isEmpty()) << writeLines().join(" | ").toStdString();
}

// A set value entered while the decimal point is in doubt (the station was changed and block 2
// not read since) is not written, and the operator and the event log are told so.
TEST_F(EventLines, ASetValueRefusedForAnUnreadDecimalPointIsSaid) {
    TForm1 &f = rig.form();
    MessageRecorder messages;
    f.ComboBox1->setCurrentText("2");
    f.ComboBox1->setCurrentText("1");
    rig.sim().clearWireLog();
    f.BitBtn5->click();
    f.Memo1->setText("30.0");
    f.BitBtn5->click();
    EXPECT_EQ(messages.texts, QStringList{tc::DecimalPointUnknownText()});
    const QStringList lines = writeLines();
    ASSERT_EQ(lines.size(), 1) << lines.join(" | ").toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("写入 SV（站 1）：原值 ")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("，未发出：小数点未知")))
        << lines[0].toStdString();
    for (const sim::WireEntry &e : rig.sim().wireLog())
        EXPECT_NE(e.bytes.size() > 1 ? e.bytes[1] : 0, 0x06) << "a write reached the line";
}

// Each write's lines come from its own outcome, the time measured from its own request even
// after a quiet spell since the one before.
TEST_F(EventLines, EachWriteSaysItsOwnOutcomeTimedFromItsOwnRequest) {
    TForm1 &f = rig.form();
    for (const char *typed : {"101.0", "102.0"}) {
        f.BitBtn5->click();
        f.Memo1->setText(QString::fromLatin1(typed));
        f.BitBtn5->click();
        // The read-back comes with the next read of block 0.
        const int readBacks = typed[2] == '1' ? 1 : 2;
        for (int tick = 0;
             tick < 8 && writeLines().join('\n').count(QStringLiteral("回读为")) < readBacks;
             ++tick)
            rig.tick();
        ASSERT_EQ(writeLines().join('\n').count(QStringLiteral("回读为")), readBacks)
            << writeLines().join(" | ").toStdString();
        PanelRig::waitFor([] { return false; }, 1600); // quiet
    }
    const QStringList lines = writeLines();
    ASSERT_EQ(lines.size(), 6) << lines.join(" | ").toStdString();
    EXPECT_TRUE(
        lines[0].startsWith(QStringLiteral("写入 SV（寄存器 1，站 1）：原值 100.0，发送 1010")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("写入 SV 已确认，用时 ")));
    EXPECT_EQ(lines[2], QStringLiteral("写入 SV 已确认并回读为 101.0"));
    EXPECT_EQ(lines[5], QStringLiteral("写入 SV 已确认并回读为 102.0"));
    const int ms = lines[4].section(QStringLiteral("用时 "), 1).section(' ', 0, 0).toInt();
    EXPECT_GT(ms, 0);
    EXPECT_LT(ms, 1000) << lines[4].toStdString(); // not from the write 1.6 s before
}

} // namespace
