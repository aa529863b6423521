#include "ladder/wav_recorder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "app/program.h"
#include "ladder/wav_chunks.h"
#include "output/pc_ops.h"
#include "pc/platform_env.h"
#include "ports/port_device.h"
#include "settings/settings.h"

namespace {

// The 1.00 kHz sine's first samples, as the sample loop writes them.
const uint8_t sine_start[] = {28, 30, 36, 45, 57, 71, 87, 104};

struct WavFile {
    uint32_t riff_size, fmt_size, rate, byte_rate, data_size;
    uint16_t format, channels, block_align, bits;
    std::string riff, wave, fmt, data_id;
    std::vector<uint8_t> samples;
    size_t file_size;
};

uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | b[at + static_cast<size_t>(i)];
    }
    return value;
}

WavFile read_wav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    WavFile w{};
    w.file_size = b.size();
    if (b.size() < 44) {
        return w;
    }
    w.riff.assign(b.begin(), b.begin() + 4);
    w.riff_size = le(b, 4, 4);
    w.wave.assign(b.begin() + 8, b.begin() + 12);
    w.fmt.assign(b.begin() + 12, b.begin() + 16);
    w.fmt_size = le(b, 16, 4);
    w.format = static_cast<uint16_t>(le(b, 20, 2));
    w.channels = static_cast<uint16_t>(le(b, 22, 2));
    w.rate = le(b, 24, 4);
    w.byte_rate = le(b, 28, 4);
    w.block_align = static_cast<uint16_t>(le(b, 32, 2));
    w.bits = static_cast<uint16_t>(le(b, 34, 2));
    w.data_id.assign(b.begin() + 36, b.begin() + 40);
    w.data_size = le(b, 40, 4);
    const size_t present = std::min<size_t>(w.data_size, b.size() - 44);
    w.samples.assign(b.begin() + 44, b.begin() + 44 + static_cast<std::ptrdiff_t>(present));
    return w;
}

// A header a player accepts: sizes agree with the file, the data fully present.
void expect_valid_header(const WavFile& w, uint32_t rate) {
    EXPECT_EQ(w.riff, "RIFF");
    EXPECT_EQ(w.wave, "WAVE");
    EXPECT_EQ(w.fmt, "fmt ");
    EXPECT_EQ(w.fmt_size, 16u);
    EXPECT_EQ(w.format, 1);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.rate, rate);
    EXPECT_EQ(w.byte_rate, rate);
    EXPECT_EQ(w.block_align, 1);
    EXPECT_EQ(w.bits, 8);
    EXPECT_EQ(w.data_id, "data");
    const size_t padded = w.data_size + (w.data_size & 1);
    EXPECT_EQ(w.file_size, 44 + padded);
    EXPECT_EQ(w.riff_size, 36 + padded);
}

// Writes the codes in turn, one every period, each at its deadline.
void write_paced(const uint8_t* codes, size_t count, std::chrono::nanoseconds period, int repeats) {
    auto due = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) {
        for (size_t i = 0; i < count; ++i) {
            while (std::chrono::steady_clock::now() < due) {
            }
            write_port_byte(0x378, codes[i]);
            due += period;
        }
    }
}

// The writes stamped at their due times through the device's signal time, as
// the sample loop writes them ahead: the recording is exact however the test
// thread is scheduled. Returns when the last is due.
void write_due(const uint8_t* codes, size_t count, std::chrono::nanoseconds period, int repeats) {
    const PortDevice* calls = installed_port_device();
    ASSERT_NE(calls, nullptr);
    int64_t due = calls->signal_now() + 1000000;
    for (int r = 0; r < repeats; ++r) {
        for (size_t i = 0; i < count; ++i) {
            calls->write_at(codes[i], due);
            due += period.count();
        }
    }
    while (calls->signal_now() < due) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class WavRecorder : public PlatformEnv {
  protected:
    std::string path() const { return (dir_ / "a.wav").string(); }
};

// The recording starts at the first write, however long the port waited for
// it, and every code after it holds from its stamped time.
TEST_F(WavRecorder, RecordsTheLevelsAtTheirStampedTimes) {
    setenv("LPTGEN_WAV_RATE", "192000", 1);
    ASSERT_TRUE(open_with(("wav:" + path()).c_str())) << error_;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // no write yet: not recorded
    // 8 codes a period, a period of 1 ms: 24 samples for each code at 192 kHz.
    write_due(sine_start, 8, std::chrono::microseconds(125), 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the last level, held
    close_pc_platform();
    const WavFile w = read_wav(path());
    expect_valid_header(w, 192000);
    ASSERT_GT(w.samples.size(), 192000u * 200 / 1000);
    // Every code in table order, each held for its 24 samples from the first
    // sample on (the last held level aside): none passed over, none moved.
    std::vector<uint8_t> levels;
    std::vector<size_t> changes;
    for (size_t i = 0; i < w.samples.size(); ++i) {
        if (levels.empty() || w.samples[i] != levels.back()) {
            levels.push_back(w.samples[i]);
            changes.push_back(i);
        }
    }
    ASSERT_EQ(levels.size(), 1600u);
    for (size_t i = 0; i < levels.size(); ++i) {
        ASSERT_EQ(levels[i], sine_start[i % 8]) << "level " << i;
        ASSERT_EQ(changes[i], 24 * i) << "level " << i;  // on the stamps' grid, no drift
    }
    EXPECT_EQ(w.samples.back(), sine_start[7]);  // the level held to the end
    EXPECT_EQ(kept_device_report().lines, std::vector<std::string>{}) << "nothing lost";
}

// Writes far faster than the writer's cycle (the loop's fixed cost alone,
// classic timing at no delay): three times what the ring holds within one of
// the writer's cycles. The writer is woken as the ring fills, and loses nothing.
TEST_F(WavRecorder, WritesFasterThanItsCycleLoseNothing) {
    ASSERT_TRUE(open_with(("wav:" + path()).c_str())) << error_;
    for (int k = 0; k < 3 << 20; ++k) {
        write_port_byte(0x378, static_cast<uint8_t>(k));
    }
    close_pc_platform();
    expect_valid_header(read_wav(path()), 192000);
    EXPECT_EQ(kept_device_report().lines, std::vector<std::string>{}) << "nothing lost";
}

// A file that cannot grow (here a size limit; a full disk in the end-to-end
// test) ends the run with the error, and the header counts only what is there:
// an odd count loses its last sample rather than claim a pad byte that never came.
TEST_F(WavRecorder, AFailedWriteLeavesAHeaderThatMatchesTheFile) {
    constexpr rlim_t FILE_LIMIT = 44 + 100001;
    setenv("LPTGEN_WAV_RATE", "192000", 1);
    ASSERT_TRUE(open_with(("wav:" + path()).c_str())) << error_;
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto saved_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = FILE_LIMIT;
    setrlimit(RLIMIT_FSIZE, &limited);
    quit_requested = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (quit_requested == 0 && std::chrono::steady_clock::now() < deadline) {
        write_port_byte(0x378, 99);  // the sample loop's writes: one sees the failure
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close_pc_platform();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, saved_handler);
    EXPECT_EQ(quit_requested, 1);
    quit_requested = 0;
    EXPECT_EQ(kept_device_report().failure,
              path() + ": cannot write the recording: File too large");
    const WavFile w = read_wav(path());
    expect_valid_header(w, 192000);
    EXPECT_EQ(w.data_size, FILE_LIMIT - 44 - 1);
}

// Writes one run as the sample loop does: the timer masked around the writes.
void paced_run(uint8_t first_code, uint8_t last_code, bool stop) {
    write_port_byte(PIC_MASK_PORT, static_cast<uint8_t>(read_port_byte(PIC_MASK_PORT) | 1));
    std::vector<uint8_t> codes;
    for (int code = first_code; code <= last_code; ++code) {
        codes.push_back(static_cast<uint8_t>(code));
    }
    write_paced(codes.data(), codes.size(), std::chrono::microseconds(20), 1);
    if (stop) {
        write_port_byte(PIC_MASK_PORT, static_cast<uint8_t>(read_port_byte(PIC_MASK_PORT) & ~1));
    }
}

// The sample where a code first shows.
double first_sample_of(const std::vector<uint8_t>& samples, uint8_t code) {
    const auto at = std::find(samples.begin(), samples.end(), code);
    return at == samples.end() ? -1.0 : static_cast<double>(at - samples.begin());
}

// Three runs, each of distinct codes, so that the recording itself says where
// every run's first and last write went; the third is still going when the
// recording closes, as when the program is ended during a run.
TEST_F(WavRecorder, MarksEveryRunAtItsFirstAndLastWrite) {
    setenv("LPTGEN_WAV_RATE", "192000", 1);
    setenv("LPTGEN_REALTIME", "0", 1);
    ASSERT_TRUE(open_with(("wav:" + path()).c_str())) << error_;
    const GeneratorSettings saved = generator_settings;
    struct Run {
        int16_t freq_value, freq_range, waveform;
        uint8_t first_code, last_code;
        const char* label;
    } runs[] = {
        {10, RANGE_X1KHZ, WAVE_SINE, 1, 40, "start 1.00 kHz sine"},
        {15, RANGE_X10K, WAVE_TRIANGLE, 50, 90, "start 15.0 kHz triangle"},
        {45, RANGE_X100, WAVE_SQUARE, 100, 140, "start 450 Hz square"},
    };
    for (const Run& run : runs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the pause between runs
        generator_settings.freq_value = run.freq_value;
        generator_settings.freq_range = run.freq_range;
        generator_settings.waveform = run.waveform;
        paced_run(run.first_code, run.last_code, &run != &runs[2]);
    }
    generator_settings = saved;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the last level, recorded
    close_pc_platform();

    const WavChunks wav = read_wav_chunks(path());
    ASSERT_TRUE(wav.well_formed) << wav.problem;
    EXPECT_EQ(wav.ids, (std::vector<std::string>{"fmt ", "data", "cue ", "LIST"}));
    ASSERT_EQ(wav.cues.size(), 6u);
    for (size_t k = 0; k < 3; ++k) {
        const WavCue& start = wav.cues[2 * k];
        const WavCue& stop = wav.cues[2 * k + 1];
        EXPECT_EQ(start.label, runs[k].label);
        EXPECT_EQ(stop.label, "stop");
        EXPECT_NEAR(start.position, first_sample_of(wav.samples, runs[k].first_code), 1) << k;
        EXPECT_NEAR(stop.position, first_sample_of(wav.samples, runs[k].last_code), 1) << k;
    }
    // The header's own view agrees: a player sees the samples and nothing else.
    const WavFile w = read_wav(path());
    EXPECT_EQ(w.data_size, wav.samples.size());
}

// A file being recorded is locked: a second recording on it is refused with
// one line and leaves it alone, and a file nobody records is taken as before.
TEST_F(WavRecorder, AFileBeingRecordedIsRefusedToASecondRecording) {
    setenv("LPTGEN_WAV_RATE", "192000", 1);
    ASSERT_TRUE(open_with(("wav:" + path()).c_str())) << error_;
    write_paced(sine_start, 8, std::chrono::microseconds(125), 20);
    std::string error;
    EXPECT_EQ(
        open_wav_recorder(path(), {8000, WavFormat::staircase_8bit}, IGNORE_PORT_FAILURES, error),
        nullptr);
    EXPECT_EQ(error, path() + " is being recorded by another program");
    write_paced(sine_start, 8, std::chrono::microseconds(125), 20);
    close_pc_platform();
    const WavFile w = read_wav(path());
    expect_valid_header(w, 192000);
    EXPECT_NE(std::find(w.samples.begin(), w.samples.end(), sine_start[7]), w.samples.end());
    ASSERT_TRUE(open_with(("wav:" + path()).c_str())) << error_;
    close_pc_platform();
}

// Each recording is opened with its own data limit and keeps its own report:
// one at a small limit stops there, one beside it at the format's goes on,
// and the one closed first still says it reached its limit.
TEST_F(WavRecorder, EachRecordingKeepsItsOwnLimitAndReport) {
    std::string error;
    const OwnedPortDevice small = open_wav_recorder(path(), {8000, WavFormat::staircase_8bit, 801},
                                                    IGNORE_PORT_FAILURES, error);
    ASSERT_NE(small, nullptr) << error;
    const OwnedPortDevice whole = open_wav_recorder(
        (dir_ / "b.wav").string(), {8000, WavFormat::staircase_8bit}, IGNORE_PORT_FAILURES, error);
    ASSERT_NE(whole, nullptr) << error;
    small->write_data(99);
    whole->write_data(99);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!wav_recording_full(*small) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(wav_recording_full(*small));
    EXPECT_FALSE(wav_recording_full(*whole));
    small->close();
    whole->close();
    EXPECT_TRUE(wav_recorder_report(*small).truncated);
    EXPECT_FALSE(wav_recorder_report(*whole).truncated);
    EXPECT_GT(wav_recorder_report(*whole).samples_written, 0u);
    const WavFile w = read_wav(path());
    expect_valid_header(w, 8000);
    EXPECT_EQ(w.data_size, 801u);
}

// The recorder in a process of its own (tests/ladder/child), ended by SIGTERM
// as the program would be.
TEST_F(WavRecorder, HeaderIsValidAfterSigterm) {
    const std::string file = path();
    const pid_t child = fork();
    if (child == 0) {
        execl(RECORD_UNTIL_SIGTERM, "record_until_sigterm", file.c_str(), nullptr);
        _exit(127);
    }
    // The header's sizes follow the recording: wait until a tenth of a second is in.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (read_wav(file).data_size <= 192000 / 10 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const WavFile w = read_wav(file);
    expect_valid_header(w, 192000);
    EXPECT_GT(w.data_size, 192000u / 10);
}

}  // namespace
