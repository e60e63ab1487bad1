#include "trend/trend_sample.h"

#include "monitor/register_image.h"

namespace tc {

TrendSample SampleFromImage(qint64 wallMs, const TRegisterImage &image) {
    const double divisor = DecimalPointDivisor(image.DecimalPoint);
    TrendSample sample;
    sample.wallMs = wallMs;
    sample.pv = image.PV / divisor;
    sample.sv = image.SV / divisor;
    sample.out = image.OUTL / 10.0;
    sample.statusWord = image.StatusWord;
    sample.runGroup = image.RunGroup;
    sample.runSegment = image.RunSegment;
    sample.decimalPoint = image.DecimalPoint;
    return sample;
}

} // namespace tc
