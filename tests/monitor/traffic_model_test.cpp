#include "diag/traffic_text.h"
#include "monitor/traffic_model.h"

#include <QBrush>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using tc::TrafficEntry;
using tc::TrafficModel;
using tc::TrafficVerdict;

TrafficEntry Entry(int64_t lineUs, TrafficVerdict verdict, const QString &text) {
    TrafficEntry e;
    e.lineUs = lineUs;
    e.verdict = verdict;
    e.text = text;
    e.direction = verdict == TrafficVerdict::Request ? tc::TrafficDirection::Sent
                                                     : tc::TrafficDirection::Received;
    return e;
}

QString Text(const TrafficModel &m, int row, int column = TrafficModel::TextColumn) {
    return m.data(m.index(row, column)).toString();
}

TEST(TrafficModel, KeepsTheLastTenThousandEntriesDroppingTheOldestOneAtATime) {
    TrafficModel m;
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
    const int total = TrafficModel::kCapacity + 25;
    for (int i = 0; i < total; ++i)
        m.append(Entry(1'000'000 + i * 1000, TrafficVerdict::Request, QString::number(i)));
    EXPECT_EQ(m.rowCount(), TrafficModel::kCapacity);
    EXPECT_EQ(Text(m, 0), QStringLiteral("25"));
    EXPECT_EQ(Text(m, m.rowCount() - 1), QString::number(total - 1));
    EXPECT_EQ(removed.count(), 25); // one row off the top per entry past the ring: no reset
    EXPECT_EQ(reset.count(), 0);
    // Times count from the first entry the model took, in ms with one decimal.
    EXPECT_EQ(Text(m, 0, TrafficModel::TimeColumn), QStringLiteral("25.0"));
}

TEST(TrafficModel, ErrorsOnlyPauseAndClear) {
    TrafficModel m;
    const TrafficVerdict verdicts[] = {TrafficVerdict::Request, TrafficVerdict::Stored,
                                       TrafficVerdict::Refused, TrafficVerdict::Request,
                                       TrafficVerdict::Late,    TrafficVerdict::Confirmed};
    int i = 0;
    for (TrafficVerdict v : verdicts) {
        m.append(Entry(i * 1000, v, QString::number(i)));
        ++i;
    }
    m.setErrorsOnly(true);
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(Text(m, 0), QStringLiteral("2"));
    EXPECT_EQ(Text(m, 1), QStringLiteral("4"));
    m.append(Entry(6000, TrafficVerdict::Stored, QStringLiteral("6")));
    m.append(Entry(7000, TrafficVerdict::Exception, QStringLiteral("7")));
    EXPECT_EQ(m.rowCount(), 3);
    m.setErrorsOnly(false);
    EXPECT_EQ(m.rowCount(), 8);

    // Paused: nothing moves; resumed: what came meanwhile follows in order.
    m.setPaused(true);
    m.append(Entry(8000, TrafficVerdict::Request, QStringLiteral("8")));
    m.append(Entry(9000, TrafficVerdict::Stored, QStringLiteral("9")));
    EXPECT_EQ(m.rowCount(), 8);
    m.setPaused(false);
    ASSERT_EQ(m.rowCount(), 10);
    EXPECT_EQ(Text(m, 9), QStringLiteral("9"));

    // The saved text is the rows shown, tab-separated.
    m.setErrorsOnly(true);
    const QStringList lines = m.toText().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1].split(u'\t').value(TrafficModel::TextColumn), QStringLiteral("4"));
    EXPECT_EQ(lines[1].split(u'\t').value(TrafficModel::TimeColumn), QStringLiteral("4.0"));

    m.clear();
    EXPECT_EQ(m.rowCount(), 0);
    m.append(Entry(50'000, TrafficVerdict::Refused, QStringLiteral("x")));
    EXPECT_EQ(Text(m, 0, TrafficModel::TimeColumn), QStringLiteral("0.0"));
}

TEST(TrafficModel, ColoursFollowTheVerdict) {
    TrafficModel m;
    m.append(Entry(0, TrafficVerdict::Stored, {}));
    m.append(Entry(0, TrafficVerdict::Refused, {}));
    m.append(Entry(0, TrafficVerdict::Refused, {}));
    const auto colour = [&](int row) {
        return m.data(m.index(row, 0), Qt::ForegroundRole).value<QBrush>().color();
    };
    EXPECT_NE(colour(0), colour(1));
    EXPECT_EQ(colour(1), colour(2));
}

// A batch reaches a view as one removal at the top and one insertion at the end, and leaves
// the same rows as the entries one by one.
TEST(TrafficModel, ABatchIsOneRemovalAndOneInsertion) {
    TrafficModel one, batched;
    std::vector<TrafficEntry> first, second;
    for (int i = 0; i < TrafficModel::kCapacity - 3; ++i)
        first.push_back(Entry(i * 1000, TrafficVerdict::Request, QString::number(i)));
    for (int i = TrafficModel::kCapacity - 3; i < TrafficModel::kCapacity + 7; ++i)
        second.push_back(Entry(i * 1000, TrafficVerdict::Request, QString::number(i)));
    for (const auto *lines : {&first, &second})
        for (const TrafficEntry &e : *lines)
            one.append(e);
    batched.append(first);
    QSignalSpy removed(&batched, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&batched, &QAbstractItemModel::rowsInserted);
    batched.append(second);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 0);
    EXPECT_EQ(removed[0][2].toInt(), 6); // the 7 oldest, in one go
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), TrafficModel::kCapacity - 10);
    EXPECT_EQ(inserted[0][2].toInt(), TrafficModel::kCapacity - 1);
    ASSERT_EQ(batched.rowCount(), one.rowCount());
    EXPECT_EQ(batched.toText(), one.toText());
    EXPECT_EQ(Text(batched, 0), QStringLiteral("7"));
    // Each row keeps its entry's number while rows come and go around it.
    EXPECT_EQ(batched.data(batched.index(0, 0), TrafficModel::kSequenceRole).toULongLong(), 7u);
}

// The bytes and the text, which a narrow column cuts, are whole in their tooltips: the
// frame 16 bytes a line.
TEST(TrafficModel, TooltipsHoldTheWholeBytesAndText) {
    TrafficModel m;
    TrafficEntry e =
        Entry(0, TrafficVerdict::Stored, QStringLiteral("应答 块 1，45 字节，CRC 正确，已存储"));
    e.bytes = QByteArray(45, '\x11');
    m.append(e);
    const QString bytes = m.data(m.index(0, TrafficModel::BytesColumn), Qt::ToolTipRole).toString();
    const QStringList lines = bytes.split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], tc::HexBytes(QByteArray(16, '\x11')));
    EXPECT_EQ(lines[2], tc::HexBytes(QByteArray(13, '\x11')));
    EXPECT_EQ(QStringList(lines).join(u' '), tc::HexBytes(e.bytes));
    EXPECT_EQ(m.data(m.index(0, TrafficModel::TextColumn), Qt::ToolTipRole).toString(), e.text);
    EXPECT_FALSE(m.data(m.index(0, TrafficModel::TimeColumn), Qt::ToolTipRole).isValid());
}

} // namespace
