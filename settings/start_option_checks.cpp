// What of the start settings only the instrument setting does, and the
// instrument option taken into the environment's record.
#include <string>

#include "settings/frequency_setting.h"
#include "settings/settings.h"
#include "settings/start_options.h"

namespace {

// Whether the menus' two digits hold the frequency, with the nearest they hold
// below and above it (equal at an end of the range).
bool two_digit_frequency(int32_t centihz, int32_t& below, int32_t& above) {
    below = static_cast<int32_t>(LOWEST_SET_CENTIHERTZ);
    above = static_cast<int32_t>(HIGHEST_SET_CENTIHERTZ);
    for (int16_t range = RANGE_X10HZ; range <= RANGE_X10K; ++range) {
        const int16_t top = range == RANGE_X10K ? 20 : 99;
        for (int16_t value = 10; value <= top; ++value) {
            const auto held = static_cast<int32_t>(frequency_centihertz({value, range, 0}));
            if (held == centihz) {
                return true;
            }
            if (held < centihz) {
                below = held;
            } else if (held < above) {
                above = held;
            }
        }
    }
    return false;
}

constexpr char INSTRUMENT_SETTING[] =
    "the instrument setting (--instrument or LPTGEN_INSTRUMENT=1)";

std::string hertz_text(int32_t centihz) {
    std::string text = std::to_string(centihz / 100);
    if (centihz % 100 != 0) {
        const int hundredths = centihz % 100;
        text += (hundredths < 10 ? ".0" : ".") + std::to_string(hundredths);
        if (text.back() == '0') {
            text.pop_back();
        }
    }
    return text + " Hz";
}

}  // namespace

bool start_options_need_instrument(const StartOptions& options, std::string& error) {
    int32_t below = 0;
    int32_t above = 0;
    const char* option = nullptr;
    if (options.level != OPTION_UNSET && options.level != LEVEL_0DBM) {
        option = "--level";
    } else if (options.mode != OPTION_UNSET && options.mode != MODE_CONTINUOUS) {
        option = "--mode";
    } else if (options.burst_ms != OPTION_UNSET) {
        option = "--burst";
    } else if (options.repeat_ms != OPTION_UNSET) {
        option = "--repeat";
    } else if (options.sweep) {
        option = "--sweep";
    } else if (options.frequency_centihz != OPTION_UNSET &&
               !two_digit_frequency(options.frequency_centihz, below, above)) {
        error = "--frequency " + hertz_text(options.frequency_centihz) +
                ": two significant digits are held, the nearest " + hertz_text(below) + " or " +
                hertz_text(above) + "; four need " + INSTRUMENT_SETTING;
        return true;
    } else {
        return false;
    }
    error = std::string(option) + " needs " + INSTRUMENT_SETTING;
    return true;
}

bool take_instrument_option(const StartOptions& options, EnvironmentSettings& environment,
                            std::string& error) {
    if (!options.instrument) {
        return true;
    }
    if (environment.timing == TIMING_CLASSIC) {
        error =
            "--instrument: not with LPTGEN_TIMING=\"classic\", whose busy-wait has no time "
            "grid to place a burst on (use LPTGEN_TIMING=exact, or leave it unset)";
        return false;
    }
    environment.instrument = true;
    return true;
}
