// The wav: device's writer thread: the stamps rendered into samples as they come
// due, appended in chunks, the header's sizes and the cue markers after the data
// kept current, so the file is a valid WAV at every moment.
#include "ladder/wav_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace wav_writing {

namespace {

// 10 wake-ups a second, fewer than the sample loop's: the samples are taken
// as they come due, so that until then the loop may take back what it wrote
// ahead, and the file is at most this far behind the signal.
constexpr auto WRITER_PERIOD = std::chrono::milliseconds(100);
// While no write comes (output stopped) the writer wakes this seldom; the
// next write wakes it at once.
constexpr auto REST_PERIOD = std::chrono::milliseconds(250);
// While no write arrives, samples are rendered this far behind the clock: a
// write stamped but not yet in the ring is never overtaken.
constexpr int64_t IDLE_LAG_NS = 200000000;
constexpr size_t MAX_CUES = WAV_MAX_CUES;

}  // namespace

Recorder* recorder = nullptr;

// The writer thread's own failures: once one is noted, the file grows no more.
bool write_failed() {
    return recorder->ladder.failed();
}

// The line names the file (the exit report's); the reason is kept alone too.
void note_error(const std::string& why) {
    recorder->ladder.fail(recorder->path + ": ", why);
}

void note_write_error(const char* what) {
    note_error(std::string(what) + ": " + std::strerror(errno));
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
    return static_cast<off_t>(recorder->header_bytes + recorder->data_bytes);
}

// Rewritten in place even after a data write failed, so it matches the file.
void update_header() {
    uint8_t header[WAV_FLOAT_HEADER_BYTES];
    const uint64_t after_data =
        recorder->trailer_bytes > 0 ? recorder->trailer_bytes : (recorder->data_bytes & 1);
    fill_wav_header(header, recorder->format, recorder->rate,
                    static_cast<uint32_t>(recorder->data_bytes), static_cast<uint32_t>(after_data));
    if (!recorder->header_failed && !write_all(header, recorder->header_bytes, 0)) {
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
    if (recorder->chunk_used == 0 || write_failed()) {
        recorder->chunk_used = 0;
        return;
    }
    uncount_trailer();
    size_t written = 0;
    if (!write_all(recorder->chunk, recorder->chunk_used, data_end(), written)) {
        note_write_error("cannot write the recording");
    }
    recorder->data_bytes += written - written % recorder->sample_bytes;  // whole samples
    recorder->chunk_used = 0;
    if (write_failed()) {
        [[maybe_unused]] const int ignored = ftruncate(recorder->fd, data_end());
    }
}

// Writes to a file that was deleted succeed and are lost at close: say so instead.
void check_file_still_there() {
    struct stat status {};
    if (!write_failed() && fstat(recorder->fd, &status) == 0 && status.st_nlink == 0) {
        note_error("the file was removed while recording");
    }
}

// Room for one more sample within the size limit; past it the recording
// stops, and the screen is told at once: it stands still from then on.
bool room_for_a_sample() {
    if (!recorder->truncated &&
        recorder->data_bytes + recorder->chunk_used + recorder->sample_bytes >
            recorder->max_data_bytes) {
        recorder->truncated = true;
        recorder->full.store(true);
        if (recorder->status_changed != nullptr) {
            recorder->status_changed();
        }
    }
    return !recorder->truncated;
}

void append_run(void*, uint8_t code, uint64_t count) {
    while (count > 0 && room_for_a_sample()) {
        const uint64_t room = std::min<uint64_t>(
            CHUNK_BYTES - recorder->chunk_used,
            recorder->max_data_bytes - recorder->data_bytes - recorder->chunk_used);
        const auto run = static_cast<size_t>(std::min(room, count));
        std::memset(recorder->chunk + recorder->chunk_used, code, run);
        recorder->chunk_used += run;
        count -= run;
        if (recorder->chunk_used == CHUNK_BYTES) {
            flush_chunk();
        }
    }
}

// Code 128 is 0.0 and the codes' full range -1 to 1, as the sound card has
// them; the band limit's overshoot past the full range is kept, not clipped.
void append_levels(void*, const int32_t* levels, size_t count) {
    constexpr int32_t MID_LEVEL = int32_t{128} << LEVEL_FRACTION_BITS;
    constexpr double FULL_SCALE = double{1 << LEVEL_FRACTION_BITS} * 128.0;
    for (size_t i = 0; i < count && room_for_a_sample(); ++i) {
        const float value = static_cast<float>((levels[i] - MID_LEVEL) / FULL_SCALE);
        const auto bits = std::bit_cast<uint32_t>(value);
        for (int byte = 0; byte < 4; ++byte) {
            recorder->chunk[recorder->chunk_used++] = static_cast<uint8_t>(bits >> (8 * byte));
        }
        if (recorder->chunk_used == CHUNK_BYTES) {
            flush_chunk();
        }
    }
}

const SampleSinks recording_sinks = {append_run, append_levels, nullptr};

// What follows the data: its pad byte if it is odd, then the markers, so that
// the file is exactly as long as its header says between two renders too. A
// marker that cannot be written is an error like a sample that cannot be: the
// file is cut back to its data. after_failure: once more at the end, where a
// failed data write left room.
void write_trailer(bool after_failure) {
    if (recorder->header_failed || (write_failed() && !after_failure) ||
        (recorder->trailer_bytes > 0 && !recorder->cues_changed)) {
        return;
    }
    std::vector<uint8_t> bytes;
    if (!recorder->cues.empty()) {
        bytes = wav_marker_chunks(recorder->cues);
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
    const uint64_t position = recorder->sampler.samples_before(time_ns);
    if (recorder->cues.size() < MAX_CUES &&
        position < recorder->max_data_bytes / recorder->sample_bytes) {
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

// Renders the writes due by due_ns, then the held level up to until_ns; false
// if the ring held nothing, not even a write due later.
bool render(int64_t due_ns, int64_t until_ns) {
    LadderStamp stamp{};
    recorder->ladder.ring.read_near(until_ns);
    recorder->ladder.ring.claim_until(due_ns);
    bool took = false;
    while (recorder->ladder.ring.pop(stamp)) {
        took = true;
        if (stamp.mark != RunMark::none) {
            note_mark(stamp.mark);
            continue;
        }
        note_write(stamp);
        recorder->sampler.apply(stamp, recording_sinks);
    }
    recorder->sampler.advance_to(until_ns, recording_sinks);
    flush_chunk();
    check_file_still_there();
    write_trailer(false);
    update_header();
    return took;
}

// A word-aligned data chunk: a pad byte, or after a failure (no room for one)
// the last sample dropped, so the file ends where the header says.
void align_data_chunk() {
    if ((recorder->data_bytes & 1) == 0) {
        return;
    }
    const off_t end = data_end();
    const uint8_t pad = 0;
    if (!write_failed() && !write_all(&pad, 1, end)) {
        note_write_error("cannot write the recording");
    }
    if (write_failed() && ftruncate(recorder->fd, end - 1) == 0) {
        --recorder->data_bytes;
        update_header();
    }
}

// A run still going at the end (the program was ended during it) stops at its
// last write.
void finish_file(int64_t stop_ns) {
    render(stop_ns, stop_ns);
    recorder->sampler.finish_at(stop_ns, recording_sinks);
    flush_chunk();
    if (recorder->ladder.ring.gap_pending()) {
        recorder->sampler.count_lost_until(stop_ns);
    }
    note_mark(RunMark::stop);
    align_data_chunk();
    write_trailer(true);
    update_header();
    close(recorder->fd);
}

void writer_loop() {
    bool resting = false;
    while (resting ? recorder->ladder.wait_rest(REST_PERIOD)
                   : recorder->ladder.wait_cycle(WRITER_PERIOD)) {
        const int64_t now = recorder->ladder.ns_since_start();
        resting = !render(now, now - IDLE_LAG_NS);
    }
    finish_file(recorder->ladder.stop_time_ns());
}

}  // namespace wav_writing
