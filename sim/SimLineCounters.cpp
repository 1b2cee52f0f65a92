/*
 * Fills and reads MsTally's fixed histogram of 0.01 ms bins.
 */
#include "SimLineCounters.h"

void MsTally::Add(double ms) {
    m_sum += ms;
    ++m_count;
    // Negatives land in bin 0, 20 ms or more in the last bin.
    ++m_bins[size_t(qBound(0.0, ms / kBinMs, double(kBins - 1)))];
}

double MsTally::Median() const {
    qint64 seen = 0;
    for (int i = 0; i < kBins; ++i) {
        seen += m_bins[size_t(i)];
        // Returns the centre of the first bin reaching half the count.
        if (2 * seen >= m_count && m_count > 0)
            return (i + 0.5) * kBinMs;
    }
    return 0;
}
