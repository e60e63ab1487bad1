#pragma once
#include "params/register_layout.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace tc {

// One item of a parameter set as read from the controller.
struct ParameterEntry {
    QString menu; // "1".."4", or "" for an item of the panel's own displays
    QString name;
    bool readable = false;
    int readRegister = kNoRegister;
    int writeRegister = kNoRegister;
    uint16_t raw = 0; // the register's word (the low byte only for a low-byte item)
    QString text;     // as the panel shows it
};

// A backup file: where and when it was read, and every item of the register layout.
struct ParameterSet {
    static constexpr int kFormat = 1;
    int format = kFormat;
    QString panelVersion;
    QString time; // ISO 8601 with offset
    QString port;
    QString lineSettings; // "9600 8_N_2"
    int station = 1;
    int decimalPoint = 0;
    QString profile;
    std::vector<ParameterEntry> entries;

    const ParameterEntry *find(const QString &name) const;
};

// The text the panel shows for raw at the decimal point: scaled, or the choice's text.
QString ValueText(const LayoutItem &item, uint16_t raw, int decimalPoint);

QByteArray ParameterSetJson(const ParameterSet &set);
// False with a message for a file that is not a parameter set of a known format.
bool ParseParameterSet(const QByteArray &json, ParameterSet &set, QString *error);

bool SaveParameterSet(const ParameterSet &set, const QString &path, QString *error);
bool LoadParameterSet(const QString &path, ParameterSet &set, QString *error);

// "params-st1-20261215-100203.json"
QString BackupFileName(int station, const QDateTime &time);

} // namespace tc
