/*
 * Makes trend samples from register images, record rows and record files. Each way ends in
 * SampleFromRow, so a live sample and one read back from a file get their fields by the same copy.
 */
#include "trend/trend_sample.h"

#include "controller/register_image.h"
#include "record/record_reader.h"
#include "record/record_row.h"

namespace tc {

// The record row holds exactly what the trend draws, as shown.
TrendSample SampleFromImage(qint64 wallMs, const TRegisterImage &image) {
    return SampleFromRow(RowFromImage(image, wallMs));
}

TrendSample SampleFromRow(const RecordRow &row) {
    // gapBefore is not set here and stays false, so these samples are parted only by the history's
    // gapSeconds.
    TrendSample sample;
    sample.wallMs = row.wallMs;
    sample.pv = row.pv;
    sample.sv = row.sv;
    sample.out = row.out;
    sample.statusWord = row.statusWord;
    sample.runGroup = row.runGroup;
    sample.runSegment = row.runSegment;
    sample.decimalPoint = row.decimalPoint;
    return sample;
}

RecordSamples ReadRecordSamplesWithin(const QString &path, qint64 maxBytes) {
    const RecordTail tail = ReadRecordTail(path, maxBytes);
    RecordSamples read;
    read.fileBytes = tail.fileBytes;
    read.fromOffset = tail.fromOffset;
    // Offset and flag travel with the rows so that the window can say how much was left out.
    read.cut = tail.cut;
    read.samples.reserve(tail.rows.size());
    for (const RecordRow &row : tail.rows)
        read.samples.push_back(SampleFromRow(row));
    return read;
}

RecordSamples ReadRecordSamples(const QString &path) {
    return ReadRecordSamplesWithin(path, kRecordOpenBytes);
}

} // namespace tc
