// 8. The audio device: the audio thread's share of a core at 48 and 192 kHz
// (through ALSA's null PCM, so the library's own work counts), the latency
// from a port write (stamped by the clock, as classic timing's are) to its
// sound on a card simulated to play in real time with a crystal 50 ppm off,
// and the step images' suppression at one setting of each range, from exact
// stamps.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_measures.h"
#include "bench/report.h"
#include "bench/sections.h"
#include "ladder/band_limited_steps.h"
#include "output/sample_timing.h"
#include "output/wave_tables.h"
#include "ports/port_device.h"
#include "settings/settings.h"
#include "sound/audio_device.h"
#include "tests/spectrum.h"

namespace {

constexpr double CPU_LIMIT_PERCENT = 5.0;
constexpr double LATENCY_LIMIT_MS = 50.0;
constexpr double IMAGE_LIMIT_DB = -80.0;

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The 32-sample sine at 2.50 kHz, each write at its deadline, for `seconds`;
// gives the writer's own CPU time.
double write_sine(const PortDevice* device, double seconds) {
    const WaveTable& table = wave_tables[WAVE_SINE][1];
    SampleDeadlines deadlines;
    start_deadlines(deadlines, monotonic_ns(), 80000, stall_limit_ns(80000, 32));
    const int64_t end = monotonic_ns() + static_cast<int64_t>(seconds * 1e9);
    const double cpu_before = thread_cpu_seconds();
    for (uint32_t k = 0; monotonic_ns() < end; ++k) {
        device->write_data(static_cast<uint8_t>(table.samples[k % 32] & 0xFF));
        wait_for_deadline(deadlines, monotonic_ns);
    }
    return thread_cpu_seconds() - cpu_before;
}

void measure_cpu_share(uint32_t rate, double seconds) {
    std::string error;
    const OwnedPortDevice device =
        open_audio_device("lptgen_bench", rate, alsa_audio_calls, IGNORE_PORT_FAILURES, error);
    if (device == nullptr) {
        std::printf("  %u Hz: %s\n", rate, error.c_str());
        return;
    }
    const int64_t start = monotonic_ns();
    const double cpu_before = process_cpu_seconds();
    double writer_cpu = 0;
    std::thread writer([&] { writer_cpu = write_sine(device.get(), seconds); });
    writer.join();
    const double wall = static_cast<double>(monotonic_ns() - start) / 1e9;
    const double audio = process_cpu_seconds() - cpu_before - writer_cpu;
    device->close();
    const double percent = 100.0 * audio / wall;
    const std::string name = "audio thread CPU at " + std::to_string(rate / 1000) + " kHz";
    const char* verdict = rate == 48000 ? check_target(name, percent, CPU_LIMIT_PERCENT,
                                                       "% of a core", percent < CPU_LIMIT_PERCENT)
                                        : "";
    std::printf("  %-34s %6.2f %% of a core (2.50 kHz sine, 80000 writes a second) %s\n",
                name.c_str(), percent, verdict);
    json_number(name.c_str(), percent);
}

// A card that plays frame i at its start plus i / (rate x (1 + drift)): its
// queue is what was written less what it has played.
struct SimulatedCard {
    std::mutex mutex;
    double drift = 50e-6;
    int64_t started_ns = -1;
    int64_t written = 0;
    int64_t step_frame = -1;  // the first frame past half the test step
    uint32_t rate = 48000;
    int64_t paused_ns = -1;  // paused since then: its clock stands
};
SimulatedCard card;

// Periods of about 21 ms, two to the buffer, as a sound server's plugin gives.
int card_open(const char*, uint32_t rate, uint32_t, void** pcm, AudioFormat* format, std::string*) {
    *format = {rate, 1, AudioSample::s16, 2048 * rate / 48000, 1024 * rate / 48000};
    card.rate = rate;
    *pcm = &card;
    return 0;
}

long card_write(void*, const void* frames, unsigned long count) {
    const std::lock_guard<std::mutex> lock(card.mutex);
    if (card.started_ns < 0) {
        card.started_ns = monotonic_ns();
    }
    const auto* samples = static_cast<const int16_t*>(frames);
    for (unsigned long i = 0; i < count && card.step_frame < 0; ++i) {
        if (samples[i] > 16000) {
            card.step_frame = card.written + static_cast<int64_t>(i);
        }
    }
    card.written += static_cast<int64_t>(count);
    return static_cast<long>(count);
}

double played_frames(int64_t at_ns) {
    const int64_t until = card.paused_ns >= 0 ? card.paused_ns : at_ns;
    return static_cast<double>(until - card.started_ns) / 1e9 * card.rate * (1.0 + card.drift);
}

int card_delay(void*, long* delay, long* room) {
    const std::lock_guard<std::mutex> lock(card.mutex);
    *delay = static_cast<long>(static_cast<double>(card.written) - played_frames(monotonic_ns()));
    *room = static_cast<long>(2048 * card.rate / 48000) - *delay;
    return *delay < 0 ? -EPIPE : 0;
}

// Ready once a period's room is free.
int card_wait(void*, int timeout_ms) {
    long delay = 0;
    long room = 0;
    card_delay(nullptr, &delay, &room);
    const double missing =
        static_cast<double>(1024 * card.rate / 48000) - static_cast<double>(room);
    const double wait_s = std::min(timeout_ms / 1000.0, missing / card.rate);
    if (wait_s > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(wait_s));
    }
    return 1;
}

int card_recover(void*, int) {
    return 0;
}
// It pauses, as cards and sound servers do: the write after a silence wakes it.
int card_pause(void*, bool paused) {
    const std::lock_guard<std::mutex> lock(card.mutex);
    const int64_t now = monotonic_ns();
    if (paused) {
        card.paused_ns = now;
    } else if (card.paused_ns >= 0) {
        card.started_ns += now - card.paused_ns;
        card.paused_ns = -1;
    }
    return 0;
}
void card_close(void*, bool) {}
const char* card_error_text(int) {
    return "simulated";
}

const AudioCalls simulated_calls = {card_open,    card_write, card_delay, card_wait,
                                    card_recover, card_pause, card_close, card_error_text};

// Latency: from the write of a full-scale step to the moment the simulated
// card plays its middle, after `settle` seconds of playing on the card's clock.
void measure_latency(double settle) {
    std::string error;
    card.started_ns = -1;
    card.written = 0;
    card.step_frame = -1;
    card.paused_ns = -1;
    const OwnedPortDevice device =
        open_audio_device("simulated", 48000, simulated_calls, IGNORE_PORT_FAILURES, error);
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    const int64_t written_ns = monotonic_ns();
    device->write_data(255);
    // Polled, not spun on: the card's lock is the audio thread's too.
    while (true) {
        {
            const std::lock_guard<std::mutex> lock(card.mutex);
            if (card.step_frame >= 0) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    double played_ns = 0;
    {
        const std::lock_guard<std::mutex> lock(card.mutex);
        played_ns = static_cast<double>(card.started_ns) +
                    static_cast<double>(card.step_frame) / (card.rate * (1.0 + card.drift)) * 1e9;
    }
    device->close();
    const double latency_ms = (played_ns - static_cast<double>(written_ns)) / 1e6;
    const char* verdict = check_target("write to sound latency", latency_ms, LATENCY_LIMIT_MS, "ms",
                                       latency_ms < LATENCY_LIMIT_MS);
    std::printf(
        "  %-34s %6.1f ms (the queue, the margin and a cycle; card 50 ppm fast, paused after %.0f "
        "s of silence) %s\n",
        "write to its sound", latency_ms, settle, verdict);
    const AudioDeviceReport report = audio_device_report(*device);
    std::printf("  %-34s %6llu\n", "underruns meanwhile",
                static_cast<unsigned long long>(report.underruns));
    json_number("write to sound latency ms", latency_ms);
}

void collect(void* context, const int32_t* levels, size_t count) {
    auto& out = *static_cast<std::vector<double>*>(context);
    for (size_t i = 0; i < count; ++i) {
        out.push_back(levels[i] / double{1 << LEVEL_FRACTION_BITS});
    }
}

// Exactly `periods` periods in 65536 frames at 48 kHz: harmonics and images on bins.
double image_suppression(int size_index, int64_t periods) {
    constexpr int64_t FRAMES = 65536;
    const WaveTable& table = wave_tables[WAVE_SINE][size_index];
    const int64_t n = table.sample_count;
    std::vector<double> out;
    BandLimitedSteps steps(static_cast<uint8_t>(table.samples[n - 1] & 0xFF));
    for (int64_t k = 0; k < 2 * periods * n + n; ++k) {
        const int64_t numerator = k * FRAMES;
        const auto remainder = static_cast<uint64_t>(numerator % (periods * n));
        const FramePosition at{
            100 + numerator / (periods * n),
            static_cast<uint32_t>((remainder << 32) / static_cast<uint64_t>(periods * n))};
        steps.add_step(at, static_cast<uint8_t>(table.samples[k % n] & 0xFF), collect, &out);
    }
    steps.render_until(100 + 2 * FRAMES, collect, &out);
    const std::vector<double> frames(out.begin() + 100 + FRAMES, out.begin() + 100 + 2 * FRAMES);
    const std::vector<double> power =
        spectrum::power_spectrum(frames, spectrum::rectangular_window(frames.size()));
    return spectrum::purity(power, 48000, 20000, 0, static_cast<double>(periods)).worst_db;
}

void measure_images() {
    struct Setting {
        const char* name;
        int size_index;
        int64_t periods;
    };
    const Setting settings[] = {{"13.0 kHz (16 samples)", 0, 17749},
                                {"2.50 kHz (32 samples)", 1, 3413},
                                {"350 Hz (128 samples)", 2, 477},
                                {"34.4 Hz (256 samples)", 3, 47}};
    for (const Setting& setting : settings) {
        const double db = image_suppression(setting.size_index, setting.periods);
        const std::string name = std::string("step images at ") + setting.name;
        const char* verdict = check_target(name, db, IMAGE_LIMIT_DB, "dB", db < IMAGE_LIMIT_DB);
        std::printf("  %-34s %6.1f dB below the fundamental, at 48 kHz %s\n", setting.name, -db,
                    verdict);
        json_number(name.c_str(), db);
    }
}

}  // namespace

void run_audio_section(const BenchOptions& options) {
    print_heading(8, "Audio device");
    json_open_object("audio");
    use_null_sound_card();
    const double seconds = std::max(1.0, 10.0 * options.time_scale);
    measure_cpu_share(48000, seconds);
    measure_cpu_share(192000, seconds);
    measure_latency(std::max(1.0, 20.0 * options.time_scale));
    measure_images();
    json_close();
}
