#include "bench/process_measures.h"

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>

double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void use_null_sound_card() {
    const std::string path = "/tmp/lptgen_bench_asound_" + std::to_string(getpid()) + ".conf";
    std::ofstream(path) << "pcm.lptgen_bench { type null }\n";
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
}
