/*
 * Sorts the open descriptors of this process by what they point to, and checks a series of such
 * counts for leaks. The caller takes the baseline numbers first and passes them to each count;
 * every count then goes to add, which keeps a tally per kind and notes a violation. The violations
 * and the summary are read from those tallies at the end.
 */
#include "descriptor_check.h"

#include <QDir>
#include <QFileInfo>

#include <sstream>

namespace {

// The map is sorted by count, so its two ends are the lowest and highest seen: samples of 1, 3 and
// 1 give 1-3.
std::string Range(const std::map<int, int> &counts) {
    if (counts.empty())
        return "-";
    const int low = counts.begin()->first, high = counts.rbegin()->first;
    return low == high ? std::to_string(low) : std::to_string(low) + "-" + std::to_string(high);
}

} // namespace

std::set<int> OpenDescriptorNumbers() {
    std::set<int> numbers;
    // The System filter brings in links to devices, pipes and sockets, which Files alone would
    // leave out.
    const QStringList names = QDir(QStringLiteral("/proc/self/fd"))
                                  .entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        numbers.insert(name.toInt());
    return numbers;
}

DescriptorCount CountDescriptors(const QString &recordFolder, const std::set<int> &baseline) {
    DescriptorCount count;
    // Descriptor links name the file's real path: compare with the folder's, once it exists.
    const QDir dir(recordFolder);
    const QString real = dir.canonicalPath();
    // The closing slash keeps a sibling apart: /tmp/rec/ does not match a file in /tmp/rec2.
    const QString folder = (real.isEmpty() ? dir.absolutePath() : real) + QLatin1Char('/');
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // The listing's own descriptor is open while the directory is read, and gone by the time
    // its link would be read: an empty target.
    for (const QString &name : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFileInfo(fds.filePath(name)).symLinkTarget();
        if (target.isEmpty())
            continue;
        // Must come first: a terminal already open at the baseline would otherwise count as the
        // serial device.
        if (baseline.count(name.toInt()))
            ++count.other;
        else if (target.startsWith(QLatin1String("/dev/pts/")) ||
                 target.startsWith(QLatin1String("/dev/tty")))
            ++count.device;
        else if (QFileInfo(target).fileName().startsWith(QLatin1String("LCK..")))
            ++count.lock;
        else if (target.startsWith(folder))
            ++count.record;
        else
            ++count.other;
    }
    return count;
}

// Limits for device, lock and record descriptors hold from the first sample, and each kind is
// reported only once, at its first breach.
void DescriptorCheck::add(int64_t us, bool portOpen, const DescriptorCount &count) {
    m_device[count.device]++;
    m_lock[count.lock]++;
    m_record[count.record]++;
    const std::string at = " at " + std::to_string(us);
    const std::string port = portOpen ? " with the port open" : " with the port closed";
    // One descriptor is allowed while the port is open, none while it is closed.
    if (!m_deviceBroken && count.device > (portOpen ? 1 : 0)) {
        m_deviceBroken = true;
        m_violations.push_back(std::to_string(count.device) + " descriptors of the serial device" +
                               port + at);
    }
    if (!m_lockBroken && count.lock > (portOpen ? 1 : 0)) {
        m_lockBroken = true;
        m_violations.push_back(std::to_string(count.lock) + " descriptors of lock files" + port +
                               at);
    }
    if (!m_recordBroken && count.record > 4) {
        m_recordBroken = true;
        m_violations.push_back(std::to_string(count.record) +
                               " descriptors of the record folder open" + at);
    }
    if (us < m_warmUpEndUs)
        return;
    // The first sample after the warm-up sets the reference. Until a breach the map has that
    // single key, so 12 followed by 13 reports a change from 12 to 13.
    if (!m_otherBroken && !m_otherAfterWarmUp.empty() &&
        m_otherAfterWarmUp.count(count.other) == 0) {
        m_otherBroken = true;
        m_violations.push_back("other descriptors went from " +
                               std::to_string(m_otherAfterWarmUp.begin()->first) + " to " +
                               std::to_string(count.other) + at);
    }
    // Has to follow the check, or each new count would find itself in the map and pass.
    m_otherAfterWarmUp[count.other]++;
}

std::vector<std::string> DescriptorCheck::violations() const {
    std::vector<std::string> all = m_violations;
    // A run that ends within the warm-up has not tested the other descriptors, so it must not
    // pass. The message goes into the copy, which leaves the stored list unchanged.
    if (m_otherAfterWarmUp.empty())
        all.push_back("no descriptor sample after the warm-up");
    return all;
}

std::string DescriptorCheck::summary() const {
    std::ostringstream out;
    out << "device " << Range(m_device) << ", lock " << Range(m_lock) << ", record folder "
        << Range(m_record) << ", other after the warm-up";
    for (const auto &[count, samples] : m_otherAfterWarmUp)
        out << ' ' << count << " (x" << samples << ')';
    return out.str();
}
