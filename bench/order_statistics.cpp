/*
 * Picks single order statistics out of unsorted measures and turns time stamps into the intervals
 * they are computed from.
 */
#include "bench/order_statistics.h"

#include <algorithm>
#include <cstddef>

namespace {

double value_at(std::vector<double>& values, size_t at) {
    // Reorders the vector, which is why the callers take theirs by value. The index must lie
    // inside it, so they test for empty first.
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}

}  // namespace

double quantile(std::vector<double> values, double q) {
    return values.empty()
               ? 0
               : value_at(values, static_cast<size_t>(q * static_cast<double>(values.size() - 1)));
}

double percentile(std::vector<double> values, double share) {
    return values.empty()
               ? 0
               : value_at(values, static_cast<size_t>(
                                      share * static_cast<double>(values.size() - 1) + 0.5));
}

double median_of(std::vector<double> values) {
    return values.empty() ? 0 : value_at(values, values.size() / 2);
}

std::vector<double> intervals_of(const std::vector<int64_t>& stamps) {
    std::vector<double> intervals;
    intervals.reserve(stamps.size());
    // Starting at 1 makes zero or one stamp give an empty result.
    for (size_t k = 1; k < stamps.size(); ++k) {
        intervals.push_back(static_cast<double>(stamps[k] - stamps[k - 1]));
    }
    return intervals;
}
