/*
 * Holds the remote settings and copies them, with the generator's and sweep's records and the
 * instrument flag, into one view by value.
 */
#include "scpi/instrument_view.h"

#include "settings/environment.h"

RemoteSettings remote_settings = INITIAL_REMOTE_SETTINGS;

bool armed_for_trigger(const GeneratorSettings& settings, const RemoteSettings& remote) {
    return remote.trigger_bus != 0 && remote.bus_armed != 0 && settings.burst.enabled != 0 &&
           settings.output_on == 0;
}

InstrumentView live_instrument_view() {
    return {generator_settings, remote_settings, sweep_setting, environment_settings.instrument};
}
