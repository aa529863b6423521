// The figures the sections give of many measures, each value taken from the
// measures in order; 0 where there are none.
#pragma once

#include <cstdint>
#include <vector>

// The value at index q x (n - 1), rounded down: 0.5 is the lower middle.
double quantile(std::vector<double> values, double q);

// The value at index share x (n - 1), rounded to the nearest.
double percentile(std::vector<double> values, double share);

// The value at index n / 2: the upper middle.
double median_of(std::vector<double> values);

// The intervals between successive stamps, in nanoseconds.
std::vector<double> intervals_of(const std::vector<int64_t>& stamps);
