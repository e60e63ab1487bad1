/*
 * Turns one station's reading into the display texts of its table row. OverviewRowTexts starts the
 * value cells at a dash and replaces them as far as valuesKnown and statusKnown allow, then words
 * the link state and the last reply time. It reads no clock and keeps no state: the caller passes
 * the time and says whether the row is the panel's own station.
 */
#include "overview/overview_texts.h"

#include "controller/status_word.h"

#include <QDateTime>
#include <QStringList>

namespace tc {
namespace {

const char *const kHeaders[] = {"站号",   "名称", "PV",   "SV",      "输出",
                                "状态灯", "程序", "通讯", "最后应答"};
// A column added to the enum without a header here, or the reverse, stops the build.
static_assert(std::size(kHeaders) == static_cast<size_t>(OverviewColumn::Count));

const QString kNone = QStringLiteral("—");

// A temperature word as the panel shows it: one decimal place at decimal point 1.
QString Temperature(int16_t raw, int decimalPoint) {
    // Raw 1234 shows as 123.4 at decimal point 1 and as 1234 at any other value.
    if (decimalPoint == 1)
        return QString::number(raw / 10.0, 'f', 1);
    return QString::number(raw);
}

QString Latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

} // namespace

QString OverviewHeader(OverviewColumn column) {
    return QString::fromUtf8(kHeaders[static_cast<size_t>(column)]);
}

std::array<QString, kOverviewColumns> OverviewRowTexts(const StationReading &r, int64_t nowMs,
                                                       bool ownStation,
                                                       const QString &panelSilence) {
    std::array<QString, kOverviewColumns> t;
    auto at = [&t](OverviewColumn c) -> QString & { return t[static_cast<size_t>(c)]; };
    at(OverviewColumn::Station) = QString::number(r.id.station);
    at(OverviewColumn::Name) = r.id.name;
    at(OverviewColumn::Pv) = kNone;
    at(OverviewColumn::Sv) = kNone;
    at(OverviewColumn::Output) = kNone;
    if (r.valuesKnown) {
        const std::string_view error = r.statusKnown ? StatusErrorText(r.status) : "";
        at(OverviewColumn::Pv) = error.empty() ? Temperature(r.pv, r.decimalPoint) : Latin1(error);
        at(OverviewColumn::Sv) = Temperature(r.sv, r.decimalPoint);
        // In tenths whatever the decimal point: 505 shows as 50.5.
        at(OverviewColumn::Output) = QString::number(r.outl / 10.0, 'f', 1);
    }
    if (r.statusKnown) {
        QStringList lit;
        for (const StatusLamp &lamp : kStatusLamps)
            if (r.status & lamp.mask)
                lit << Latin1(lamp.caption);
        // With no lamp lit this is an empty text, the same as an unknown status leaves.
        at(OverviewColumn::Lamps) = lit.join(QLatin1Char(' '));
        at(OverviewColumn::Program) =
            QStringLiteral("组 %1 段 %2").arg(r.runGroup).arg(r.runSegment);
    } else {
        at(OverviewColumn::Program) = kNone;
    }
    switch (r.link) {
    case StationReading::Link::NotYet:
        at(OverviewColumn::Link) = QStringLiteral("等待应答");
        break;
    case StationReading::Link::Answering:
        at(OverviewColumn::Link) = QStringLiteral("正常");
        break;
    case StationReading::Link::Silent:
        // Whole seconds, rounded down: 12900 ms shows 12. A clock set back would give a negative
        // span, so it stops at 0.
        at(OverviewColumn::Link) = QStringLiteral("通讯中断 %1 秒")
                                       .arg(std::max<int64_t>(0, nowMs - r.silentSinceMs) / 1000);
        break;
    }
    if (ownStation) {
        if (!panelSilence.isEmpty())
            at(OverviewColumn::Link) = panelSilence;
        // Appended after the silence text may have replaced the link, so the mark shows in both
        // cases.
        at(OverviewColumn::Link) += QStringLiteral("（面板站）");
    }
    at(OverviewColumn::LastReply) =
        r.lastReplyMs
            ? QDateTime::fromMSecsSinceEpoch(r.lastReplyMs).toString(QStringLiteral("HH:mm:ss"))
            : kNone;
    return t;
}

} // namespace tc
