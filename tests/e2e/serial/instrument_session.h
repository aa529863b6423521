// What the instrument's end-to-end tests share: the program recording the
// port at 1 MHz, worked with keys in a real terminal, and the recording read.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/e2e_menus.h"
#include "e2e/wav_file.h"
#include "ladder/wav_chunks.h"
#include "output/wave_tables.h"
#include "settings/settings.h"

namespace instrument_e2e {

using namespace e2e;

inline constexpr uint32_t RATE = 1000000;
inline constexpr double SAMPLE_TIME_32 = RATE / 32000.0;  // a 1.00 kHz sample, in recorded samples

inline std::vector<uint8_t> table_of(int16_t waveform, int16_t range) {
    const WaveTable& table = wave_tables[waveform][size_index_for_range(range)];
    return {table.samples, table.samples + table.sample_count};
}

inline void open_recording(TmuxDriver& tmux, const std::string& path, bool instrument) {
    TmuxDriver::Environment environment = {{"LPTGEN_PORT", "wav:" + path},
                                           {"LPTGEN_WAV_RATE", std::to_string(RATE)},
                                           {"LPTGEN_REALTIME", "0"},
                                           {"LANG", "C.UTF-8"}};
    if (instrument) {
        environment.emplace_back("LPTGEN_INSTRUMENT", "1");
    }
    open_main_screen(tmux, "tmux-256color", environment);
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
}

inline size_t recorded_from_first_write(const std::string& path) {
    const std::vector<uint8_t> samples = samples_so_far(path);
    const auto first =
        std::find_if(samples.begin(), samples.end(), [](uint8_t c) { return c != 0; });
    return static_cast<size_t>(samples.end() - first);
}

// Waits until the recording has grown by this many samples of signal.
inline void wait_for_more(const std::string& path, size_t samples) {
    const size_t target = recorded_from_first_write(path) + samples;
    ASSERT_TRUE(TmuxDriver::wait_until([&] { return recorded_from_first_write(path) >= target; },
                                       DEADLINE));
}

// One key, then what it must show.
inline void press(TmuxDriver& tmux, const char* key, int menu, bool output_on) {
    tmux.send_keys(key);
    ASSERT_TRUE(wait_for_bar(tmux, menu, output_on)) << tmux.capture();
}

inline void press_for_field(TmuxDriver& tmux, const char* key, const Field& field,
                            const char* shown) {
    tmux.send_keys(key);
    ASSERT_TRUE(wait_for_field(tmux, field, shown)) << tmux.capture();
}

inline void quit_and_check(TmuxDriver& tmux, const std::string& path) {
    tmux.send_keys("M-x");
    ASSERT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();
    EXPECT_TRUE(wav_matches_file(path));
}

}  // namespace instrument_e2e
