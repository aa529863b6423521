// The instrument end to end: keys in a real terminal, the port recorded at
// 1 MHz and read back. With LPTGEN_INSTRUMENT=1 the level scales the signal,
// the bursts are whole periods on their grid with sample 0's code between,
// and a new frequency or waveform goes on at the phase the signal had; without
// it, the same keys give the signal they always gave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/e2e_menus.h"
#include "e2e/wav_file.h"
#include "ladder/wav_chunks.h"
#include "output/wave_tables.h"
#include "settings/settings.h"

namespace {

using namespace e2e;

constexpr uint32_t RATE = 1000000;
constexpr double SAMPLE_TIME_32 = RATE / 32000.0;  // a 1.00 kHz sample, in recorded samples

std::vector<uint8_t> table_of(int16_t waveform, int16_t range) {
    const WaveTable& table = wave_tables[waveform][size_index_for_range(range)];
    return {table.samples, table.samples + table.sample_count};
}

void open_recording(TmuxDriver& tmux, const std::string& path, bool instrument) {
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

size_t recorded_from_first_write(const std::string& path) {
    const std::vector<uint8_t> samples = samples_so_far(path);
    const auto first =
        std::find_if(samples.begin(), samples.end(), [](uint8_t c) { return c != 0; });
    return static_cast<size_t>(samples.end() - first);
}

// Waits until the recording has grown by this many samples of signal.
void wait_for_more(const std::string& path, size_t samples) {
    const size_t target = recorded_from_first_write(path) + samples;
    ASSERT_TRUE(TmuxDriver::wait_until([&] { return recorded_from_first_write(path) >= target; },
                                       DEADLINE));
}

// One key, then what it must show.
void press(TmuxDriver& tmux, const char* key, int menu, bool output_on) {
    tmux.send_keys(key);
    ASSERT_TRUE(wait_for_bar(tmux, menu, output_on)) << tmux.capture();
}

void press_for_field(TmuxDriver& tmux, const char* key, const Field& field, const char* shown) {
    tmux.send_keys(key);
    ASSERT_TRUE(wait_for_field(tmux, field, shown)) << tmux.capture();
}

void quit_and_check(TmuxDriver& tmux, const std::string& path) {
    tmux.send_keys("M-x");
    ASSERT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();
    EXPECT_TRUE(wav_matches_file(path));
}

struct Window {
    double mean;
    double ac_rms;
    int lowest;
    int highest;
};

Window window_at(const std::vector<uint8_t>& samples, size_t first, size_t length) {
    Window window{0, 0, 255, 0};
    for (size_t i = first; i < first + length; ++i) {
        window.mean += samples[i];
        window.lowest = std::min<int>(window.lowest, samples[i]);
        window.highest = std::max<int>(window.highest, samples[i]);
    }
    window.mean /= static_cast<double>(length);
    for (size_t i = first; i < first + length; ++i) {
        window.ac_rms += (samples[i] - window.mean) * (samples[i] - window.mean);
    }
    window.ac_rms = std::sqrt(window.ac_rms / static_cast<double>(length));
    return window;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2),
                     values.end());
    return values[values.size() / 2];
}

// 0, -10 and -20 dBm in turn on a 1.00 kHz sine: periods whose codes span each
// level's range give its AC RMS and mean, compared with 0 dBm's.
TEST(Instrument, LevelsAreTenAndTwentyDecibelsUnderTheFullSwing) {
    TmuxDriver tmux(test_name());
    const std::string path = tmux.file("level.wav");
    ASSERT_NO_FATAL_FAILURE(open_recording(tmux, path, true));
    ASSERT_NO_FATAL_FAILURE(press(tmux, "F5", LEVEL, false));
    ASSERT_NO_FATAL_FAILURE(press(tmux, "F2", LEVEL, true));
    ASSERT_NO_FATAL_FAILURE(wait_for_more(path, 300000));
    ASSERT_NO_FATAL_FAILURE(press_for_field(tmux, "F4", LEVEL_FIELD, "- 1 0   d B m "));
    ASSERT_NO_FATAL_FAILURE(wait_for_more(path, 300000));
    ASSERT_NO_FATAL_FAILURE(press_for_field(tmux, "F5", LEVEL_FIELD, "- 2 0   d B m "));
    ASSERT_NO_FATAL_FAILURE(wait_for_more(path, 300000));
    ASSERT_NO_FATAL_FAILURE(press(tmux, "F2", LEVEL, false));
    ASSERT_NO_FATAL_FAILURE(quit_and_check(tmux, path));

    const std::vector<uint8_t> samples = read_wav_chunks(path).samples;
    const int lowest_of[3] = {28, 96, 118};  // each level's sample 0, its lowest code
    std::vector<double> rms[3];
    std::vector<double> means[3];
    for (size_t first = 0; first + 1000 <= samples.size(); first += 1000) {
        const Window window = window_at(samples, first, 1000);  // one period
        for (int level = 0; level < 3; ++level) {
            if (window.lowest == lowest_of[level] && window.highest > 127) {
                rms[level].push_back(window.ac_rms);
                means[level].push_back(window.mean);
            }
        }
    }
    for (int level = 0; level < 3; ++level) {
        ASSERT_GE(rms[level].size(), 100u) << "level " << level << ": too few whole periods";
    }
    EXPECT_NEAR(20 * std::log10(median(rms[0]) / median(rms[1])), 10.0, 0.5);
    EXPECT_NEAR(20 * std::log10(median(rms[0]) / median(rms[2])), 20.0, 0.5);
    EXPECT_NEAR(median(means[1]), median(means[0]), 0.5);
    EXPECT_NEAR(median(means[2]), median(means[0]), 0.5);
    RecordProperty("minus10_db", std::to_string(20 * std::log10(median(rms[0]) / median(rms[1]))));
    RecordProperty("minus20_db", std::to_string(20 * std::log10(median(rms[0]) / median(rms[2]))));
}

// Sets a time menu's value to tenths from 0 in x0.1 s: the row under the mode
// box shows it.
void set_tenths(TmuxDriver& tmux, int menu, const char* menu_key, int tenths,
                const std::string& row_shows) {
    ASSERT_NO_FATAL_FAILURE(press(tmux, menu_key, menu, false));
    tmux.send_keys("F5");
    for (int k = 0; k < tenths; ++k) {
        const std::string before = tmux.row(15);
        tmux.send_keys("F3");
        ASSERT_TRUE(TmuxDriver::wait_until([&] { return tmux.row(15) != before; }, DEADLINE))
            << tmux.capture();
    }
    ASSERT_TRUE(TmuxDriver::wait_until(
        [&] { return tmux.row(15).find(row_shows) != std::string::npos; }, DEADLINE))
        << tmux.capture();
    ASSERT_NO_FATAL_FAILURE(press(tmux, "F10", MODE, false));
}

// Where each burst's periods end: the last code that is not the hold before
// the next start (or the end), one past it.
size_t burst_end(const std::vector<uint8_t>& samples, size_t start, size_t limit) {
    size_t end = start;
    for (size_t i = start; i < limit; ++i) {
        if (samples[i] != 28) {
            end = i + 1;
        }
    }
    return end;
}

// A burst of 0.3 s (300 periods of 1.00 kHz) every 0.8 s, then one burst
// alone: each starts at a marker, from sample 0, on the grid k x 0.8 s after
// the first, lasts 300 periods, and the gap holds sample 0's code; after the
// single burst the indicator is Start again.
TEST(Instrument, BurstsAreWholePeriodsOnTheirGridWithSampleZeroHeldBetween) {
    TmuxDriver tmux(test_name());
    const std::string path = tmux.file("bursts.wav");
    ASSERT_NO_FATAL_FAILURE(open_recording(tmux, path, true));
    ASSERT_NO_FATAL_FAILURE(press(tmux, "F6", MODE, false));
    ASSERT_NO_FATAL_FAILURE(press_for_field(tmux, "F5", MODE_FIELD, "Repeated  Burst"));
    ASSERT_NO_FATAL_FAILURE(set_tenths(tmux, BURST_TIME, "F6", 3, "Burst 0.3 s"));
    ASSERT_NO_FATAL_FAILURE(set_tenths(tmux, REPEAT_TIME, "F7", 8, "Burst 0.3 s   Repeat 0.8 s"));
    ASSERT_NO_FATAL_FAILURE(press(tmux, "F2", MODE, true));
    ASSERT_NO_FATAL_FAILURE(wait_for_more(path, 2500000));
    ASSERT_NO_FATAL_FAILURE(press(tmux, "F2", MODE, false));
    ASSERT_NO_FATAL_FAILURE(press_for_field(tmux, "F4", MODE_FIELD, " Single  Burst "));
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, MODE, true)) << tmux.capture();
    ASSERT_TRUE(wait_for_bar(tmux, MODE, false)) << "the single burst never ended";
    ASSERT_NO_FATAL_FAILURE(quit_and_check(tmux, path));

    const WavChunks wav = read_wav_chunks(path);
    std::vector<size_t> starts;
    for (const WavCue& cue : wav.cues) {
        if (cue.label.rfind("start ", 0) == 0) {
            EXPECT_NE(cue.label.find("kHz sine"), std::string::npos) << cue.label;
            starts.push_back(cue.position);
        }
    }
    ASSERT_GE(starts.size(), 4u) << "two whole repeated bursts, one more and the single one";
    const std::vector<uint8_t>& samples = wav.samples;
    const std::vector<uint8_t> sine = table_of(WAVE_SINE, RANGE_X1KHZ);
    const double tolerance = SAMPLE_TIME_32 + 1;
    for (size_t k = 0; k < starts.size(); ++k) {
        SCOPED_TRACE("burst " + std::to_string(k));
        const size_t start = starts[k];
        const size_t limit = k + 1 < starts.size() ? starts[k + 1] : samples.size();
        EXPECT_EQ(samples[start], sine[0]);
        EXPECT_EQ(samples[start + 40], sine[1]);  // from sample 0 on
        const auto length = static_cast<double>(burst_end(samples, start, limit) - start);
        if (k + 2 == starts.size()) {
            EXPECT_LE(length, 300000 + tolerance);  // F2 may have stopped it at once
        } else {
            EXPECT_NEAR(length, 300000, tolerance);
        }
        if (k > 0 && k + 1 < starts.size()) {  // the repeated ones, on their grid
            EXPECT_NEAR(static_cast<double>(start - starts[0]), 800000.0 * static_cast<double>(k),
                        tolerance);
        }
        const size_t gap = burst_end(samples, start, limit);
        EXPECT_TRUE(std::all_of(samples.begin() + static_cast<long>(gap),
                                samples.begin() + static_cast<long>(limit),
                                [](uint8_t c) { return c == 28; }))
            << "the gap holds sample 0's code";
    }
}

struct Change {
    const char* key;
    const Field& field;
    const char* shown;
};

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
            for (size_t k = held.first; k != held.last + 1; k = (k + 1) % n) {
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
