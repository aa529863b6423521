// Changes of frequency and waveform end to end, in a 1 MHz recording: with
// the instrument at the phase the signal had; without it, the same keys give
// the signal they always gave (each new signal from its table's sample 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/serial/instrument_session.h"

namespace {

using namespace instrument_e2e;

// Runs of equal samples: one a write (the recording is finer than any write).
struct SampleRun {
    uint8_t code;
    size_t start;
};

std::vector<SampleRun> runs_of(const std::vector<uint8_t>& samples) {
    std::vector<SampleRun> runs;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] != 0 && (runs.empty() || samples[i] != runs.back().code)) {
            runs.push_back({samples[i], i});
        }
    }
    return runs;
}

// The keys of one session: F2 at 1.00 kHz, Up to 1.50 kHz, x100 to 150 Hz
// (128 samples), the triangle, a level and a mode (which change nothing
// without the setting), F2 again.
std::vector<WavCue> play_the_changes(TmuxDriver& tmux, const std::string& path, bool instrument) {
    open_recording(tmux, path, instrument);
    press(tmux, "F3", FREQUENCY, false);
    press(tmux, "F2", FREQUENCY, true);
    wait_for_more(path, 200000);
    // The instrument shows a frequency's four digits.
    press_for_field(tmux, "F3", FREQUENCY_FIELD,
                    instrument ? "1 . 5 0 0 k H z" : "1 . 5 0   k H z");
    wait_for_more(path, 200000);
    press_for_field(tmux, "F6", FREQUENCY_FIELD,
                    instrument ? "1 5 0 . 0  H z " : " 1 5 0     H z ");
    wait_for_more(path, 200000);
    press(tmux, "F10", MAIN, true);
    press(tmux, "F4", WAVEFORM, true);
    press_for_field(tmux, "F5", WAVEFORM_FIELD, "T r i a n g l e");
    wait_for_more(path, 200000);
    if (!instrument) {
        press(tmux, "F10", MAIN, true);
        press(tmux, "F5", LEVEL, true);
        press_for_field(tmux, "F5", LEVEL_FIELD, "- 2 0   d B m ");
        press(tmux, "F10", MAIN, true);
        press(tmux, "F6", MODE, true);
        press_for_field(tmux, "F4", MODE_FIELD, " Single  Burst ");
        wait_for_more(path, 200000);
    }
    tmux.send_keys("F2");
    EXPECT_TRUE(TmuxDriver::wait_until(
        [&] { return columns_of_row(tmux, MENU_BAR_ROW, INDICATOR_COLUMN, 7) == START_FACE; },
        DEADLINE));
    quit_and_check(tmux, path);
    return read_wav_chunks(path).cues;
}

int largest_step(const std::vector<uint8_t>& table) {
    int largest = 0;
    for (size_t k = 0; k < table.size(); ++k) {
        largest = std::max(largest, std::abs(table[(k + 1) % table.size()] - table[k]));
    }
    return largest;
}

// A table as a recording shows it: neighbours of one code are one run.
struct ShownCode {
    uint8_t code;
    size_t first;  // the indices it covers
    size_t last;
};

std::vector<ShownCode> shown_table(const std::vector<uint8_t>& table) {
    std::vector<ShownCode> shown;
    for (size_t k = 0; k < table.size(); ++k) {
        if (!shown.empty() && shown.back().code == table[k]) {
            shown.back().last = k;
        } else {
            shown.push_back({table[k], k, k});
        }
    }
    if (shown.size() > 1 && shown.front().code == shown.back().code) {
        shown.front().first = shown.back().first;  // sample 0 runs on from the period's end
        shown.pop_back();
    }
    return shown;
}

// Where in the table the port was at a run: the one place in the shown table
// where the last three runs' codes come in that order; none if not one.
bool place_of_last(const std::vector<SampleRun>& runs, size_t last,
                   const std::vector<uint8_t>& table, ShownCode& place) {
    const std::vector<ShownCode> shown = shown_table(table);
    const size_t n = shown.size();
    int matches = 0;
    for (size_t j = 0; j < n; ++j) {
        if (shown[j].code == runs[last].code &&
            shown[(j + n - 1) % n].code == runs[last - 1].code &&
            shown[(j + n - 2) % n].code == runs[last - 2].code) {
            place = shown[j];
            ++matches;
        }
    }
    return matches == 1;
}

// With the instrument each change goes on from the code the port held: no
// jump larger than a step of the new table, and the triangle takes over at the
// sine's phase.
TEST(Instrument, AChangeOfFrequencyOrWaveformGoesOnAtThePhase) {
    TmuxDriver tmux(test_name());
    const std::string path = tmux.file("changes.wav");
    const std::vector<WavCue> cues = play_the_changes(tmux, path, true);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<uint8_t> samples = read_wav_chunks(path).samples;
    const std::vector<SampleRun> runs = runs_of(samples);
    const struct {
        const char* label;  // the start marker's, less the digits the instrument adds
        bool new_waveform;
        std::vector<uint8_t> before;
        std::vector<uint8_t> after;
    } changes[] = {
        {"kHz sine", false, table_of(WAVE_SINE, RANGE_X1KHZ), table_of(WAVE_SINE, RANGE_X1KHZ)},
        {"Hz sine", false, table_of(WAVE_SINE, RANGE_X1KHZ), table_of(WAVE_SINE, RANGE_X100)},
        {"Hz triangle", true, table_of(WAVE_SINE, RANGE_X100), table_of(WAVE_TRIANGLE, RANGE_X100)},
    };
    ASSERT_EQ(cues.size(), 8u) << "four signals, each started and stopped";
    for (size_t c = 0; c < 3; ++c) {
        const auto& change = changes[c];
        SCOPED_TRACE(change.label);
        const auto cue = cues.begin() + static_cast<long>(2 * c + 2);
        EXPECT_NE(cue->label.find(change.label), std::string::npos) << cue->label;
        const auto at = std::find_if(runs.begin(), runs.end(),
                                     [&](const SampleRun& r) { return r.start >= cue->position; });
        ASSERT_TRUE(at != runs.end() && at - runs.begin() >= 3);
        const auto first_new = static_cast<size_t>(at - runs.begin());
        const int jump = runs[first_new].code - runs[first_new - 1].code;
        if (!change.new_waveform) {
            EXPECT_LE(std::abs(jump), largest_step(change.after) + 1);
        }  // a new waveform jumps by what the two differ by at the phase
        if (change.before.size() == change.after.size()) {  // the same phase, the new table
            ShownCode held{};
            ASSERT_TRUE(place_of_last(runs, first_new - 1, change.before, held))
                << "the codes before the change are not the table's";
            // The new table's sample after the one held (a run of equal codes
            // may hide which it was), or the one after that where the two
            // tables share the code.
            bool at_the_phase = false;
            const size_t n = change.after.size();
            // The held run may end on the table's last sample: its end wraps too.
            const size_t past_held = (held.last + 1) % n;
            for (size_t k = held.first; k != past_held; k = (k + 1) % n) {
                at_the_phase = at_the_phase || runs[first_new].code == change.after[(k + 1) % n] ||
                               runs[first_new].code == change.after[(k + 2) % n];
            }
            EXPECT_TRUE(at_the_phase) << static_cast<int>(runs[first_new].code) << " after "
                                      << held.first << " to " << held.last;
        }
    }
}

// Without the setting the same keys give what they always gave: each new
// signal from its table's sample 0, every write the table's next, and the
// level and the mode shown only (the full swing, no gap).
TEST(Instrument, WithoutTheSettingTheKeysGiveTheSignalTheyAlwaysGave) {
    TmuxDriver tmux(test_name());
    const std::string path = tmux.file("default.wav");
    const std::vector<WavCue> cues = play_the_changes(tmux, path, false);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<uint8_t> samples = read_wav_chunks(path).samples;
    const std::vector<SampleRun> runs = runs_of(samples);
    const struct {
        const char* label;
        std::vector<uint8_t> table;
    } signals[] = {
        {"start 1.00 kHz sine", table_of(WAVE_SINE, RANGE_X1KHZ)},
        {"start 1.50 kHz sine", table_of(WAVE_SINE, RANGE_X1KHZ)},
        {"start 150 Hz sine", table_of(WAVE_SINE, RANGE_X100)},
        {"start 150 Hz triangle", table_of(WAVE_TRIANGLE, RANGE_X100)},
    };
    ASSERT_EQ(cues.size(), 8u) << "four signals, each started and stopped";
    for (size_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(signals[s].label);
        ASSERT_EQ(cues[2 * s].label, signals[s].label);
        const std::vector<ShownCode> shown = shown_table(signals[s].table);
        size_t k = 0;  // sample 0's run first
        size_t count = 0;
        int lowest = 255;
        int highest = 0;
        // From the run the start marker lies in: sample 0 of a new signal
        // may have the code the port held, and then goes on in the same run.
        const auto after_start = std::find_if(runs.begin(), runs.end(), [&](const SampleRun& r) {
            return r.start > cues[2 * s].position;
        });
        ASSERT_TRUE(after_start != runs.begin());
        for (auto run = after_start - 1; run != runs.end(); ++run) {
            if (run->start > cues[2 * s + 1].position) {
                break;
            }
            ASSERT_EQ(run->code, shown[k % shown.size()].code) << "run " << count;
            lowest = std::min<int>(lowest, run->code);
            highest = std::max<int>(highest, run->code);
            ++k;
            ++count;
        }
        EXPECT_GT(count, 2 * shown.size());
        EXPECT_EQ(lowest, *std::min_element(signals[s].table.begin(), signals[s].table.end()));
        EXPECT_EQ(highest, *std::max_element(signals[s].table.begin(), signals[s].table.end()));
    }
}

}  // namespace
