#include "scpi/instrument_view.h"

#include "settings/environment.h"

RemoteSettings remote_settings = INITIAL_REMOTE_SETTINGS;

InstrumentView live_instrument_view() {
    return {generator_settings, remote_settings, sweep_setting, environment_settings.instrument};
}
