/*
 * Median by sorting its own copy: 4, 1, 3, 2 gives 2.5.
 */
#include "bench/timing/frame_timing.h"

double Median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}
