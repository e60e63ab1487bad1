#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Every value each controller register held, read back from tcsim's history log ("<steady-clock
// microseconds> <register> <value>" per line, '#' starts a comment). A value counts as held
// over [its entry's time, the next entry's time) of the same register.
class RegisterTimeline {
  public:
    bool load(const std::string &path, std::string *error);

    // Whether `reg` held `value` at some moment of [fromUs, toUs].
    bool heldWithin(int reg, uint16_t value, int64_t fromUs, int64_t toUs) const;
    // The values `reg` took over [fromUs, toUs], for reports.
    std::vector<uint16_t> valuesWithin(int reg, int64_t fromUs, int64_t toUs) const;

    size_t entryCount() const { return m_count; }

  private:
    struct Entry {
        int64_t us;
        uint16_t value;
    };
    static constexpr int kRegisters = 64;
    std::vector<Entry> m_entries[kRegisters]; // per register, in time order
    size_t m_count = 0;
};
