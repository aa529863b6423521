// The wav: device. Port writes are stamped into a ring (no I/O, no locks on the
// writing thread); the writer thread renders the stamps every few milliseconds,
// appends the samples and keeps the header's sizes current, so the file is a
// valid WAV at every moment and exactly right once the device is closed.
// Each run's start and stop travel through the same ring as marks between the
// writes; the writer places a cue point on the run's first and last write and
// keeps the cue and label chunks after the data.
#include "ports/wav_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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
constexpr size_t CHUNK_BYTES = 65536;
// Cue points beyond these are not kept: the markers stay a small part of the file.
constexpr size_t MAX_CUES = 10000;
constexpr size_t MAX_LABEL_BYTES = 63;
constexpr uint64_t CUE_POINT_BYTES = 24;
constexpr uint64_t MAX_TRAILER_BYTES =
    1 + 12 + MAX_CUES * CUE_POINT_BYTES + 12 + MAX_CUES * (12 + MAX_LABEL_BYTES + 1);
// The RIFF size, 36 + data + pad + markers, must fit 32 bits.
constexpr uint64_t MAX_DATA_BYTES = 0xFFFFFFFFull - HEADER_BYTES - MAX_TRAILER_BYTES;
// How long a run's mark waits for room in a full ring before it is left out.
constexpr int MARK_TRIES = 1000;
constexpr auto MARK_RETRY_WAIT = std::chrono::microseconds(100);

struct CuePoint {
    uint32_t position;  // sample number
    std::string label;
};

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
    std::mutex label_mutex;
    std::deque<std::string> start_labels;  // under label_mutex: one per start mark in the ring
    // The writer thread's view of the runs.
    std::vector<CuePoint> cues;
    bool cues_changed = false;   // since the markers were last written
    uint64_t trailer_bytes = 0;  // after the data chunk and counted by the header: pad and markers
    bool start_pending = false;  // a start mark seen, its first write not yet
    std::string start_label;
    bool run_open = false;  // a run's first write seen, its stop not yet
    int64_t last_write_ns = 0;
};

Recorder* recorder = nullptr;
WavRecorderReport last_report{};
PortFailureCalls failure_calls = IGNORE_PORT_FAILURES;

int64_t ns_since_start() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - recorder->start)
        .count();
}

void put_le(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// after_data: the bytes after the data chunk that the RIFF chunk counts; without
// markers, the pad byte that closing the file writes.
void fill_header(uint8_t* header, uint32_t rate, uint32_t data_bytes, uint32_t after_data) {
    std::memcpy(header, "RIFF", 4);
    put_le(header + 4, 36 + data_bytes + after_data, 4);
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
        if (failure_calls.device_failed != nullptr) {
            failure_calls.device_failed();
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

off_t data_end() {
    return static_cast<off_t>(HEADER_BYTES + recorder->data_bytes);
}

// Rewritten in place even after a data write failed, so it matches the file.
void update_header() {
    uint8_t header[HEADER_BYTES];
    const uint64_t after_data =
        recorder->trailer_bytes > 0 ? recorder->trailer_bytes : (recorder->data_bytes & 1);
    fill_header(header, recorder->rate, static_cast<uint32_t>(recorder->data_bytes),
                static_cast<uint32_t>(after_data));
    if (!recorder->header_failed && !write_all(header, HEADER_BYTES, 0)) {
        recorder->header_failed = true;
        note_write_error("cannot write the header");
    }
}

// The data is about to grow over the markers: first the header stops counting
// them, so that the file is valid at every step.
void uncount_trailer() {
    if (recorder->trailer_bytes > 0) {
        recorder->trailer_bytes = 0;
        update_header();
    }
}

// After a failed write the data chunk counts only the bytes that are in the
// file, and nothing is left after them.
void flush_chunk() {
    if (recorder->chunk_used == 0 || !recorder->write_error.empty()) {
        recorder->chunk_used = 0;
        return;
    }
    uncount_trailer();
    size_t written = 0;
    if (!write_all(recorder->chunk, recorder->chunk_used, data_end(), written)) {
        note_write_error("cannot write the recording");
    }
    recorder->data_bytes += written;
    recorder->chunk_used = 0;
    if (!recorder->write_error.empty()) {
        [[maybe_unused]] const int ignored = ftruncate(recorder->fd, data_end());
    }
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

void append_chunk(std::vector<uint8_t>& bytes, const char* id, uint32_t size) {
    uint8_t head[8];
    std::memcpy(head, id, 4);
    put_le(head + 4, size, 4);
    bytes.insert(bytes.end(), head, head + 8);
}

void append_le(std::vector<uint8_t>& bytes, uint32_t value) {
    uint8_t word[4];
    put_le(word, value, 4);
    bytes.insert(bytes.end(), word, word + 4);
}

// A cue chunk with one point a marker, and a LIST/adtl chunk with its labels.
std::vector<uint8_t> marker_chunks(const std::vector<CuePoint>& cues) {
    std::vector<uint8_t> bytes;
    const auto count = static_cast<uint32_t>(cues.size());
    append_chunk(bytes, "cue ", 4 + count * static_cast<uint32_t>(CUE_POINT_BYTES));
    append_le(bytes, count);
    for (uint32_t id = 1; id <= count; ++id) {
        const uint32_t position = cues[id - 1].position;
        for (const uint32_t field : {id, position}) {
            append_le(bytes, field);
        }
        bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
        for (const uint32_t field : {0u, 0u, position}) {  // chunk start, block start, offset
            append_le(bytes, field);
        }
    }
    const size_t list_at = bytes.size();
    append_chunk(bytes, "LIST", 0);
    bytes.insert(bytes.end(), {'a', 'd', 't', 'l'});
    for (uint32_t id = 1; id <= count; ++id) {
        const std::string& label = cues[id - 1].label;
        append_chunk(bytes, "labl", static_cast<uint32_t>(4 + label.size() + 1));
        append_le(bytes, id);
        bytes.insert(bytes.end(), label.begin(), label.end());
        bytes.push_back(0);
        if ((label.size() + 1) % 2 != 0) {
            bytes.push_back(0);  // chunks start on even offsets
        }
    }
    put_le(bytes.data() + list_at + 4, static_cast<uint32_t>(bytes.size() - list_at - 8), 4);
    return bytes;
}

// What follows the data: its pad byte if it is odd, then the markers, so that
// the file is exactly as long as its header says between two renders too. A
// marker that cannot be written is an error like a sample that cannot be: the
// file is cut back to its data. after_failure: once more at the end, where a
// failed data write left room.
void write_trailer(bool after_failure) {
    if (recorder->header_failed || (!recorder->write_error.empty() && !after_failure) ||
        (recorder->trailer_bytes > 0 && !recorder->cues_changed)) {
        return;
    }
    std::vector<uint8_t> bytes;
    if (!recorder->cues.empty()) {
        bytes = marker_chunks(recorder->cues);
    }
    if ((recorder->data_bytes & 1) != 0) {
        bytes.insert(bytes.begin(), 0);
    }
    if (bytes.empty()) {
        return;
    }
    uncount_trailer();
    if (!write_all(bytes.data(), bytes.size(), data_end())) {
        note_write_error("cannot write the recording");
        [[maybe_unused]] const int ignored = ftruncate(recorder->fd, data_end());
        return;
    }
    recorder->trailer_bytes = bytes.size();
    recorder->cues_changed = false;
}

void add_cue(int64_t time_ns, const std::string& label) {
    const uint64_t position = recorder->sampler->samples_before(time_ns);
    if (recorder->cues.size() < MAX_CUES && position < MAX_DATA_BYTES) {
        recorder->cues.push_back({static_cast<uint32_t>(position), label});
        recorder->cues_changed = true;
    }
}

// A start mark names the run; its cue goes on the run's first write. A stop
// mark puts its cue on the run's last write.
void note_mark(RunMark mark) {
    if (mark == RunMark::start) {
        const std::lock_guard<std::mutex> lock(recorder->label_mutex);
        recorder->start_label = "start";
        if (!recorder->start_labels.empty()) {
            recorder->start_label += " " + recorder->start_labels.front();
            recorder->start_labels.pop_front();
        }
        recorder->start_pending = true;
    } else if (recorder->run_open) {
        add_cue(recorder->last_write_ns, "stop");
        recorder->run_open = false;
    }
}

void note_write(const LadderStamp& stamp) {
    if (recorder->start_pending) {
        add_cue(stamp.time_ns, recorder->start_label);
        recorder->start_pending = false;
        recorder->run_open = true;
    }
    recorder->last_write_ns = stamp.time_ns;
}

// Renders what the ring holds, then the held level up to until_ns.
void render(int64_t until_ns) {
    LadderStamp stamp{};
    while (recorder->ring->pop(stamp)) {
        if (stamp.mark != RunMark::none) {
            note_mark(stamp.mark);
            continue;
        }
        note_write(stamp);
        recorder->sampler->apply(stamp, append_run, nullptr);
    }
    recorder->sampler->advance_to(until_ns, append_run, nullptr);
    flush_chunk();
    check_file_still_there();
    write_trailer(false);
    update_header();
}

// A word-aligned data chunk: a pad byte, or after a failure (no room for one)
// the last sample dropped, so the file ends where the header says.
void align_data_chunk() {
    if ((recorder->data_bytes & 1) == 0) {
        return;
    }
    const off_t end = data_end();
    const uint8_t pad = 0;
    if (recorder->write_error.empty() && !write_all(&pad, 1, end)) {
        note_write_error("cannot write the recording");
    }
    if (!recorder->write_error.empty() && ftruncate(recorder->fd, end - 1) == 0) {
        --recorder->data_bytes;
        update_header();
    }
}

// A run still going at the end (the program was ended during it) stops at its
// last write.
void finish_file(int64_t stop_ns) {
    render(stop_ns);
    if (recorder->ring->gap_pending()) {
        recorder->sampler->count_lost_until(stop_ns);
    }
    note_mark(RunMark::stop);
    align_data_chunk();
    write_trailer(true);
    update_header();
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

namespace {

void stamp_write(uint8_t code) {
    recorder->ring->push(ns_since_start(), code);
    // Acquire: the error line the writer thread set before raising the flag is read here.
    if (recorder->failed.load(std::memory_order_acquire)) {
        failure_calls.write_failed(recorder->write_error.c_str());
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

bool push_mark(RunMark mark) {
    for (int tries = 0; tries < MARK_TRIES; ++tries) {
        if (recorder->ring->push_mark(ns_since_start(), mark)) {
            return true;
        }
        std::this_thread::sleep_for(MARK_RETRY_WAIT);
    }
    return false;
}

}  // namespace

void mark_wav_run_start(const char* name) {
    if (recorder == nullptr) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(recorder->label_mutex);
        recorder->start_labels.emplace_back(name, std::min(std::strlen(name), MAX_LABEL_BYTES - 6));
    }
    if (!push_mark(RunMark::start)) {
        const std::lock_guard<std::mutex> lock(recorder->label_mutex);
        recorder->start_labels.pop_back();  // the writer never sees this mark
    }
}

void mark_wav_run_stop() {
    if (recorder != nullptr) {
        push_mark(RunMark::stop);
    }
}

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

const PortDevice* open_wav_recorder(const std::string& path, uint32_t rate,
                                    const PortFailureCalls& failure, std::string& error) {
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
    failure_calls = failure;
    recorder->start = Clock::now();
    recorder->writer = std::thread(writer_loop);
    return &wav_device;
}

WavRecorderReport wav_recorder_report() {
    return last_report;
}
