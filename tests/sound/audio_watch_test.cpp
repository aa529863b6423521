// The sound card's watch: a card that stops, however it stops (frozen, hung
// in a call, its server gone), ends the program without holding its way out.
#include "sound/audio_watch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "sound/audio_device.h"
#include "sound/fake_sound_card.h"

namespace {

using namespace audio_test;
using namespace std::chrono_literals;

struct StopCase {
    const char* name;
    bool hang;                // the card holds the write and never returns
    const AudioCalls* calls;  // fake_calls, or a server that goes away
    const char* because;      // in the line after "stopped: "
};

void PrintTo(const StopCase& value, std::ostream* out) {
    *out << value.name;
}

const StopCase stop_cases[] = {
    {"Frozen", false, &fake_calls, "it took no sound for 2 s"},
    {"Hung", true, &fake_calls, "it took no sound for 2 s"},
    // Calls fail, recoveries succeed, nothing plays (PipeWire's plugin).
    {"ServerGone", false, &vanished_server_calls,
     "the sound server went away or the device was removed"},
    // The first recovery fails (PulseAudio's plugin).
    {"ServerGoneRecoveryRefused", false, &refused_recovery_calls,
     "the sound server went away or the device was removed"},
};

class AudioWatch : public AudioDevice, public testing::WithParamInterface<StopCase> {};

// A card that stops taking sound, however it stops, ends the program with one
// line; the close does not wait for it. A server gone is known from its
// recoveries, well before the 2 s of the stall rule.
TEST_P(AudioWatch, ACardThatStopsEndsTheProgramWithOneLineAndClosesAtOnce) {
    const StopCase& c = GetParam();
    card.paced = true;
    closes = 0;
    const bool server_gone = c.calls != &fake_calls;
    ASSERT_TRUE(open(48000, *c.calls));
    std::this_thread::sleep_for(100ms);
    {
        const std::lock_guard<std::mutex> lock(card.mutex);
        card.played_before_freeze = played_by_card();
        card.frozen = true;
    }
    card.hang = c.hang;
    if (server_gone) {
        card.fail_once = -EPIPE;
    }
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_for([] { return faults > 0; }));
    if (server_gone) {
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1s);
    }
    const auto closing = std::chrono::steady_clock::now();
    close();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 1s);
    const std::string line = report_.play_error;
    EXPECT_EQ(line.rfind(std::string("the sound device \"fake\" stopped: ") + c.because, 0), 0u)
        << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // A hung call let go: the device's thread ends before the next test opens one.
    {
        const std::lock_guard<std::mutex> lock(card.hang_mutex);
        card.hang = false;
    }
    card.released.notify_all();
    ASSERT_TRUE(wait_for([] { return closes > 0; }));
}

INSTANTIATE_TEST_SUITE_P(Cards, AudioWatch, testing::ValuesIn(stop_cases),
                         [](const testing::TestParamInfo<StopCase>& param) {
                             return std::string(param.param.name);
                         });

constexpr int64_t YEAR_NS = 365LL * 24 * 3600 * 1000000000;

// A card that keeps no count of its own (ALSA's null and file PCMs) is timed
// by the clock from its last count: that holds a year in, at the highest rate.
TEST(AudioWatchCount, ACardWithoutACountIsTimedByTheClockAYearIn) {
    for (const uint32_t rate : {48000u, 384000u}) {
        ::AudioWatch watch;  // the class, not this file's fixture of that name
        const int64_t start = YEAR_NS / 7;
        EXPECT_EQ(watch.note_queue(1000, 0, start, rate), 0);
        const int64_t year_of_frames = YEAR_NS / 1000000000 * rate;
        const int64_t written = 1000 + year_of_frames + 500;
        EXPECT_EQ(watch.note_queue(written, 0, start + YEAR_NS, rate), 500) << rate;
        EXPECT_EQ(watch.note_queue(written, 0, start + YEAR_NS + 1000000000, rate), 0) << rate;
    }
}

}  // namespace
