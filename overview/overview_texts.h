#pragma once
#include "overview/station_poller.h"

#include <QString>
#include <array>

namespace tc {

// The overview's columns, in their order.
enum class OverviewColumn { Station, Name, Pv, Sv, Output, Lamps, Program, Link, LastReply, Count };
inline constexpr int kOverviewColumns = static_cast<int>(OverviewColumn::Count);

// "站号", "名称", "PV", ...
QString OverviewHeader(OverviewColumn column);

// A row's texts. PV and SV are scaled with the decimal point read in the same round (one
// decimal place at decimal point 1), "—" until both blocks have answered; PV shows the
// controller's error text ("UUUL", "RAMF") as the panel's display does. The lamps are the
// captions of those lit ("AL1 MAN"); the program column "组 1 段 3". The link: "等待应答",
// "正常", or "通讯中断 12 秒" counted from the first unanswered read (nowMs). The last
// reply as hh:mm:ss of the local time, or "—".
// The panel's own station (ownStation) is read by the panel, not by the overview: its link is
// the panel's, panelSilence the text of the panel's silence mark ("通讯中断 12 秒", empty
// while the panel hears its station), marked "（面板站）"; its last reply is the panel's last
// stored reply.
std::array<QString, kOverviewColumns> OverviewRowTexts(const StationReading &reading, int64_t nowMs,
                                                       bool ownStation,
                                                       const QString &panelSilence = {});

} // namespace tc
