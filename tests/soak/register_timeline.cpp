/*
 * Loads a log of register changes into one time-ordered list per register and answers which values
 * were in force during a window. Queries rely on the sort that ends the load; a second load adds
 * to the entries already there.
 */
#include "register_timeline.h"

#include <algorithm>
#include <fstream>
#include <sstream>

bool RegisterTimeline::load(const std::string &path, std::string *error) {
    std::ifstream in(path);
    if (!in) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        long long us = 0;
        int reg = 0;
        unsigned value = 0;
        if (!(fields >> us >> reg >> value) || reg < 0 || reg >= kRegisters || value > 0xFFFF)
            continue; // a line cut by the end of the run
        m_entries[reg].push_back({us, static_cast<uint16_t>(value)});
        ++m_count;
    }
    // The binary search in valuesWithin needs time order. A stable sort keeps entries with equal
    // stamps in file order, so the later line is the one in force.
    for (auto &entries : m_entries)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry &a, const Entry &b) { return a.us < b.us; });
    return true;
}

std::vector<uint16_t> RegisterTimeline::valuesWithin(int reg, int64_t fromUs, int64_t toUs) const {
    std::vector<uint16_t> values;
    if (reg < 0 || reg >= kRegisters)
        return values;
    const auto &entries = m_entries[reg];
    // The entry in force at fromUs is the last one at or before it; then every later one
    // up to toUs.
    auto it = std::upper_bound(entries.begin(), entries.end(), fromUs,
                               [](int64_t t, const Entry &e) { return t < e.us; });
    // With entries at 100, 200 and 300 and a window of 250 to 300, the search stops at 300 and
    // this steps back to 200, so both values are returned.
    if (it != entries.begin())
        --it;
    for (; it != entries.end() && it->us <= toUs; ++it)
        values.push_back(it->value);
    return values;
}

bool RegisterTimeline::heldWithin(int reg, uint16_t value, int64_t fromUs, int64_t toUs) const {
    const auto values = valuesWithin(reg, fromUs, toUs);
    return std::find(values.begin(), values.end(), value) != values.end();
}
