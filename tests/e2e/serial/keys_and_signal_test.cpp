// What keys do to the signal, end to end, recorded at 1 MHz: with exact timing
// (the default) keys that change neither frequency nor waveform leave the
// 1.00 kHz sine exactly as if they had not been pressed, every write on one
// time grid; a new waveform follows the old one's last write by one sample
// period; the recording is marked only where the signal changed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_menus.h"
#include "ladder/wav_chunks.h"
#include "output/wave_tables.h"
#include "settings/settings.h"

namespace {

using namespace e2e;

constexpr uint32_t RATE = 1000000;
constexpr double SAMPLE_PERIOD = 1e6 / 32000.0;  // 31.25 recorded samples a write

const uint8_t sine_32[32] = {28,  30,  36,  45,  57,  72,  90,  108, 128, 148, 166,
                             184, 199, 211, 220, 226, 227, 226, 220, 211, 199, 184,
                             166, 148, 128, 108, 90,  72,  57,  45,  36,  30};

struct Hold {
    uint8_t code;
    size_t start;
    size_t length;
};

// The recording (which starts at the first write) as holds of one code.
std::vector<Hold> holds_of(const std::vector<uint8_t>& samples, size_t end) {
    std::vector<Hold> holds;
    for (size_t i = 0; i < end; ++i) {
        if (holds.empty() || samples[i] != holds.back().code) {
            holds.push_back({samples[i], i, 0});
        }
        ++holds.back().length;
    }
    return holds;
}

bool grows_by(const std::string& path, size_t samples) {
    const size_t before = samples_so_far(path).size();
    return TmuxDriver::wait_until([&] { return samples_so_far(path).size() > before + samples; },
                                  DEADLINE);
}

// A key and the screen's answer to it.
void press(TmuxDriver& tmux, const std::string& key, const std::function<bool()>& shown) {
    tmux.send_keys(key);
    ASSERT_TRUE(shown()) << key << "\n" << tmux.capture();
}

TEST(KeysAndSignal, KeysThatChangeNothingLeaveTheSineOnItsGrid) {
    TmuxDriver tmux(test_name());
    const std::string path = tmux.file("keys.wav");
    open_main_screen(tmux, "tmux-256color",
                     {{"LPTGEN_PORT", "wav:" + path},
                      {"LPTGEN_WAV_RATE", std::to_string(RATE)},
                      {"LANG", "C.UTF-8"}});
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    press(tmux, "F2", [&] { return wait_for_bar(tmux, MAIN, true); });
    ASSERT_TRUE(grows_by(path, RATE / 10));
    press(tmux, "F1", [&] { return wait_for_help(tmux, MAIN); });
    tmux.send_keys("F1");  // shows the same page: nothing to wait for
    press(tmux, "F3", [&] { return wait_for_bar(tmux, FREQUENCY, true); });
    press(tmux, "F10", [&] { return wait_for_bar(tmux, MAIN, true); });
    press(tmux, "F5", [&] { return wait_for_bar(tmux, LEVEL, true); });
    press(tmux, "F4", [&] { return wait_for_field(tmux, LEVEL_FIELD, "- 1 0   d B m "); });
    press(tmux, "F10", [&] { return wait_for_bar(tmux, MAIN, true); });
    ASSERT_TRUE(grows_by(path, RATE / 10));
    press(tmux, "F4", [&] { return wait_for_bar(tmux, WAVEFORM, true); });
    press(tmux, "F4", [&] { return wait_for_field(tmux, WAVEFORM_FIELD, "  S q u a r e  "); });
    ASSERT_TRUE(grows_by(path, RATE / 10));
    press(tmux, "F2", [&] { return wait_for_bar(tmux, WAVEFORM, false); });
    tmux.send_keys("M-x");
    ASSERT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();

    const WavChunks wav = read_wav_chunks(path);
    ASSERT_TRUE(wav.well_formed) << wav.problem;
    ASSERT_EQ(wav.cues.size(), 4u) << "marks only where the signal changed";
    EXPECT_EQ(wav.cues[0].label, "start 1.00 kHz sine");
    EXPECT_EQ(wav.cues[1].label, "stop");
    EXPECT_EQ(wav.cues[2].label, "start 1.00 kHz square");
    EXPECT_EQ(wav.cues[3].label, "stop");

    // The sine, up to the square's first write: every write in the table's
    // order, each on the grid of the first, none held longer than a period.
    const std::vector<Hold> sine = holds_of(wav.samples, wav.cues[2].position);
    ASSERT_GT(sine.size(), 32u * 100);
    for (size_t k = 0; k < sine.size(); ++k) {
        ASSERT_EQ(sine[k].code, sine_32[k % 32]) << "write " << k;
        const double place =
            static_cast<double>(sine[0].start) + static_cast<double>(k) * SAMPLE_PERIOD;
        ASSERT_LE(std::fabs(static_cast<double>(sine[k].start) - place), 1.0) << "write " << k;
        ASSERT_LE(sine[k].length, 32u) << "write " << k << " held " << sine[k].length << " us";
    }
    // The square's sample 0 comes at the sine's next time on its grid.
    const size_t held = wav.cues[2].position - sine.back().start;
    RecordProperty("old_level_held_us", std::to_string(held));
    EXPECT_LT(held, 1000u) << "the old level held 1 ms or more";
    EXPECT_LE(held, 32u) << "on signal time the old level is not held at all";
    const WaveTable& square = wave_tables[WAVE_SQUARE][size_index_for_range(RANGE_X1KHZ)];
    EXPECT_EQ(wav.samples[wav.cues[2].position], square.samples[0]) << "from its sample 0";
}

}  // namespace
