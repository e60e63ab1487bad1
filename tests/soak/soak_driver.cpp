// The panel's side of the soak: the window with the real serial adapter on the offscreen
// platform, its own timers running, the port opened and "通讯" ticked as an operator would,
// for a set time against tcsim with faults. Every Timer1 tick it samples every fixed Display
// with a LineClockUs() stamp (tcsim's logs use the same steady clock) together with the
// process's RSS, CPU time and open descriptors (by kind: the serial device, the record folder's
// files, the rest). The samples go to the samples file as they are taken and are judged from
// it at the end, so that the driver's own memory does not grow with the run and the RSS
// figure is the panel's. When the port is lost (the device pulled) it presses the open button
// once a second until the port opens again. At the end of the fault
// phase it sends "clear" to tcsim's control pipe and keeps sampling for a settling phase.
//
// With --restore-minutes M, every M minutes of the fault phase it reads the controller's
// parameters (tc::ParameterReader) and writes back a variant of them (tc::ParameterRestore),
// both on the panel's own line master with the panel's register layout and event log: SV, AL1
// and P1 moved by a few counts, up at one restore and down at the next. The restore shares the
// line with the poll; under the fault mix it may fail, and the summary counts how each ended.
//
// Checked at the end (exit status 1 on any violation):
//  - every new value a Display shows is one the controller held for that register between
//    the last decode of the register's block minus kReadSlackUs and the sample, in the form
//    the Display shows it (a decimal-point Display: with a decimal point the controller held
//    since the panel last read it, or since that decode when the panel has not read it yet);
//  - from three poll cycles after the faults stop, every Display shows a value held within
//    the last kSettledWindowUs;
//  - RSS grows by less than 10 MB after the warm-up, CPU stays under 5 % of one core, and no
//    descriptor leaks (DescriptorCheck's rules);
//  - every function-06 request in tcsim's wire log is one the soak's restore sent (the same
//    eight bytes, framed by tcsim after the panel sent them), the panel sent no other write,
//    and every restore write the controller echoed is in its history log, so the Displays
//    are judged against the values the restore wrote.
//
// soak_driver --link PATH --history FILE --wire FILE --control FIFO --samples FILE
//             [--minutes M] [--settle-seconds S] [--restore-minutes M]
#include "app/message_box.h"
#include "app/panel_services.h"
#include "app/params_view.h"
#include "app/tform1.h"
#include "core/panel_core.h"
#include "descriptor_check.h"
#include "display_oracle.h"
#include "line/line_master.h"
#include "params/parameter_reader.h"
#include "params/parameter_restore.h"
#include "record/event_log.h"
#include "record/record_window.h"
#include "register_timeline.h"
#include "serial/line_clock.h"
#include "serial/serial_adapter.h"
#include "write_check.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int64_t kSecondUs = 1'000'000;
// A block's values are read by the controller at most this long before the chunk that
// carries them is decoded: the tick's request, the reply on the line, the 100 ms silence
// that ends the chunk and the 200 ms hold, with room for a loaded machine.
constexpr int64_t kReadSlackUs = 2 * kSecondUs;
constexpr int64_t kCycleUs = 1'500'000;             // three 500 ms ticks
constexpr int64_t kSettledWindowUs = 3 * kSecondUs; // one cycle plus the read slack
constexpr int64_t kWarmUpUs = 60 * kSecondUs;
constexpr double kMaxRssGrowthMb = 10;
constexpr double kMaxCpuPercent = 5;

const QString kCaptionOpen = QStringLiteral("打开串口");

// A backup read that failed is tried again this much later.
constexpr int64_t kBackupRetryUs = 5 * kSecondUs;
// A function-06 request framed by tcsim this long after the panel sent it is that request.
constexpr int64_t kWriteFramedWithinUs = 3 * kSecondUs;

// The items a soak restore moves, by how many counts, within the controller's ranges.
struct RestoreChange {
    const char *item;
    int step;
    int min, max;
};
constexpr RestoreChange kRestoreChanges[] = {
    {"SV",  5, 0,     4000},
    {"AL1", 3, -1999, 9999},
    {"P1",  2, 0,     9999},
};

struct DisplayRule {
    const char *control;
    int reg;
    Shown shown;
};

// Every fixed Display and the register it shows. PV, SV, S1 and S2 are read in block 0 and
// shown when block 1 is decoded.
constexpr DisplayRule kDisplays[] = {
    {"Memo3",  0,  Shown::FollowsDecimalPoint},
    {"Memo7",  1,  Shown::FollowsDecimalPoint},
    {"Memo12", 1,  Shown::Unsigned           },
    {"Memo14", 14, Shown::FollowsDecimalPoint},
    {"Memo16", 15, Shown::Hundredths         },
    {"Memo19", 16, Shown::Tenths             },
    {"Memo20", 17, Shown::FollowsDecimalPoint},
    {"Memo22", 18, Shown::Hundredths         },
    {"Memo25", 19, Shown::Tenths             },
    {"Memo26", 20, Shown::FollowsDecimalPoint},
    {"Memo28", 21, Shown::Hundredths         },
    {"Memo31", 22, Shown::Tenths             },
    {"Memo32", 23, Shown::FollowsDecimalPoint},
    {"Memo34", 24, Shown::Hundredths         },
    {"Memo35", 25, Shown::Tenths             },
    {"Memo38", 26, Shown::FollowsDecimalPoint},
    {"Memo40", 27, Shown::Hundredths         },
    {"Memo41", 28, Shown::Tenths             },
    {"Memo44", 29, Shown::FollowsDecimalPoint},
    {"Memo46", 30, Shown::Hundredths         },
    {"Memo47", 31, Shown::Tenths             },
    {"Memo50", 32, Shown::FollowsDecimalPoint},
    {"Memo52", 33, Shown::Hundredths         },
    {"Memo53", 34, Shown::Tenths             },
    {"Memo56", 35, Shown::FollowsDecimalPoint},
    {"Memo58", 36, Shown::Hundredths         },
    {"Memo59", 37, Shown::Tenths             },
    {"Memo62", 50, Shown::Signed             },
    {"Memo63", 51, Shown::Signed             },
};
constexpr int kDisplayCount = static_cast<int>(std::size(kDisplays));

// " (held 1000 with decimal point 1)": what the register and the decimal point held over the
// window, for a violation's text.
std::string Held(const RegisterTimeline &timeline, int reg, int64_t fromUs, int64_t toUs) {
    std::string out = " (held";
    for (const uint16_t v : timeline.valuesWithin(reg, fromUs, toUs))
        out += ' ' + std::to_string(static_cast<int16_t>(v));
    out += " with decimal point";
    for (const uint16_t v : timeline.valuesWithin(kDecimalPointRegister, fromUs, toUs))
        out += ' ' + std::to_string(v & 0xFF);
    return out + ")";
}

struct Sample {
    int64_t us = 0;
    bool portOpen = false;
    std::array<int64_t, 3> lastDecodeUs{}; // of each block, 0 before the first
    std::array<QString, kDisplayCount> texts;
};

// One line of the samples file, fields separated by tabs (an empty text as "-").
void WriteSample(std::ostream &out, const Sample &s) {
    out << s.us << '\t' << s.portOpen;
    for (const int64_t us : s.lastDecodeUs)
        out << '\t' << us;
    for (const QString &t : s.texts)
        out << '\t' << (t.isEmpty() ? std::string("-") : t.toStdString());
    out << '\n';
}

bool ReadSample(std::istream &in, Sample &s) {
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const QStringList fields = QString::fromStdString(line).split(QLatin1Char('\t'));
        if (fields.size() != 5 + kDisplayCount)
            return false;
        s.us = fields[0].toLongLong();
        s.portOpen = fields[1] == QLatin1String("1");
        for (int b = 0; b < 3; ++b)
            s.lastDecodeUs[b] = fields[2 + b].toLongLong();
        for (int i = 0; i < kDisplayCount; ++i)
            s.texts[i] = fields[5 + i] == QLatin1String("-") ? QString() : fields[5 + i];
        return true;
    }
    return false;
}

struct ProcessFigures {
    double rssMb = 0;
    double cpuSeconds = 0;
};

ProcessFigures MeasureProcess() {
    ProcessFigures p;
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    p.rssMb = static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e6;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    p.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return p;
}

struct Options {
    QString link;
    std::string history, wire, control, samples;
    double minutes = 30;
    double settleSeconds = 20;
    double restoreMinutes = 0; // 0: no restores
};

bool ParseOptions(const QStringList &args, Options &o) {
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString &name = args[i];
        const QString &value = args[i + 1];
        if (name == "--link")
            o.link = value;
        else if (name == "--history")
            o.history = value.toStdString();
        else if (name == "--wire")
            o.wire = value.toStdString();
        else if (name == "--control")
            o.control = value.toStdString();
        else if (name == "--samples")
            o.samples = value.toStdString();
        else if (name == "--minutes")
            o.minutes = value.toDouble();
        else if (name == "--settle-seconds")
            o.settleSeconds = value.toDouble();
        else if (name == "--restore-minutes")
            o.restoreMinutes = value.toDouble();
        else
            return false;
    }
    return !o.link.isEmpty() && !o.history.empty() && !o.wire.empty() && !o.control.empty() &&
           !o.samples.empty() && o.minutes > 0 && o.restoreMinutes >= 0;
}

std::string FrameText(const tc::RequestFrame &frame) {
    std::string text;
    char hex[4];
    for (const uint8_t b : frame) {
        std::snprintf(hex, sizeof hex, "%s%02X", text.empty() ? "" : " ", b);
        text += hex;
    }
    return text;
}

// A restore write the controller echoed: it held the value from before the echo.
struct AnsweredWrite {
    int reg = 0;
    uint16_t value = 0;
    int64_t sentUs = 0;
    int64_t endedUs = 0;
};

class SoakRun {
  public:
    SoakRun(TForm1 &form, const Options &o, std::set<int> baselineDescriptors)
        : m_form(form), m_options(o), m_baselineDescriptors(std::move(baselineDescriptors)) {}

    // A restore still running at the end is cancelled while the line master and the event log
    // are there, so that no outcome reaches it after it is gone.
    ~SoakRun() {
        if (m_restore && (m_restore->running() || m_backup->running())) {
            m_restore->cancel();
            m_backup->cancel();
            m_form.Core->line().cancelAll(tc::CancelReason::ByCaller);
        }
    }

    bool start() {
        m_samplesOut.open(m_options.samples, std::ios::out | std::ios::trunc);
        if (!m_samplesOut) {
            std::cerr << "soak_driver: cannot write " << m_options.samples << '\n';
            return false;
        }
        m_samplesOut << "# steady-clock microseconds, port open, last decode of blocks 0, 1, 2, "
                        "then the Displays:";
        for (const DisplayRule &r : kDisplays)
            m_samplesOut << ' ' << r.control;
        m_samplesOut << '\n';
        m_startUs = tc::LineClockUs();
        m_descriptors.emplace(m_startUs + kWarmUpUs);
        m_recordFolder = tc::RecordSettings::Load().folder;
        SetMessageHook([this](const QString &text) { m_messages[text]++; });
        m_form.ComboBox4->setEditText(m_options.link);
        m_form.ComboBox4Change();
        m_form.BitBtn7->click();
        if (!m_form.CheckBox2->isChecked())
            m_form.CheckBox2->click();
        QObject::connect(m_form.Core, &tc::PanelCore::blockStored, &m_form,
                         [this](const tc::BlockStoredEvent &e) { noteDecode(e); });
        QObject::connect(m_form.Comm1, &tc::SerialLink::portLost, &m_form,
                         [this] { ++m_portLosses; });
        QObject::connect(m_form.Timer1, &QTimer::timeout, &m_form, [this] { sample(); });
        tc::LineMaster &line = m_form.Core->line();
        QObject::connect(&line, &tc::LineMaster::requestSent, &m_context,
                         [this](const tc::LineRequest &r, const tc::RequestFrame &frame,
                                int64_t us) { noteSent(r, frame, us); });
        QObject::connect(
            &line, &tc::LineMaster::requestEnded, &m_context,
            [this](const tc::LineRequest &r, const tc::LineOutcome &o) { noteEnded(r, o); });
        if (m_options.restoreMinutes > 0 && !startRestores())
            return false;
        return true;
    }

    int finish();

  private:
    bool startRestores() {
        auto *params = m_form.findChild<ParamsView *>(QStringLiteral("ParamsView"));
        if (!params) {
            std::cerr << "soak_driver: the panel has no parameter view (its register layout)\n";
            return false;
        }
        tc::LineMaster &line = m_form.Core->line();
        const tc::RegisterLayout &layout = params->layout();
        m_backup = std::make_unique<tc::ParameterReader>(line, layout);
        m_restore =
            std::make_unique<tc::ParameterRestore>(line, layout, m_form.Services->eventLog());
        QObject::connect(m_backup.get(), &tc::ParameterReader::finished, &m_context,
                         [this](bool ok, const QString &) { backupRead(ok); });
        QObject::connect(
            m_restore.get(), &tc::ParameterRestore::finished, &m_context,
            [this](tc::ParameterRestore::Ending e, const QString &text) { restoreEnded(e, text); });
        if (tc::EventLog *log = m_form.Services->eventLog())
            QObject::connect(log, &tc::EventLog::eventLogged, &m_context,
                             [this](const tc::LoggedEvent &e) {
                                 if (e.text.startsWith(QStringLiteral("恢复")))
                                     ++m_restoreEvents;
                             });
        m_nextRestoreUs = m_startUs + restoreIntervalUs();
        return true;
    }

    int64_t restoreIntervalUs() const {
        return static_cast<int64_t>(m_options.restoreMinutes * 60e6);
    }

    // At a tick of the fault phase: the backup read that starts the next restore, when due.
    void maybeStartRestore(int64_t now, bool portOpen) {
        const bool faultPhase =
            static_cast<double>(now - m_startUs) < m_options.minutes * 60e6 && !m_clearedUs;
        if (!m_restore || !faultPhase || now < m_nextRestoreUs || m_backup->running() ||
            m_restore->running() || !portOpen || !m_form.CheckBox2->isChecked())
            return;
        ++m_backupReads;
        m_backup->start();
    }

    void backupRead(bool ok) {
        if (!ok) {
            ++m_backupFailures;
            m_nextRestoreUs = tc::LineClockUs() + kBackupRetryUs;
            return;
        }
        tc::ParameterSet file = m_backup->set();
        const int sign = m_restoresStarted % 2 == 0 ? 1 : -1;
        for (const RestoreChange &c : kRestoreChanges) {
            const QString name = QString::fromLatin1(c.item);
            const tc::LayoutItem *item = findLayoutItem(name);
            auto entry = std::find_if(file.entries.begin(), file.entries.end(),
                                      [&](const tc::ParameterEntry &e) { return e.name == name; });
            if (!item || entry == file.entries.end() || !entry->readable)
                continue;
            const int held = static_cast<int16_t>(entry->raw);
            int moved = held + sign * c.step;
            if (moved < c.min || moved > c.max)
                moved = held - sign * c.step;
            entry->raw = static_cast<uint16_t>(static_cast<int16_t>(moved));
            entry->text = tc::ValueText(*item, entry->raw, file.decimalPoint);
        }
        ++m_restoresStarted;
        tc::ParameterRestore::Options options;
        options.fileName = QStringLiteral("soak-restore-%1.json").arg(m_restoresStarted);
        m_restore->start(file, options);
    }

    const tc::LayoutItem *findLayoutItem(const QString &name) const {
        auto *params = m_form.findChild<ParamsView *>(QStringLiteral("ParamsView"));
        return params ? params->layout().find(name) : nullptr;
    }

    void restoreEnded(tc::ParameterRestore::Ending ending, const QString &text) {
        m_restoreEndings[ending]++;
        m_restoreItemsWritten += m_restore->written();
        for (const tc::ParameterRestore::ItemResult &r : m_restore->results())
            if (!r.ok)
                ++m_restoreItemsFailed;
        m_restoreItemsPlanned += m_restore->planned();
        std::printf("soak: restore %d at %.1f min: %s\n", m_restoresStarted,
                    static_cast<double>(tc::LineClockUs() - m_startUs) / 60e6,
                    text.toUtf8().constData());
        std::fflush(stdout);
        // The next one at its place in the rhythm, and never at once after this one.
        const int64_t now = tc::LineClockUs();
        while (m_nextRestoreUs <= now)
            m_nextRestoreUs += restoreIntervalUs();
    }

    // Every write the line master hands to the line: the soak's restore's go on the list the
    // wire log is matched against; any other is a violation of its own.
    void noteSent(const tc::LineRequest &r, const tc::RequestFrame &frame, int64_t us) {
        if (r.kind != tc::RequestKind::Write)
            return;
        const bool restoreWrite =
            r.purpose == tc::RequestPurpose::RestoreWrite && m_restore && m_restore->running();
        (restoreWrite ? m_restoreWrites : m_otherWrites).push_back({us, FrameText(frame)});
    }

    void noteEnded(const tc::LineRequest &r, const tc::LineOutcome &o) {
        if (r.kind == tc::RequestKind::Write && r.purpose == tc::RequestPurpose::RestoreWrite &&
            o.result == tc::RequestResult::Answered)
            m_answeredWrites.push_back({r.first, r.value, o.sentUs, o.endedUs});
    }

    // A block stored from a reply (after the reply's hold on the line).
    void noteDecode(const tc::BlockStoredEvent &e) {
        if (e.block >= 0 && e.block < 3) {
            m_lastDecodeUs[static_cast<size_t>(e.block)] = e.lineUs;
            ++m_decodes;
        }
    }

    void sample() {
        const int64_t now = tc::LineClockUs();
        Sample s;
        s.us = now;
        s.portOpen = m_form.BitBtn7->text() != kCaptionOpen;
        for (int i = 0; i < kDisplayCount; ++i)
            s.texts[i] = m_form.findChild<QLineEdit *>(kDisplays[i].control)->text();
        s.lastDecodeUs = m_lastDecodeUs;
        WriteSample(m_samplesOut, s);
        ++m_sampleCount;

        const ProcessFigures p = MeasureProcess();
        if (now - m_startUs >= kWarmUpUs && !m_warm) {
            m_warm = p;
            m_warmUs = now;
        }
        m_descriptors->add(now, s.portOpen,
                           CountDescriptors(m_recordFolder, m_baselineDescriptors));
        m_last = p;
        m_maxRss = std::max(m_maxRss, p.rssMb);

        if (!s.portOpen && now - m_lastOpenTryUs >= kSecondUs) {
            m_lastOpenTryUs = now;
            ++m_openTries;
            m_form.BitBtn7->click(); // fails with the message while the device is away
            if (m_form.BitBtn7->text() != kCaptionOpen && !m_form.CheckBox2->isChecked())
                m_form.CheckBox2->click();
        }
        maybeStartRestore(now, s.portOpen);

        const double elapsedMin = static_cast<double>(now - m_startUs) / 60e6;
        if (!m_clearedUs && elapsedMin >= m_options.minutes) {
            std::ofstream control(m_options.control);
            control << "clear" << std::endl;
            m_clearedUs = now;
        }
        if (m_clearedUs && s.portOpen && !m_settledFromUs)
            m_settledFromUs = now + 3 * kCycleUs;
        if (m_clearedUs &&
            now - *m_clearedUs >= static_cast<int64_t>(m_options.settleSeconds * 1e6))
            QApplication::quit();
    }

    TForm1 &m_form;
    Options m_options;
    QObject m_context; // of the connections made after the start's, gone with the run
    int64_t m_startUs = 0;
    std::array<int64_t, 3> m_lastDecodeUs{};
    uint64_t m_decodes = 0;
    int m_portLosses = 0;
    int m_openTries = 0;
    int64_t m_lastOpenTryUs = 0;
    std::optional<int64_t> m_clearedUs;
    std::optional<int64_t> m_settledFromUs;
    std::ofstream m_samplesOut;
    uint64_t m_sampleCount = 0;
    std::map<QString, int> m_messages;
    std::set<int> m_baselineDescriptors; // open before the window existed
    QString m_recordFolder;
    std::optional<DescriptorCheck> m_descriptors;
    std::optional<ProcessFigures> m_warm;
    int64_t m_warmUs = 0;
    ProcessFigures m_last;
    double m_maxRss = 0;

    // The restores (--restore-minutes).
    std::unique_ptr<tc::ParameterReader> m_backup;
    std::unique_ptr<tc::ParameterRestore> m_restore;
    int64_t m_nextRestoreUs = 0;
    int m_backupReads = 0;
    int m_backupFailures = 0;
    int m_restoresStarted = 0;
    std::map<tc::ParameterRestore::Ending, int> m_restoreEndings;
    int m_restoreItemsPlanned = 0;
    int m_restoreItemsWritten = 0;
    int m_restoreItemsFailed = 0;
    int m_restoreEvents = 0;
    std::vector<WriteFrame> m_restoreWrites; // as sent, in order
    std::vector<WriteFrame> m_otherWrites;
    std::vector<AnsweredWrite> m_answeredWrites;
};

const char *EndingText(tc::ParameterRestore::Ending e) {
    using E = tc::ParameterRestore::Ending;
    switch (e) {
    case E::Done:
        return "done";
    case E::Refused:
        return "refused";
    case E::NeedsConfirmation:
        return "needing confirmation";
    case E::Incomplete:
        return "incomplete";
    case E::Cancelled:
        return "cancelled";
    case E::Failed:
        return "failed";
    }
    return "?";
}

int SoakRun::finish() {
    int violations = 0;
    auto violation = [&](const std::string &what) {
        if (++violations <= 50)
            std::cout << "VIOLATION " << what << '\n';
    };

    RegisterTimeline timeline;
    std::string error;
    if (!timeline.load(m_options.history, &error)) {
        std::cout << "VIOLATION " << error << '\n';
        return 1;
    }

    // Values shown: each new text against the controller's history. A decimal-point Display
    // is judged with the decimal point the controller held from the panel's last read of it
    // (block 2) or, before the panel has read it, from the read of the value itself.
    const DisplayOracle oracle(timeline);
    constexpr int kDecimalPointBlock = kDecimalPointRegister / 20;
    m_samplesOut.close();
    std::ifstream samplesIn(m_options.samples);
    std::array<QString, kDisplayCount> previous;
    uint64_t changes = 0, settledChecks = 0, samplesRead = 0;
    Sample s;
    while (ReadSample(samplesIn, s)) {
        ++samplesRead;
        for (int i = 0; i < kDisplayCount; ++i) {
            const DisplayRule &rule = kDisplays[i];
            const QString &text = s.texts[i];
            const bool changed = text != previous[i];
            previous[i] = text;
            if (!ReadShownNumber(text))
                continue;
            const int64_t decoded = s.lastDecodeUs[rule.reg / 20];
            const int64_t pointRead = s.lastDecodeUs[kDecimalPointBlock];
            const auto sinceRead = [&](int64_t valueFromUs) {
                return pointRead > 0 ? std::min(valueFromUs, pointRead - kReadSlackUs)
                                     : valueFromUs;
            };
            if (changed && decoded > 0) {
                ++changes;
                const int64_t from = decoded - kReadSlackUs;
                if (!oracle.heldWithin(rule.reg, rule.shown, text, from, s.us, sinceRead(from)))
                    violation(std::string(rule.control) + " showed '" + text.toStdString() +
                              "' at " + std::to_string(s.us) + ", not held by register " +
                              std::to_string(rule.reg) + Held(timeline, rule.reg, from, s.us) +
                              " since its block's read");
            }
            if (m_settledFromUs && s.us >= *m_settledFromUs) {
                ++settledChecks;
                const int64_t from = s.us - kSettledWindowUs;
                if (!oracle.heldWithin(rule.reg, rule.shown, text, from, s.us, sinceRead(from)))
                    violation(std::string(rule.control) + " still showed '" + text.toStdString() +
                              "' at " + std::to_string(s.us) + " after the faults stopped");
            }
        }
    }
    if (samplesRead != m_sampleCount)
        violation("the samples file holds " + std::to_string(samplesRead) + " of " +
                  std::to_string(m_sampleCount) + " samples");
    if (!m_settledFromUs || settledChecks == 0)
        violation("the panel never polled again after the faults stopped");

    // Writes: each function-06 request tcsim framed is one of the restore's, matched once.
    int framesRead = 0;
    std::vector<WriteFrame> framed;
    if (!ReadFramedWrites(m_options.wire, &framed, &framesRead))
        violation("cannot read " + m_options.wire);
    const WriteMatch writes = MatchFramedWrites(framed, m_restoreWrites, kWriteFramedWithinUs);
    for (const WriteFrame &w : writes.unmatched)
        violation("function-06 request " + w.bytes + " framed by the controller at " +
                  std::to_string(w.us) + " that no restore of the soak sent");
    for (const WriteFrame &w : m_otherWrites)
        violation("the panel sent function-06 request " + w.bytes + " at " + std::to_string(w.us) +
                  ", not a restore's write");
    if (framesRead == 0)
        violation("no request reached the controller");
    // The restore's values are in the history the Displays are judged against.
    int answeredInHistory = 0;
    for (const AnsweredWrite &w : m_answeredWrites) {
        if (timeline.heldWithin(w.reg, w.value, w.sentUs, w.endedUs))
            ++answeredInHistory;
        else
            violation("restore write of " + std::to_string(static_cast<int16_t>(w.value)) +
                      " to register " + std::to_string(w.reg) + ", echoed at " +
                      std::to_string(w.endedUs) + ", is not in the controller's history");
    }
    if (m_restore && m_restoresStarted == 0)
        violation("no restore started");

    const double wallSeconds = static_cast<double>(tc::LineClockUs() - m_startUs) / 1e6;
    double cpuPercent = 0, rssGrowth = 0;
    if (m_warm) {
        const double span = static_cast<double>(tc::LineClockUs() - m_warmUs) / 1e6;
        cpuPercent = 100 * (m_last.cpuSeconds - m_warm->cpuSeconds) / span;
        rssGrowth = m_last.rssMb - m_warm->rssMb;
    } else {
        violation("run shorter than the warm-up: no CPU or memory figures");
    }
    if (cpuPercent >= kMaxCpuPercent)
        violation("CPU " + std::to_string(cpuPercent) + " %");
    if (rssGrowth >= kMaxRssGrowthMb)
        violation("RSS grew " + std::to_string(rssGrowth) + " MB");
    for (const std::string &leak : m_descriptors->violations())
        violation(leak);

    std::printf("soak: %.1f min, %llu samples, %llu decodes, %d frames read by the controller, "
                "%zu history entries\n",
                wallSeconds / 60, static_cast<unsigned long long>(m_sampleCount),
                static_cast<unsigned long long>(m_decodes), framesRead, timeline.entryCount());
    std::printf("soak: %llu display changes checked, %llu settled checks, %d port losses, "
                "%d open presses after a loss\n",
                static_cast<unsigned long long>(changes),
                static_cast<unsigned long long>(settledChecks), m_portLosses, m_openTries);
    for (const auto &[text, count] : m_messages)
        std::printf("soak: message \"%s\" x %d\n", text.toUtf8().constData(), count);
    std::printf("soak: CPU %.2f %% of one core after the warm-up, RSS %.1f MB at the warm-up, "
                "%.1f MB at the end (growth %.2f MB, peak %.1f MB)\n",
                cpuPercent, m_warm ? m_warm->rssMb : 0.0, m_last.rssMb, rssGrowth, m_maxRss);
    std::printf("soak: descriptors: %s\n", m_descriptors->summary().c_str());
    std::printf("soak: function-06 requests on the line: %zu (%d the restores' writes, %d "
                "others)\n",
                framed.size(), writes.matched, static_cast<int>(writes.unmatched.size()));
    if (m_restore) {
        int ended = 0;
        std::string endings;
        for (const auto &[ending, count] : m_restoreEndings) {
            ended += count;
            endings += ", " + std::to_string(count) + ' ' + EndingText(ending);
        }
        std::printf("soak: restores every %.1f min: %d backup reads (%d failed), %d restores "
                    "started, %d ended%s%s\n",
                    m_options.restoreMinutes, m_backupReads, m_backupFailures, m_restoresStarted,
                    ended, endings.c_str(), m_restore->running() ? ", 1 still running" : "");
        std::printf("soak: restore items: %d planned, %d written, %d failed; %zu writes sent, "
                    "%d framed by the controller, %zu echoed (%d of them in its history); "
                    "%d restore lines in the event log\n",
                    m_restoreItemsPlanned, m_restoreItemsWritten, m_restoreItemsFailed,
                    m_restoreWrites.size(), writes.matched, m_answeredWrites.size(),
                    answeredInHistory, m_restoreEvents);
    }
    std::printf("soak: %s, %d violations\n", violations ? "FAILED" : "passed", violations);

    return violations ? 1 : 0;
}

} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    Options options;
    if (!ParseOptions(app.arguments(), options)) {
        std::cerr << "usage: soak_driver --link PATH --history FILE --wire FILE --control FIFO "
                     "--samples FILE [--minutes M] [--settle-seconds S] "
                     "[--restore-minutes M]\n";
        return 2;
    }
    std::set<int> baseline = OpenDescriptorNumbers();
    TForm1 form(new tc::SerialAdapter);
    form.show();
    SoakRun run(form, options, std::move(baseline));
    if (!run.start())
        return 2;
    app.exec();
    return run.finish();
}
