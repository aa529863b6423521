// Terminfo parameter strings as a crafted entry could hold them (cup, setaf,
// setab, Ss, tsl): whatever the string, vetting and filling it in with numbers
// never reads a number as a string and never fails; a string that asks for a
// string parameter is refused.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/terminal_description.h"
#include "fuzz/fuzz_checks.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const int first = input.ConsumeIntegralInRange<int>(-1, 1000);
    const int second = input.ConsumeIntegralInRange<int>(-1, 1000);
    const std::string format = input.ConsumeRemainingBytesAsString();
    const std::string filled = fill_parameters(format, first, second);
    if (!takes_only_numbers(format)) {
        check(filled.empty());
    }
    check(without_padding(filled).size() <= filled.size());
    return 0;
}
