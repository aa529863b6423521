// What a recording's header says against what its file holds.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "ladder/wav_chunks.h"

inline uint64_t file_size(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

// The header's sizes are exactly the file's: every sample it counts is there,
// and nothing is there that it does not count. Markers, where there are any,
// come in pairs: each run that started was stopped, whichever way the program ended.
inline testing::AssertionResult wav_matches_file(const std::string& path) {
    const WavChunks wav = read_wav_chunks(path);
    if (!wav.well_formed) {
        return testing::AssertionFailure() << path << ": " << wav.problem;
    }
    for (size_t k = 0; k < wav.cues.size(); ++k) {
        const bool start = wav.cues[k].label.rfind("start ", 0) == 0;
        if (start != (k % 2 == 0) || (!start && wav.cues[k].label != "stop")) {
            return testing::AssertionFailure()
                   << path << ": marker " << k << " is \"" << wav.cues[k].label << "\"";
        }
    }
    if (wav.cues.size() % 2 != 0) {
        return testing::AssertionFailure() << path << ": the last run has no stop marker";
    }
    return testing::AssertionSuccess()
           << path << ": " << wav.samples.size() << " samples, " << wav.cues.size() << " markers";
}
