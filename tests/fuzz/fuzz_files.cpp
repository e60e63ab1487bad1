// The files a user may get from someone else: the first byte picks the parser (2: the
// publishing settings; otherwise even: a backup file, odd: a register layout profile), the
// rest is the file.
// Whatever is accepted writes out in a form that reads back to the same bytes; whatever is
// refused names why and leaves the object it was read into as it was.
#include "params/parameter_set.h"
#include "params/register_layout.h"
#include "publish/publish_settings.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

void Backup(const QByteArray &file) {
    tc::ParameterSet set;
    set.station = 7;
    set.profile = QStringLiteral("before");
    set.entries.push_back({"1", "AL1", true, 4, 4, 0xFFFB, "-0.5"});
    const QByteArray before = tc::ParameterSetJson(set);
    QString error;
    if (!tc::ParseParameterSet(file, set, &error)) {
        Check(!error.isEmpty());
        Check(tc::ParameterSetJson(set) == before);
        return;
    }
    Check(!set.entries.empty());
    const QByteArray written = tc::ParameterSetJson(set);
    tc::ParameterSet again;
    Check(tc::ParseParameterSet(written, again, &error));
    Check(tc::ParameterSetJson(again) == written);
}

void Profile(const QByteArray &file) {
    tc::RegisterLayout layout;
    QString error;
    Check(layout.loadProfile(R"({"format": 1, "name": "before", "items": {"AL1": {"read": 9}}})",
                             &error));
    const QByteArray before = layout.profileJson();
    if (!layout.loadProfile(file, &error)) {
        Check(!error.isEmpty());
        Check(layout.profileJson() == before && layout.profileName() == QLatin1String("before"));
        return;
    }
    const QByteArray written = layout.profileJson();
    tc::RegisterLayout again;
    Check(again.loadProfile(written, &error));
    Check(again.profileJson() == written && again.profileName() == layout.profileName());
}

void Publish(const QByteArray &file) {
    tc::PublishSettings settings;
    settings.host = QStringLiteral("before");
    settings.port = 2;
    const tc::PublishSettings before = settings;
    QString error;
    if (!tc::ParsePublishSettings(file, settings, &error)) {
        Check(!error.isEmpty());
        Check(settings == before);
        return;
    }
    const QByteArray written = tc::PublishSettingsText(settings);
    tc::PublishSettings again;
    Check(tc::ParsePublishSettings(written, again, &error));
    Check(again == settings && tc::PublishSettingsText(again) == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray file(reinterpret_cast<const char *>(data + 1), static_cast<int>(size - 1));
    // The publishing settings go through QSettings and a file of their own (about 5 ms an
    // input against well under 1 ms for the JSON files), so only the one value 2 picks them.
    if (data[0] == 2)
        Publish(file);
    else if (data[0] % 2 == 0)
        Backup(file);
    else
        Profile(file);
    return 0;
}
