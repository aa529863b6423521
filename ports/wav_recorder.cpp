// The wav: device. Port writes are stamped into a ring (no I/O, no locks on the
// writing thread); the writer thread renders the stamps every few milliseconds,
// appends the samples and keeps the header's sizes current, so the file is a
// valid WAV at every moment and exactly right once the device is closed.
#include "ports/wav_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "pc/pc_platform.h"
#include "ports/port_device.h"
#include "ports/virtual_ladder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t RING_CAPACITY_LOG2 = 20;  // about a second of writes at full speed
constexpr auto WRITER_PERIOD = std::chrono::milliseconds(10);
// While no write arrives, samples are rendered this far behind the clock: a
// write stamped but not yet in the ring is never overtaken.
constexpr int64_t IDLE_LAG_NS = 200000000;
constexpr uint32_t HEADER_BYTES = 44;
constexpr uint64_t MAX_DATA_BYTES = 0xFFFFFFFFull - HEADER_BYTES - 1;
constexpr size_t CHUNK_BYTES = 65536;

struct Recorder {
    int fd = -1;
    std::string path;
    uint32_t rate = 0;
    Clock::time_point start;
    std::unique_ptr<StampRing> ring;
    std::unique_ptr<LadderSampler> sampler;
    std::thread writer;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;         // under mutex
    int64_t stop_time_ns = 0;  // under mutex: render exactly to here, then finish
    std::atomic<bool> failed{false};
    uint8_t chunk[CHUNK_BYTES];
    size_t chunk_used = 0;
    uint64_t data_bytes = 0;  // bytes in the file's data chunk
    bool truncated = false;
    bool header_failed = false;
    std::string write_error;  // set once, before failed, by the writer thread
};

Recorder* recorder = nullptr;
WavRecorderReport last_report{};
std::atomic<RecordingFaultHook> fault_hook{nullptr};

int64_t ns_since_start() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - recorder->start)
        .count();
}

void put_le(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void fill_header(uint8_t* header, uint32_t rate, uint32_t data_bytes) {
    const uint32_t padded = data_bytes + (data_bytes & 1);
    std::memcpy(header, "RIFF", 4);
    put_le(header + 4, 36 + padded, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put_le(header + 16, 16, 4);    // fmt chunk size
    put_le(header + 20, 1, 2);     // PCM
    put_le(header + 22, 1, 2);     // mono
    put_le(header + 24, rate, 4);  // sample rate
    put_le(header + 28, rate, 4);  // bytes a second
    put_le(header + 32, 1, 2);     // block align
    put_le(header + 34, 8, 2);     // bits a sample
    std::memcpy(header + 36, "data", 4);
    put_le(header + 40, data_bytes, 4);
}

void note_error_line(const std::string& line) {
    if (recorder->write_error.empty()) {
        recorder->write_error = line;
        recorder->failed.store(true, std::memory_order_release);
        if (const RecordingFaultHook hook = fault_hook.load()) {
            hook();
        }
    }
}

void note_write_error(const char* what) {
    note_error_line(recorder->path + ": " + what + ": " + std::strerror(errno));
}

// Writes what it can; written counts the bytes that reached the file.
bool write_all(const uint8_t* bytes, size_t size, off_t offset, size_t& written) {
    written = 0;
    while (written < size) {
        const ssize_t done = pwrite(recorder->fd, bytes + written, size - written,
                                    offset + static_cast<off_t>(written));
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        written += static_cast<size_t>(done);
    }
    return true;
}

bool write_all(const uint8_t* bytes, size_t size, off_t offset) {
    size_t written = 0;
    return write_all(bytes, size, offset, written);
}

// After a failed write the data chunk counts only the bytes that are in the file.
void flush_chunk() {
    if (recorder->chunk_used == 0 || !recorder->write_error.empty()) {
        recorder->chunk_used = 0;
        return;
    }
    const off_t at = static_cast<off_t>(HEADER_BYTES + recorder->data_bytes);
    size_t written = 0;
    if (!write_all(recorder->chunk, recorder->chunk_used, at, written)) {
        note_write_error("cannot write the recording");
    }
    recorder->data_bytes += written;
    recorder->chunk_used = 0;
}

// Writes to a file that was deleted succeed and are lost at close: say so instead.
void check_file_still_there() {
    struct stat status {};
    if (recorder->write_error.empty() && fstat(recorder->fd, &status) == 0 &&
        status.st_nlink == 0) {
        note_error_line(recorder->path + ": the file was removed while recording");
    }
}

void append_run(void*, uint8_t code, uint64_t count) {
    while (count > 0 && !recorder->truncated) {
        if (recorder->data_bytes + recorder->chunk_used >= MAX_DATA_BYTES) {
            recorder->truncated = true;
            return;
        }
        const uint64_t room =
            std::min<uint64_t>(CHUNK_BYTES - recorder->chunk_used,
                               MAX_DATA_BYTES - recorder->data_bytes - recorder->chunk_used);
        const auto run = static_cast<size_t>(std::min(room, count));
        std::memset(recorder->chunk + recorder->chunk_used, code, run);
        recorder->chunk_used += run;
        count -= run;
        if (recorder->chunk_used == CHUNK_BYTES) {
            flush_chunk();
        }
    }
}

// Rewritten in place even after a data write failed, so it matches the file.
void update_header() {
    uint8_t header[HEADER_BYTES];
    fill_header(header, recorder->rate, static_cast<uint32_t>(recorder->data_bytes));
    if (!recorder->header_failed && !write_all(header, HEADER_BYTES, 0)) {
        recorder->header_failed = true;
        note_write_error("cannot write the header");
    }
}

// Renders what the ring holds, then the held level up to until_ns.
void render(int64_t until_ns) {
    LadderStamp stamp{};
    while (recorder->ring->pop(stamp)) {
        recorder->sampler->apply(stamp, append_run, nullptr);
    }
    recorder->sampler->advance_to(until_ns, append_run, nullptr);
    flush_chunk();
    check_file_still_there();
    update_header();
}

// A word-aligned data chunk: a pad byte, or after a failure (no room for one)
// the last sample dropped, so the file ends where the header says.
void align_data_chunk() {
    if ((recorder->data_bytes & 1) == 0) {
        return;
    }
    const auto end = static_cast<off_t>(HEADER_BYTES + recorder->data_bytes);
    const uint8_t pad = 0;
    if (recorder->write_error.empty() && !write_all(&pad, 1, end)) {
        note_write_error("cannot write the recording");
    }
    if (!recorder->write_error.empty() && ftruncate(recorder->fd, end - 1) == 0) {
        --recorder->data_bytes;
        update_header();
    }
}

void finish_file(int64_t stop_ns) {
    render(stop_ns);
    if (recorder->ring->gap_pending()) {
        recorder->sampler->count_lost_until(stop_ns);
    }
    align_data_chunk();
    close(recorder->fd);
}

void writer_loop() {
    std::unique_lock<std::mutex> lock(recorder->mutex);
    while (!recorder->stop) {
        recorder->wake.wait_for(lock, WRITER_PERIOD);
        if (recorder->stop) {
            break;
        }
        lock.unlock();
        render(ns_since_start() - IDLE_LAG_NS);
        lock.lock();
    }
    const int64_t stop_ns = recorder->stop_time_ns;
    lock.unlock();
    finish_file(stop_ns);
}

}  // namespace

void set_recording_fault_hook(RecordingFaultHook hook) {
    fault_hook.store(hook);
}

namespace {

void stamp_write(uint8_t code) {
    recorder->ring->push(ns_since_start(), code);
    // Acquire: the error line the writer thread set before raising the flag is read here.
    if (recorder->failed.load(std::memory_order_acquire)) {
        fail_port_write(recorder->write_error.c_str());
    }
}

void close_recorder() {
    if (recorder == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(recorder->mutex);
        recorder->stop = true;
        recorder->stop_time_ns = ns_since_start();
    }
    recorder->wake.notify_one();
    recorder->writer.join();
    last_report = {recorder->sampler->samples_emitted(), recorder->sampler->samples_lost(),
                   recorder->truncated, recorder->write_error};
    delete recorder;
    recorder = nullptr;
}

const PortDevice wav_device = {"wav", stamp_write, close_recorder};

}  // namespace

namespace {

constexpr const char* PATH_HINT = " (wav:PATH names a file to create or overwrite)";

bool is_dev_null(const struct stat& status) {
    struct stat null_status {};
    return S_ISCHR(status.st_mode) && stat("/dev/null", &null_status) == 0 &&
           status.st_rdev == null_status.st_rdev;
}

// A recording goes to a regular file or /dev/null; anything else would block
// (a FIFO with no reader) or fail on the header's rewrite. Null if it will do.
const char* unrecordable_kind(const struct stat& status) {
    if (S_ISREG(status.st_mode) || is_dev_null(status)) {
        return nullptr;
    }
    return S_ISDIR(status.st_mode)    ? "a directory"
           : S_ISFIFO(status.st_mode) ? "a FIFO"
           : S_ISSOCK(status.st_mode) ? "a socket"
                                      : "a device";
}

std::string kind_error(const std::string& path, const char* kind) {
    return path + ": is " + kind + ", not a file" + PATH_HINT;
}

// Checked before the open (which must not block) and again on what was opened;
// an existing file is emptied only once it is known to be one.
int open_recording_file(const std::string& path, std::string& error) {
    struct stat status {};
    const char* kind = stat(path.c_str(), &status) == 0 ? unrecordable_kind(status) : nullptr;
    if (kind != nullptr) {
        error = kind_error(path, kind);
        return -1;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = path + ": cannot create the file: " + std::strerror(errno) + PATH_HINT;
        return -1;
    }
    const bool known = fstat(fd, &status) == 0;
    kind = known ? unrecordable_kind(status) : nullptr;
    if (!known || kind != nullptr || (S_ISREG(status.st_mode) && ftruncate(fd, 0) != 0)) {
        error = kind != nullptr ? kind_error(path, kind)
                                : path + ": cannot empty the file: " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

const PortDevice* open_wav_recorder(const std::string& path, uint32_t rate, std::string& error) {
    const int fd = open_recording_file(path, error);
    if (fd < 0) {
        return nullptr;
    }
    recorder = new Recorder;
    recorder->fd = fd;
    recorder->path = path;
    recorder->rate = rate;
    recorder->ring = std::make_unique<StampRing>(RING_CAPACITY_LOG2);
    recorder->sampler = std::make_unique<LadderSampler>(rate);
    update_header();
    if (!recorder->write_error.empty()) {
        error = recorder->write_error;
        close(fd);
        delete recorder;
        recorder = nullptr;
        return nullptr;
    }
    last_report = {};
    recorder->start = Clock::now();
    recorder->writer = std::thread(writer_loop);
    return &wav_device;
}

WavRecorderReport wav_recorder_report() {
    return last_report;
}
