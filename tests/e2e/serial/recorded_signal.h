// A recording of the virtual ladder read back as the port wrote it: its runs
// of equal samples (one a write), which write of the table each run shows, and
// the frequency the recording's own clock gives the signal.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/e2e_session.h"
#include "e2e/wav_file.h"
#include "ladder/wav_chunks.h"

namespace e2e {

struct Recording {
    bool header_valid = false;
    uint32_t rate = 0;
    std::vector<uint8_t> samples;
    std::vector<WavCue> cues;
};

// Reads an 8-bit mono PCM WAV file; the header is valid if its sizes match the file.
inline Recording read_recording(const std::string& path) {
    const WavChunks wav = read_wav_chunks(path);
    Recording recording;
    recording.header_valid = wav.well_formed && wav.unsigned_8_bit_mono;
    recording.rate = wav.rate;
    recording.samples = wav.samples;
    recording.cues = wav.cues;
    return recording;
}

struct SampleRun {
    uint8_t code;
    size_t start;
};

// The recording (which starts at the first write) as runs of equal samples: one
// run a write.
inline std::vector<SampleRun> runs_of(const std::vector<uint8_t>& samples) {
    std::vector<SampleRun> runs;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (runs.empty() || samples[i] != runs.back().code) {
            runs.push_back({samples[i], i});
        }
    }
    return runs;
}

using Table = std::vector<uint8_t>;

// The number of the write that each run shows, counted from the table's sample
// 0 in the first. Writes closer together than one recorded sample (exact timing
// catching up after the loop was preempted) leave no run of their own: a run then
// skips ahead in the table, and the count is the fewest writes that fit. -1
// where a run's code is nowhere ahead in the table.
inline std::vector<long> write_numbers(const std::vector<SampleRun>& runs, const Table& table) {
    const auto length = static_cast<long>(table.size());
    std::vector<long> numbers;
    long write = -1;
    for (const SampleRun& run : runs) {
        long ahead = 1;
        while (ahead <= length &&
               table[static_cast<size_t>((write + ahead) % length)] != run.code) {
            ++ahead;
        }
        if (ahead > length) {
            return std::vector<long>(runs.size(), -1);
        }
        write += ahead;
        numbers.push_back(write);
    }
    return numbers;
}

// Periods a second from periods measured in recorded samples: the rate over
// their median, so that an outlier does not count; 0 where there are none.
inline double frequency_of_periods(std::vector<double> periods, double rate) {
    if (periods.empty()) {
        return 0;
    }
    std::nth_element(periods.begin(), periods.begin() + static_cast<long>(periods.size() / 2),
                     periods.end());
    return rate / periods[periods.size() / 2];
}

// Periods a second over the run, from the starts of the periods whose first
// write shows. A period that began late (the loop was preempted) is an
// outlier, and so is a span across a stop (the signal goes on a little later),
// so this is the median over spans of 50 periods (or half the run if shorter).
inline double frequency_of(const std::vector<SampleRun>& runs, const std::vector<long>& numbers,
                           long table_length, uint32_t rate) {
    std::vector<long> period_start(static_cast<size_t>(numbers.back() / table_length + 1), -1);
    for (size_t k = 0; k < runs.size(); ++k) {
        if (numbers[k] % table_length == 0) {
            period_start[static_cast<size_t>(numbers[k] / table_length)] =
                static_cast<long>(runs[k].start);
        }
    }
    const size_t span = std::min<size_t>(50, period_start.size() / 2);
    std::vector<double> periods;
    for (size_t p = span; p < period_start.size(); ++p) {
        if (period_start[p] >= 0 && period_start[p - span] >= 0) {
            periods.push_back(static_cast<double>(period_start[p] - period_start[p - span]) /
                              static_cast<double>(span));
        }
    }
    return frequency_of_periods(periods, rate);
}

// Waits until the recording holds this many samples of the signal.
inline bool wait_for_signal(const std::string& path, size_t samples) {
    return TmuxDriver::wait_until([&] { return samples_so_far(path).size() > samples; }, DEADLINE);
}

}  // namespace e2e
