// The instrument's rows: row 4's marker, row 15's times under the mode box in
// a burst mode as their keys change them; whole screens, as goldens. Without
// the setting neither row is drawn.
#include "screen/instrument_rows.h"

#include <gtest/gtest.h>

#include <string>

#include "golden_check.h"
#include "screen_fixture.h"
#include "screen_rows.h"
#include "settings/environment.h"

namespace {

class InstrumentRowsTest : public ScreenTest {
  protected:
    static void to_mode_menu(bool instrument) {
        environment_settings.instrument = instrument;
        show_main_screen();
        press_function_keys_in_passes({6});
    }
};

// Repeated bursts, the burst time 0.3 s (x0.1 s, Up three times) and the
// repeat time 2 s (x1 s, Up twice): the marker and both times.
TEST_F(InstrumentRowsTest, TheMarkerAndTheTimesOfRepeatedBursts) {
    to_mode_menu(true);
    press_function_keys_in_passes({5, 6, 5, 3, 3, 3, 10, 7, 6, 3, 3, 10});
    check_golden("instrument_repeated.txt", render_screen());
}

// One burst shows its time alone; the continuous wave none; the screen
// without the setting is the generator's, whatever the mode.
TEST_F(InstrumentRowsTest, TheTimesRowFollowsTheMode) {
    to_mode_menu(true);
    press_function_keys_in_passes({4, 6, 7, 3, 10});
    EXPECT_EQ(row_text(BURST_TIMES_ROW).substr(BURST_TIMES_COLUMN - 1, BURST_TIMES_WIDTH),
              "          Burst 10 s           ");
    press_function_keys_in_passes({3});
    EXPECT_EQ(row_text(BURST_TIMES_ROW), std::string(80, ' '));
    to_mode_menu(false);
    press_function_keys_in_passes({5});
    EXPECT_EQ(row_text(INSTRUMENT_MARKER_ROW), std::string(80, ' '));
    EXPECT_EQ(row_text(BURST_TIMES_ROW), std::string(80, ' '));
}

TEST(InstrumentRows, TimesAsTheScreenShowsThem) {
    const struct {
        TimedSetting setting;
        const char* text;
    } cases[] = {
        {{0, 0, 1}, "0.0 s"},
        {{5, TRANGE_X0_1S, 1}, "0.5 s"},
        {{100, TRANGE_X0_1S, 1}, "10.0 s"},
        {{12, TRANGE_X1S, 1}, "12 s"},
        {{100, TRANGE_X10S, 1}, "1000 s"},
        {{0, 0, 1, 250}, "0.25 s"},
        {{0, 0, 1, 1005}, "1.005 s"},
        {{0, 0, 1, 3000}, "3 s"},
    };
    for (const auto& c : cases) {
        char text[24];
        time_text(c.setting, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

}  // namespace
