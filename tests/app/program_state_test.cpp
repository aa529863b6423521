/*
 * Checks that reset_program_state brings the program's shared records, and the environment
 * variables it reads, back to their starting state. One test holds the list of names the reset
 * clears against the names found in the sources. The other changes the records by hand, calls the
 * reset and compares each with its initial value.
 */
#include "app/program_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "app/source_settings.h"
#include "common/globals.h"
#include "console/keyboard.h"
#include "input/menus.h"
#include "output/signal_grid.h"
#include "ports/port_device.h"
#include "settings/environment.h"
#include "settings/settings.h"

namespace {

// The reset clears every variable the program reads, and only those.
TEST(ProgramState, TheResetNamesEverySettingTheProgramReads) {
    const std::set<std::string> names(std::begin(ENVIRONMENT_SETTING_NAMES),
                                      std::end(ENVIRONMENT_SETTING_NAMES));
    EXPECT_EQ(names, settings_read_by_the_program());
}

// Only has to be a device other than the one installed after a reset.
void discard(const PortDevice&, uint8_t) {}
const PortDevice stray_device = {"stray", discard, nullptr};

TEST(ProgramState, TheResetLeavesWhatAFreshProcessHas) {
    // Each value set from here on must differ from its initial one, or its check would pass
    // without a reset.
    generator_settings.waveform = WAVE_SAW_DOWN;
    pending_command = {CAT_LEVEL, LEVEL_MINUS10};
    menu_state.current_menu = 2;
    quit_requested = 1;
    data_port = 0x278;
    environment_settings.wav_rate = 8000;
    store_key('a', 0x1E);
    install_port_device(&stray_device);
    signal_grid.open = true;
    for (const char* name : ENVIRONMENT_SETTING_NAMES) {
        setenv(name, "x", 1);
    }
    reset_program_state();
    // Comparing the whole record covers a newly added field with no change here.
    EXPECT_EQ(
        std::memcmp(&generator_settings, &INITIAL_GENERATOR_SETTINGS, sizeof generator_settings),
        0);
    EXPECT_EQ(pending_command.category, CAT_NONE);
    EXPECT_EQ(menu_state.current_menu, INITIAL_MENU_STATE.current_menu);
    EXPECT_EQ(quit_requested, 0);
    EXPECT_EQ(data_port, LPT1_DATA_PORT);
    EXPECT_EQ(environment_settings.wav_rate, WAV_RATE_DEFAULT);
    EXPECT_FALSE(key_available());
    EXPECT_STREQ(installed_port_device()->name, "none");
    EXPECT_FALSE(signal_grid.open) << "a run after the reset starts from sample 0";
    for (const char* name : ENVIRONMENT_SETTING_NAMES) {
        // A null pointer means the variable is removed; one set to an empty string would fail.
        EXPECT_EQ(std::getenv(name), nullptr) << name;
    }
}

}  // namespace
