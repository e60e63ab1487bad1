#pragma once
#include "controller/register_table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace tc {

// One item of the register table as the connected controller lays it out: the built-in
// columns, or a profile's override of the write register, the read register and the scale.
struct LayoutItem {
    const RegisterItem *item = nullptr;
    int readRegister = kNoRegister; // any holding register, not only the polled blocks
    int writeRegister = kNoRegister;
    Scale scale = Scale::None;
    bool lowByte = false; // the value is the low byte of its register (the decimal point)

    QString name() const { return QString::fromLatin1(item->name.data(), int(item->name.size())); }
    bool readable() const { return readRegister != kNoRegister; }
};

// The register table as data: the built-in default, optionally overridden by a profile file:
//   {"format": 1, "name": "...", "items": {"ALD1": {"write": 38, "read": 38, "scale": "none"}}}
// with "write"/"read" a register 0..65535 or null (none) and "scale" one of "none", "10",
// "100", "dp". A profile is checked whole before anything changes.
class RegisterLayout {
  public:
    static constexpr int kFormat = 1;

    RegisterLayout(); // the built-in default
    const std::vector<LayoutItem> &items() const { return m_items; }
    const LayoutItem *find(const QString &name) const;
    // "内置" for the default, else the profile's name.
    QString profileName() const { return m_profileName; }
    bool isDefault() const { return m_default; }

    // Replaces the layout with the default overridden by the profile. False with a message
    // (and the layout unchanged) when the profile is not valid.
    bool loadProfile(const QByteArray &json, QString *error);
    bool loadProfileFile(const QString &path, QString *error);
    // The layout as a profile file: the format, the name and every item that differs from
    // the built-in table, with all three of its fields. The built-in layout gives
    // {"format": 1, "name": "内置", "items": {}}. Loading it gives this layout again.
    QByteArray profileJson() const;

    // Why the item cannot be written back and verified; empty when it can.
    QString restoreRefusal(const LayoutItem &item) const;
    // "P2, S1: 14" for every write register that two or more items share.
    QStringList sharedWriteRegisters() const;

  private:
    std::vector<LayoutItem> m_items;
    QString m_profileName;
    bool m_default = true;
};

} // namespace tc
