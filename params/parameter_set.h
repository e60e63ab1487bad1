#pragma once
#include "params/register_layout.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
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
// Format 2 (docs/backup-file.md, docs/schemas/backup.schema.json) writes a signed item's word
// as a signed number (PVOF -0.5 at decimal point 1 is -5) and each item's unit and
// description; format 1 wrote every word unsigned (65531). Both load, to the same words.
struct ParameterSet {
    static constexpr int kFormat = 2;
    static constexpr int kOldestFormat = 1;
    int format = kFormat; // as read; a file is always written in kFormat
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

// The panel's version, as the build names it ("1.0.0").
QString PanelVersion();

QByteArray ParameterSetJson(const ParameterSet &set);
// False with the reason (and set unchanged) for a file that is not a parameter set of a known
// format: not a JSON object, an unknown format, the station or decimal point missing or out of
// range, no items, an item of a name the panel does not know or twice, a register outside
// 0..65535, a word outside its item's range (a signed item -32768..65535, both forms of the
// same word; an unsigned one 0..65535; a low byte 0..255).
bool ParseParameterSet(const QByteArray &json, ParameterSet &set, QString *error);

bool SaveParameterSet(const ParameterSet &set, const QString &path, QString *error);
bool LoadParameterSet(const QString &path, ParameterSet &set, QString *error);

// What tells the file apart from the layout the panel uses now: another profile's name, an
// item read or written at other registers than the layout's. Empty when they agree. A file
// of another profile is not restored as if it were this one's; the window says these lines.
QStringList ProfileMismatches(const ParameterSet &file, const RegisterLayout &layout);

// "params-st1-20261215-100203.json"
QString BackupFileName(int station, const QDateTime &time);

} // namespace tc
