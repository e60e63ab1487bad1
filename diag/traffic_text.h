#pragma once
#include "core/panel_events.h"
#include "diag/traffic_entry.h"

namespace tc {

// The monitor's lines for the facts of the line, in the panel's language with the Modbus
// terms as they stand:
//   a read request   "读 20 个寄存器，起始 20，站号 1"
//   a stored reply   "应答 块 1，45 字节，CRC 正确，已存储"
//   a CRC refusal    "拒收：CRC"
//   a late reply     "迟到的应答，属于块 0，未存储"
//   a write's echo   "写寄存器 1 = 255 的回显，已确认"
//   an exception     "异常 02（非法数据地址）"
//   our own request  "适配器回显的自身请求，已跳过"
TrafficEntry DescribeFrameSent(const FrameSentEvent &event);
TrafficEntry DescribeChunk(const ChunkEvent &event);
TrafficEntry DescribeReadUnanswered(const ReadUnansweredEvent &event);
// Only a released write makes a line of its own: a confirmed or refused one ended with a
// chunk, which has its line already.
std::optional<TrafficEntry> DescribeWriteEnded(const WriteEndedEvent &event);
// What the controller showed at a write's read position after its echo.
TrafficEntry DescribeWriteReadBack(const WriteReadBackEvent &event);

// The Modbus standard's name of an exception code ("非法数据地址" for 2), or "" when unknown.
QString ExceptionName(uint8_t code);

// "01 03 00 00 00 14 45 C5".
QString HexBytes(const QByteArray &bytes);

} // namespace tc
