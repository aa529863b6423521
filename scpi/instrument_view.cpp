#include "scpi/instrument_view.h"

#include "settings/environment.h"

RemoteSettings remote_settings = INITIAL_REMOTE_SETTINGS;

InstrumentView live_instrument_view() {
    return {generator_settings, remote_settings, environment_settings.instrument};
}
