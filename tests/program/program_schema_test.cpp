/*
 * Checks saved program files against the JSON schema from both sides. Program windows save four
 * programs at the limits of the field ranges, and a Python script run as a child process must
 * accept them all without printing anything. The first saved file is then copied with one value
 * spoiled at a time, and both the panel's own loader and the script must refuse each copy.
 */
#include "program/program_file.h"
#include "program/program_window.h"

#include <QFile>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tc {
namespace {

const QString kSchemas = QStringLiteral(TC_SOURCE_DIR "/docs/schemas");

// An exitCode of -1 means no verdict, so a script that did not start, hung or crashed matches
// neither the 0 nor the 1 the test asks for.
struct Validation {
    int exitCode = -1;
    QString output;
};
Validation Validate(const QStringList &files) {
    QProcess p;
    // With stderr merged in, the check for empty output also catches Python's own warnings and
    // errors.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("python3"),
            QStringList{kSchemas + "/validate.py", kSchemas + "/program.schema.json"} + files);
    if (!p.waitForFinished(30000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll())};
}

// Programs at the edges of what the controller takes, with either decimal point.
std::vector<ControllerView> Views() {
    std::vector<ControllerView> views;
    for (int dp : {0, 1}) {
        ControllerView lowest, highest;
        lowest.decimalPoint = highest.decimalPoint = dp;
        // Each cell takes a bound of its own field's range, so one file meets the limits of S, T
        // and O together.
        for (int c = 0; c < kProgramCells; ++c) {
            const FieldRange &r = RangeOf(FieldOfCell(c));
            lowest.table.raw[static_cast<size_t>(c)] = r.lowest;
            highest.table.raw[static_cast<size_t>(c)] = r.highest;
        }
        // 247 is the highest Modbus slave address; the lowest view keeps the default station.
        highest.station = 247;
        views.push_back(lowest);
        views.push_back(highest);
    }
    return views;
}

// The files the program window saves are what the schema describes, with the panel's version
// filled in; and the schema refuses what the panel refuses.
TEST(ProgramSchema, SavedFilesAreValidAndRefusedOnesAreNot) {
    QTemporaryDir dir;
    QStringList saved;
    for (const ControllerView &view : Views()) {
        ProgramWindowLinks links;
        links.controller = [view] { return view; };
        links.folder = dir.path();
        ProgramWindow window(links, QFont());
        // The number of files saved so far gives p0.json to p3.json, so no window overwrites
        // another's file.
        const QString path = dir.filePath(QStringLiteral("p%1.json").arg(saved.size()));
        ASSERT_TRUE(window.saveTo(path));
        saved << path;
    }
    const Validation valid = Validate(saved);
    EXPECT_EQ(valid.exitCode, 0) << valid.output.toStdString();
    EXPECT_TRUE(valid.output.isEmpty()) << valid.output.toStdString();

    QFile in(saved.front());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(root.value("panel_version").toString(), QStringLiteral(TC_EXPECTED_VERSION));

    struct Bad {
        const char *name;
        int index;
        const char *key; // a cell's key, or "segment"
        int value;
    };
    // The index counts from 0, so index 2 is segment 3. A raw time of 20000 is 200.00 min, past
    // the limit of 99.99; "two-ones" numbers the second segment 1, which leaves 1 twice and 2
    // missing.
    const Bad bad[] = {
        {"t3-200min", 2, "time",    20000},
        {"o1-120pc",  0, "output",  1200 },
        {"t2-minus1", 1, "time",    -100 },
        {"two-ones",  1, "segment", 1    },
    };
    QStringList refused;
    for (const Bad &b : bad) {
        QJsonObject r = root;
        QJsonArray segments = r.value("segments").toArray();
        QJsonObject s = segments.at(b.index).toObject();
        if (QLatin1String(b.key) == QLatin1String("segment")) {
            s.insert("segment", b.value);
        } else {
            // Qt's JSON objects are values, so cell, segment and array are copies: each has to be
            // put back into its parent, or the written file would still be valid.
            QJsonObject cell = s.value(b.key).toObject();
            cell.insert("raw", b.value);
            s.insert(b.key, cell);
        }
        segments[b.index] = s;
        r.insert("segments", segments);
        const QString path = dir.filePath(QString::fromLatin1(b.name) + ".json");
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(r).toJson());
        out.close();
        EXPECT_FALSE(LoadProgramFile(path)) << b.name;
        const Validation v = Validate({path});
        EXPECT_EQ(v.exitCode, 1) << b.name;
        EXPECT_TRUE(v.output.contains(path)) << v.output.toStdString();
        refused << path;
    }
    // One run over many files names each bad one.
    const Validation all = Validate(saved + refused);
    EXPECT_EQ(all.exitCode, 1);
    for (const QString &path : refused)
        EXPECT_TRUE(all.output.contains(path)) << path.toStdString();
}

} // namespace
} // namespace tc
