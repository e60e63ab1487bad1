#pragma once
#include <QString>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// The process's open descriptors by what they refer to.
struct DescriptorCount {
    int device = 0; // terminals opened since the baseline: the serial device
    int lock = 0;   // device lock files ("LCK..NAME"), held while the port is open
    int record = 0; // files in the record folder: the record and the event log
    int other = 0;  // everything else: sockets, pipes, event descriptors, libraries' files
};

// Counts this process's open descriptors. Descriptors numbered in `baseline` (those the
// process had before the panel existed: the terminal it was started from among them) count as
// `other`, whatever they refer to.
DescriptorCount CountDescriptors(const QString &recordFolder, const std::set<int> &baseline);
// The numbers of the descriptors open now.
std::set<int> OpenDescriptorNumbers();

// Watches the descriptor counts of a long run, sample by sample, and says afterwards whether
// one leaked. The record and the event log open their files at the first stored reply and the
// serial device and its lock file come and go with the port, so the total moves by design;
// each kind is held to its own rule instead:
//  - the device, and its lock file: at most one descriptor each while the port is open (none
//    for a moment while a pulled device's port is being closed), none while it is closed;
//  - the record folder: at most four descriptors at any time, the record and the event log
//    each with the duplicate that its background fsync holds while it runs;
//  - everything else: one count throughout, from the end of the warm-up (libraries open
//    what they need during the first use).
class DescriptorCheck {
  public:
    explicit DescriptorCheck(int64_t warmUpEndUs) : m_warmUpEndUs(warmUpEndUs) {}

    void add(int64_t us, bool portOpen, const DescriptorCount &count);

    // One text per broken rule (the first sample that broke it), empty when none was broken.
    std::vector<std::string> violations() const;
    // "device 0-1, lock 0-1, record folder 0-3, other after the warm-up 9 (x1200)".
    std::string summary() const;

  private:
    int64_t m_warmUpEndUs;
    std::vector<std::string> m_violations;
    bool m_deviceBroken = false, m_lockBroken = false, m_recordBroken = false;
    bool m_otherBroken = false;
    std::map<int, int> m_device, m_lock, m_record; // count -> samples
    std::map<int, int> m_otherAfterWarmUp;
};
