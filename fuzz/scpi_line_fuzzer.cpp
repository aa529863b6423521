// The remote language fed arbitrary lines, with the instrument setting on or
// off, as the loop runs them and as the socket's thread answers them. The
// answer stays within its room, the records within their ranges, a line that
// the socket's thread may answer changes nothing, and the frequency read back
// is one the record holds.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/program_state.h"
#include "fuzz/fuzz_checks.h"
#include "scpi/error_queue.h"
#include "scpi/scpi_commands.h"
#include "settings/environment.h"
#include "settings/frequency_setting.h"
#include "settings/settings.h"

using fuzz::check;
using fuzz::within;

namespace {

void check_records() {
    const GeneratorSettings& s = generator_settings;
    fuzz::check_generator_ranges(s);
    check(check_frequency(frequency_centihertz(frequency_setting(s))) == FrequencyCheck::holds);
    check(s.burst.enabled <= 1 && s.repeat.enabled <= 1);
    check(s.burst.enabled != 0 || s.repeat.enabled == 0);
    check(within(timed_setting_ms(s.burst), 0, TIME_MAX_MS));
    check(within(timed_setting_ms(s.repeat), 0, TIME_MAX_MS));
    check(within(s.burst.cycles, 0, CYCLES_MAX));
    check(environment_settings.instrument ||
          (s.level == LEVEL_0DBM && s.burst.enabled == 0 && s.freq_fine == 0));
}

char answer[SCPI_ANSWER_BYTES];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    reset_program_state();
    environment_settings.instrument = input.ConsumeBool();
    while (input.remaining_bytes() > 0) {
        const std::string line = input.ConsumeRandomLengthString(4096);
        const GeneratorSettings before = generator_settings;
        if (!scpi_line_changes(line.data(), line.size())) {
            const InstrumentView view = live_instrument_view();
            const size_t length =
                run_scpi_line(line.data(), line.size(), &view, answer, sizeof answer);
            check(length <= sizeof answer);
            check(std::memcmp(&before, &generator_settings, sizeof before) == 0);
        }
        const size_t length =
            run_scpi_line(line.data(), line.size(), nullptr, answer, sizeof answer);
        check(length <= sizeof answer);
        check(std::memchr(answer, '\n', length) == nullptr);
        check_records();
    }
    char error[64];
    for (int k = 0; k <= ERROR_QUEUE_SLOTS; ++k) {
        check(pop_scpi_error(error, sizeof error) < sizeof error);
    }
    check(std::strcmp(error, "+0,\"No error\"") == 0);
    return 0;
}
