// The one place where the program reads its environment.
#include "common/process_environment.h"

#include <cstdlib>

ProcessEnvironment process_environment = {};

void read_process_environment() {
    for (const EnvironmentVariable& each : ENVIRONMENT_VARIABLES) {
        const char* value = std::getenv(each.name);
        process_environment.*each.value = {value != nullptr, value != nullptr ? value : ""};
    }
}
