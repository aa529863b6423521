#include "output/sample_timing.h"

#include <cstdio>
#include <cstring>

SampleTiming sample_timing = TIMING_CLASSIC;

bool parse_sample_timing(const char* value, SampleTiming& timing, char* error, size_t error_size) {
    if (value == nullptr || std::strcmp(value, "classic") == 0) {
        timing = TIMING_CLASSIC;
        return true;
    }
    if (std::strcmp(value, "exact") == 0) {
        timing = TIMING_EXACT;
        return true;
    }
    std::snprintf(error, error_size, "LPTGEN_TIMING=\"%s\": must be classic or exact", value);
    return false;
}

int64_t samples_per_second(int16_t freq_value, int16_t freq_range, uint16_t sample_count) {
    int64_t hertz = freq_value;
    for (int decade = 4; decade < freq_range; ++decade) {
        hertz *= 10;
    }
    return hertz * sample_count;
}

void start_deadlines(SampleDeadlines& deadlines, int64_t t0, int64_t rate) {
    deadlines =
        SampleDeadlines{t0, NANOSECONDS_PER_SECOND / rate, NANOSECONDS_PER_SECOND % rate, rate, 0};
    advance_deadline(deadlines);
}
