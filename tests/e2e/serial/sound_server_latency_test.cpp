// How soon a key is heard through a real sound server: PipeWire headless with
// a null sink, its monitor recorded on a short latency while a thread notes
// how the file grows against the clock, so that each key's moment has its
// place in the recording. F2 to the first sound, F3 (Up, 1.00 to 1.50 kHz)
// to the new frequency, Alt-X to silence: recorded as figures (at most this
// late: the file lags the sink by up to the recorder's latency), checked only
// for their order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_menus.h"
#include "e2e/serial/sound_server.h"

namespace {

using namespace e2e;

constexpr double FRAMES_PER_MS = 48.0;
constexpr int RECORDER_LATENCY_MS = 10;
constexpr int16_t SOUND_THRESHOLD = 100;

size_t frames_in(const std::string& path) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<size_t>(bytes / 4);
}

std::vector<int16_t> left_channel(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> frames(bytes.size() / 4);
    for (size_t i = 0; i < frames.size(); ++i) {
        std::memcpy(&frames[i], bytes.data() + 4 * i, 2);
    }
    return frames;
}

// The file's length as each key is sent: the frame the sink was playing then,
// less what the recorder still held.
class GrowthWatch {
  public:
    explicit GrowthWatch(std::string path) : path_(std::move(path)) {
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                latest_.store(frames_in(path_));
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    ~GrowthWatch() {
        stop_.store(true);
        thread_.join();
    }
    size_t now() const { return latest_.load(); }

  private:
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> latest_{0};
    std::thread thread_;
};

bool sounds(int16_t frame) {
    return std::abs(frame) >= SOUND_THRESHOLD;
}

// The first frame from `from` that sounds.
size_t first_sound(const std::vector<int16_t>& frames, size_t from) {
    while (from < frames.size() && !sounds(frames[from])) {
        ++from;
    }
    return from;
}

// The first rising zero crossing (around the signal's middle) after which
// the period is nearer 32 frames (1.50 kHz) than 48 (1.00 kHz).
size_t first_faster_period(const std::vector<int16_t>& frames, size_t from) {
    size_t last_rise = 0;
    for (size_t i = from + 1; i < frames.size(); ++i) {
        if (frames[i - 1] < 0 && frames[i] >= 0) {
            if (last_rise != 0 && i - last_rise < 40) {
                return last_rise;
            }
            last_rise = i;
        }
    }
    return frames.size();
}

// The last frame that sounds.
size_t last_sound(const std::vector<int16_t>& frames) {
    size_t at = frames.size();
    while (at > 0 && !sounds(frames[at - 1])) {
        --at;
    }
    return at;
}

class SoundServerLatency : public testing::Test {
  protected:
    void SetUp() override {
        const std::string why = server_.start();
        ASSERT_EQ(why, "") << "the sound server could not start: " << why;
    }
    SoundServer server_;
};

TEST_F(SoundServerLatency, KeysAreHeardSoon) {
    TmuxDriver tmux(test_name());
    const std::string capture = tmux.file("monitor.raw");
    ASSERT_NO_FATAL_FAILURE(open_main_screen(tmux, "tmux-256color",
                                             {{"LPTGEN_PORT", "audio"},
                                              {"XDG_RUNTIME_DIR", server_.runtime_directory()},
                                              {"DBUS_SESSION_BUS_ADDRESS", server_.bus_address()},
                                              {"LANG", "C.UTF-8"}}));
    tmux.send_keys("F3");
    ASSERT_TRUE(wait_for_bar(tmux, FREQUENCY)) << tmux.capture();
    server_.record(capture, RECORDER_LATENCY_MS);
    ASSERT_TRUE(TmuxDriver::wait_until([&] { return frames_in(capture) > 9600; }, DEADLINE));
    GrowthWatch watch(capture);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the watch's first look

    const size_t at_start = watch.now();
    tmux.send_keys("F2");
    ASSERT_TRUE(wait_for_bar(tmux, FREQUENCY, true)) << tmux.capture();
    ASSERT_TRUE(TmuxDriver::wait_until([&] { return watch.now() > at_start + 24000; }, DEADLINE));
    const size_t at_change = watch.now();
    tmux.send_keys("F3");
    ASSERT_TRUE(wait_for_field(tmux, FREQUENCY_FIELD, "1 . 5 0   k H z")) << tmux.capture();
    ASSERT_TRUE(TmuxDriver::wait_until([&] { return watch.now() > at_change + 24000; }, DEADLINE));
    const size_t at_quit = watch.now();
    tmux.send_keys("M-x");
    ASSERT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();
    ASSERT_TRUE(TmuxDriver::wait_until([&] { return watch.now() > at_quit + 24000; }, DEADLINE));
    server_.stop_recording();

    const std::vector<int16_t> frames = left_channel(capture);
    const size_t sound = first_sound(frames, at_start);
    const size_t faster = first_faster_period(frames, at_change);
    const size_t silence = last_sound(frames);
    ASSERT_LT(sound, frames.size()) << "no sound after F2";
    ASSERT_LT(faster, frames.size()) << "no 1.50 kHz after F3";
    ASSERT_GT(faster, at_change) << "the new frequency before its key";
    ASSERT_GT(silence, at_quit) << "silent before Alt-X";
    const double start_ms = static_cast<double>(sound - at_start) / FRAMES_PER_MS;
    const double change_ms = static_cast<double>(faster - at_change) / FRAMES_PER_MS;
    const double quit_ms = static_cast<double>(silence - at_quit) / FRAMES_PER_MS;
    RecordProperty("f2_to_sound_ms", std::to_string(start_ms));
    RecordProperty("change_heard_ms", std::to_string(change_ms));
    RecordProperty("alt_x_to_silence_ms", std::to_string(quit_ms));
    std::printf(
        "F2 to sound %.1f ms, a change heard %.1f ms, Alt-X to silence %.1f ms "
        "(each at most; the recorder lags up to %d ms)\n",
        start_ms, change_ms, quit_ms, RECORDER_LATENCY_MS);
}

}  // namespace
