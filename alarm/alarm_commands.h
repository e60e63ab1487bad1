#pragma once
#include "publish/plant_commands.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <functional>

namespace tc {

class AlarmBook;
struct InMessage;
struct OutMessage;

// The plant's acknowledgement of a station's alarms: P/S/command/ack with the source's key
// ("AL1", "UUUL", "comm_lost" …) or "all" (every alarm of S waiting for one). Taken as the other
// plant commands are: refused, and said why, when it came retained, commands are off, the
// payload names no source, S has nothing to acknowledge, or Facts::budget acknowledgements
// were taken within the last hour; otherwise each alarm is acknowledged by
// "MQTT（客户端 ID）". Each is a line of the event log ("MQTT（…）：远程确认报警 站 3 AL1 已完成")
// and answered on P/S/command/result:
// {"time":"…","client_id":"…","command":"ack","value":"AL1","result":"done","reason":""}.
class AlarmCommands {
  public:
    AlarmCommands(AlarmBook &book, std::function<void(OutMessage)> send,
                  std::function<void(const QString &)> log);

    // With users on, the plant's client needs a role (the other plant commands' check, asked
    // after every other check): empty when clientId may acknowledge, else why not.
    void setRoleCheck(std::function<QString(const QString &clientId)> check) {
        m_roleCheck = std::move(check);
    }
    // True when message is an acknowledgement (handled, run or refused).
    bool handle(const InMessage &message, const PlantCommands::Facts &facts, int64_t wallMs);

  private:
    QString refusal(uint8_t station, const QByteArray &payload, const InMessage &message,
                    const PlantCommands::Facts &facts) const;

    AlarmBook &m_book;
    std::function<void(OutMessage)> m_send;
    std::function<void(const QString &)> m_log;
    std::function<QString(const QString &)> m_roleCheck;
    std::deque<int64_t> m_acks; // monotonic ms of each acknowledgement within the last hour
};

// The station of P/S/command/ack under prefix, or 0 for any other topic.
uint8_t AckCommandStation(const QString &prefix, const QByteArray &topic);

} // namespace tc
