// Every key acted on as typed, through the whole main loop: keys are typed at
// chosen writes of the signal, some while the next run is being prepared (in
// classic timing's calibration, or as the run starts), and each must be the
// one the next pass acts on. Keys typed ahead of the one a pass reads are
// discarded, except while a typed frequency's entry is open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "app/program_state.h"
#include "console/keyboard.h"
#include "input/menus.h"
#include "output/signal_grid.h"
#include "pc/io_space.h"
#include "pc/timer_tick.h"
#include "ports/port_device.h"
#include "settings/environment.h"
#include "settings/settings.h"

namespace {

constexpr uint8_t F3 = 61;
constexpr uint8_t F4 = 62;
constexpr uint8_t F10 = 68;
constexpr uint8_t ALT_X = 45;

struct TypedKey {
    int at_write;          // typed as this write goes out
    uint8_t scan_code;     // an extended key, or 0 and:
    bool while_preparing;  // held back until the next run is being prepared
    uint8_t character = 0;
};

std::vector<TypedKey> script;
size_t next_typed = 0;
int writes = 0;
std::vector<TypedKey> held_back;
int16_t value_when_f4_typed = 0;

void type_key(const TypedKey& key) {
    if (key.scan_code == F4) {
        value_when_f4_typed = generator_settings.freq_value;
    }
    store_key(key.character, key.scan_code);
}

void type_held_back() {
    for (const TypedKey& key : held_back) {
        type_key(key);
    }
    held_back.clear();
}

void scripted_write(const PortDevice&, uint8_t) {
    ++writes;
    for (; next_typed < script.size() && script[next_typed].at_write == writes; ++next_typed) {
        if (script[next_typed].while_preparing) {
            held_back.push_back(script[next_typed]);
        } else {
            type_key(script[next_typed]);
        }
    }
    if (writes > 100000) {
        quit_requested = 1;  // a script gone wrong: end the loop, not the test run
        end_run_for(RUN_END_WRITE_FAILED);
    }
}

const PortDevice scripted_device = {"scripted", scripted_write, nullptr};

// Classic timing: typed during the calibration, which reads the tick. The
// tick moves every 64 reads, so every calibration counts 64 blocks.
int tick_reads = 0;

uint8_t tick_typing_held_back() {
    type_held_back();
    return static_cast<uint8_t>(tick_reads++ / 64);
}

// Both timings: typed as the run masks the timer, after its preparation.
void typing_at_mask(bool masked) {
    if (masked) {
        type_held_back();
    }
}

class KeysAsTyped : public testing::TestWithParam<SampleTiming> {
  protected:
    void SetUp() override {
        reset_program_state();
        environment_settings.timing = GetParam();
        generator_settings.output_on = 1;
        install_port_device(&scripted_device);
        tick_reads = 0;
        set_tick_source(tick_typing_held_back);
        set_timer_mask_hook(GetParam() == TIMING_EXACT ? typing_at_mask : nullptr);
        next_typed = 0;
        writes = 0;
        held_back.clear();
    }
    void TearDown() override { reset_program_state(); }
    void play(std::vector<TypedKey> keys) {
        script = std::move(keys);
        run_main_loop(generator_pass_steps);
        ASSERT_EQ(next_typed, script.size()) << "the script did not run to its end";
    }
};

// F4 (the waveform menu) and F10 typed together: F10 is typed ahead of the key
// the pass reads and is discarded, so the later F4 chooses Square.
TEST_P(KeysAsTyped, AKeyTypedAheadOfTheOneReadIsDiscarded) {
    play({{200, F4, false}, {200, F10, false}, {400, F4, false}, {600, ALT_X, false}});
    EXPECT_EQ(generator_settings.waveform, WAVE_SQUARE);
    EXPECT_EQ(menu_state.current_menu, MENU_WAVEFORM);
}

// F10 typed after F4 was read, while the next run is prepared: it ends that run
// and is acted on (back to the main menu); the later F4 then opens the
// waveform menu again, and is not thrown away for F10.
TEST_P(KeysAsTyped, AKeyTypedWhileTheRunIsPreparedIsActedOnInTheNextPass) {
    play({{200, F4, false}, {200, F10, true}, {400, F4, false}, {600, ALT_X, false}});
    EXPECT_EQ(generator_settings.waveform, WAVE_SINE);
    EXPECT_EQ(menu_state.current_menu, MENU_WAVEFORM);
}

// Five quick F3s (Up) in the frequency menu, four of them while the run after
// the first is prepared: two steps up (the second is read, the three behind it
// are typed ahead of it). F4 (Down), typed later, goes down.
TEST_P(KeysAsTyped, AfterQuickUpsTheNextDownGoesDown) {
    menu_state.current_menu = MENU_FREQUENCY;
    play({{200, F3, false},
          {200, F3, true},
          {200, F3, true},
          {200, F3, true},
          {200, F3, true},
          {600, F4, false},
          {800, ALT_X, false}});
    EXPECT_EQ(value_when_f4_typed, 20);
    EXPECT_EQ(generator_settings.freq_value, 15);
}

// A frequency pasted in the frequency menu comes as its characters all at
// once: with the instrument, the entry keeps those behind the one a pass
// reads, so all of "440" and Enter are typed, while the signal plays on. In
// classic timing, which has no instrument, they are typed ahead and discarded.
TEST_P(KeysAsTyped, APastedFrequencyIsTypedWholeWithTheInstrument) {
    const bool instrument = GetParam() == TIMING_EXACT;
    environment_settings.instrument = instrument;
    menu_state.current_menu = MENU_FREQUENCY;
    play({{200, 0, false, '4'},
          {200, 0, false, '4'},
          {200, 0, false, '0'},
          {200, 0, false, '\r'},
          {600, F3, false},
          {800, ALT_X, false}});
    EXPECT_EQ(generator_settings.freq_range, instrument ? RANGE_X100 : RANGE_X1KHZ);
    EXPECT_EQ(generator_settings.freq_value, instrument ? 45 : 15) << "440, then Up to the grid";
}

INSTANTIATE_TEST_SUITE_P(Timing, KeysAsTyped, testing::Values(TIMING_CLASSIC, TIMING_EXACT),
                         [](const testing::TestParamInfo<SampleTiming>& param_info) {
                             return std::string(param_info.param == TIMING_EXACT ? "Exact"
                                                                                 : "Classic");
                         });

}  // namespace
