/*
 * Applies one sweep command at a time to the single shared record; the on/off and linear/log codes
 * ignore value, and an unknown code changes nothing.
 */
#include "settings/sweep_setting.h"

#include "settings/frequency_setting.h"

SweepSetting sweep_setting = INITIAL_SWEEP_SETTING;

namespace {

bool in_range(int32_t centihz) {
    return centihz >= LOWEST_SET_CENTIHERTZ && centihz <= HIGHEST_SET_CENTIHERTZ;
}

}  // namespace

void apply_sweep_command(int16_t code, int32_t value) {
    SweepSetting& s = sweep_setting;
    switch (code) {
        case SWEEP_OFF:
        case SWEEP_ON:
            s.enabled = code == SWEEP_ON ? 1 : 0;
            break;
        case SWEEP_LINEAR:
        case SWEEP_LOG:
            s.log = code == SWEEP_LOG ? 1 : 0;
            break;
        // Start and stop are each checked alone, never against each other, so start may lie above
        // stop.
        case SWEEP_SET_START:
            s.start_centihz = in_range(value) ? value : s.start_centihz;
            break;
        case SWEEP_SET_STOP:
            s.stop_centihz = in_range(value) ? value : s.stop_centihz;
            break;
        // Both limits are included: 10 is stored, 9 leaves time_ms as it was.
        case SWEEP_SET_TIME:
            s.time_ms =
                value >= SWEEP_TIME_MIN_MS && value <= SWEEP_TIME_MAX_MS ? value : s.time_ms;
            break;
        default:
            break;
    }
}
