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

// The writer thread's own failures: once one is noted, the file grows no more.
bool write_failed(Recorder& rec) {
    return rec.ladder.failed();
}

// The line names the file (the exit report's); the reason is kept alone too.
void note_error(Recorder& rec, const std::string& why) {
    rec.ladder.fail(rec.path + ": ", why);
}

void note_write_error(Recorder& rec, const char* what) {
    note_error(rec, std::string(what) + ": " + std::strerror(errno));
}

// Writes what it can; written counts the bytes that reached the file.
bool write_all(Recorder& rec, const uint8_t* bytes, size_t size, off_t offset, size_t& written) {
    written = 0;
    while (written < size) {
        const ssize_t done =
            pwrite(rec.fd, bytes + written, size - written, offset + static_cast<off_t>(written));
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

bool write_all(Recorder& rec, const uint8_t* bytes, size_t size, off_t offset) {
    size_t written = 0;
    return write_all(rec, bytes, size, offset, written);
}

off_t data_end(Recorder& rec) {
    return static_cast<off_t>(rec.header_bytes + rec.data_bytes);
}

// Rewritten in place even after a data write failed, so it matches the file.
void update_header(Recorder& rec) {
    uint8_t header[WAV_FLOAT_HEADER_BYTES];
    const uint64_t after_data = rec.trailer_bytes > 0 ? rec.trailer_bytes : (rec.data_bytes & 1);
    fill_wav_header(header, rec.format, rec.rate, static_cast<uint32_t>(rec.data_bytes),
                    static_cast<uint32_t>(after_data));
    if (!rec.header_failed && !write_all(rec, header, rec.header_bytes, 0)) {
        rec.header_failed = true;
        note_write_error(rec, "cannot write the header");
    }
}

// The data is about to grow over the markers: first the header stops counting
// them, so that the file is valid at every step.
void uncount_trailer(Recorder& rec) {
    if (rec.trailer_bytes > 0) {
        rec.trailer_bytes = 0;
        update_header(rec);
    }
}

// After a failed write the data chunk counts only the bytes that are in the
// file, and nothing is left after them.
void flush_chunk(Recorder& rec) {
    if (rec.chunk_used == 0 || write_failed(rec)) {
        rec.chunk_used = 0;
        return;
    }
    uncount_trailer(rec);
    size_t written = 0;
    if (!write_all(rec, rec.chunk, rec.chunk_used, data_end(rec), written)) {
        note_write_error(rec, "cannot write the recording");
    }
    rec.data_bytes += written - written % rec.sample_bytes;  // whole samples
    rec.chunk_used = 0;
    if (write_failed(rec)) {
        [[maybe_unused]] const int ignored = ftruncate(rec.fd, data_end(rec));
    }
}

// Writes to a file that was deleted succeed and are lost at close: say so instead.
void check_file_still_there(Recorder& rec) {
    struct stat status {};
    if (!write_failed(rec) && fstat(rec.fd, &status) == 0 && status.st_nlink == 0) {
        note_error(rec, "the file was removed while recording");
    }
}

// Room for one more sample within the size limit; past it the recording
// stops, and the screen is told at once: it stands still from then on.
bool room_for_a_sample(Recorder& rec) {
    if (!rec.truncated && rec.data_bytes + rec.chunk_used + rec.sample_bytes > rec.max_data_bytes) {
        rec.truncated = true;
        rec.full.store(true);
        if (rec.status_changed != nullptr) {
            rec.status_changed();
        }
    }
    return !rec.truncated;
}

void append_run(void* context, uint8_t code, uint64_t count) {
    Recorder& rec = *static_cast<Recorder*>(context);
    while (count > 0 && room_for_a_sample(rec)) {
        const uint64_t room = std::min<uint64_t>(
            CHUNK_BYTES - rec.chunk_used, rec.max_data_bytes - rec.data_bytes - rec.chunk_used);
        const auto run = static_cast<size_t>(std::min(room, count));
        std::memset(rec.chunk + rec.chunk_used, code, run);
        rec.chunk_used += run;
        count -= run;
        if (rec.chunk_used == CHUNK_BYTES) {
            flush_chunk(rec);
        }
    }
}

// Code 128 is 0.0 and the codes' full range -1 to 1, as the sound card has
// them; the band limit's overshoot past the full range is kept, not clipped.
void append_levels(void* context, const int32_t* levels, size_t count) {
    Recorder& rec = *static_cast<Recorder*>(context);
    constexpr int32_t MID_LEVEL = int32_t{128} << LEVEL_FRACTION_BITS;
    constexpr double FULL_SCALE = double{1 << LEVEL_FRACTION_BITS} * 128.0;
    for (size_t i = 0; i < count && room_for_a_sample(rec); ++i) {
        const float value = static_cast<float>((levels[i] - MID_LEVEL) / FULL_SCALE);
        const auto bits = std::bit_cast<uint32_t>(value);
        for (int byte = 0; byte < 4; ++byte) {
            rec.chunk[rec.chunk_used++] = static_cast<uint8_t>(bits >> (8 * byte));
        }
        if (rec.chunk_used == CHUNK_BYTES) {
            flush_chunk(rec);
        }
    }
}

SampleSinks sinks(Recorder& rec) {
    return {append_run, append_levels, &rec};
}

// What follows the data: its pad byte if it is odd, then the markers, so that
// the file is exactly as long as its header says between two renders too. A
// marker that cannot be written is an error like a sample that cannot be: the
// file is cut back to its data. after_failure: once more at the end, where a
// failed data write left room.
void write_trailer(Recorder& rec, bool after_failure) {
    if (rec.header_failed || (write_failed(rec) && !after_failure) ||
        (rec.trailer_bytes > 0 && !rec.cues_changed)) {
        return;
    }
    std::vector<uint8_t> bytes;
    if (!rec.cues.empty()) {
        bytes = wav_marker_chunks(rec.cues);
    }
    if ((rec.data_bytes & 1) != 0) {
        bytes.insert(bytes.begin(), 0);
    }
    if (bytes.empty()) {
        return;
    }
    uncount_trailer(rec);
    if (!write_all(rec, bytes.data(), bytes.size(), data_end(rec))) {
        note_write_error(rec, "cannot write the recording");
        [[maybe_unused]] const int ignored = ftruncate(rec.fd, data_end(rec));
        return;
    }
    rec.trailer_bytes = bytes.size();
    rec.cues_changed = false;
}

void add_cue(Recorder& rec, int64_t time_ns, const std::string& label) {
    const uint64_t position = rec.sampler.samples_before(time_ns);
    if (rec.cues.size() < MAX_CUES && position < rec.max_data_bytes / rec.sample_bytes) {
        rec.cues.push_back({static_cast<uint32_t>(position), label});
        rec.cues_changed = true;
    }
}

// A start mark names the run; its cue goes on the run's first write. A stop
// mark puts its cue on the run's last write.
void note_mark(Recorder& rec, RunMark mark) {
    if (mark == RunMark::start) {
        const std::lock_guard<std::mutex> lock(rec.label_mutex);
        rec.start_label = "start";
        if (!rec.start_labels.empty()) {
            rec.start_label += " " + rec.start_labels.front();
            rec.start_labels.pop_front();
        }
        rec.start_pending = true;
    } else if (rec.run_open) {
        add_cue(rec, rec.last_write_ns, "stop");
        rec.run_open = false;
    }
}

void note_write(Recorder& rec, const LadderStamp& stamp) {
    if (rec.start_pending) {
        add_cue(rec, stamp.time_ns, rec.start_label);
        rec.start_pending = false;
        rec.run_open = true;
    }
    rec.last_write_ns = stamp.time_ns;
}

// Renders the writes due by due_ns, then the held level up to until_ns; false
// if the ring held nothing, not even a write due later.
bool render(Recorder& rec, int64_t due_ns, int64_t until_ns) {
    LadderStamp stamp{};
    rec.ladder.ring.read_near(until_ns);
    rec.ladder.ring.claim_until(due_ns);
    bool took = false;
    const SampleSinks into_file = sinks(rec);
    while (rec.ladder.ring.pop(stamp)) {
        took = true;
        if (stamp.mark != RunMark::none) {
            note_mark(rec, stamp.mark);
            continue;
        }
        note_write(rec, stamp);
        rec.sampler.apply(stamp, into_file);
    }
    rec.sampler.advance_to(until_ns, into_file);
    flush_chunk(rec);
    check_file_still_there(rec);
    write_trailer(rec, false);
    update_header(rec);
    return took;
}

// A word-aligned data chunk: a pad byte, or after a failure (no room for one)
// the last sample dropped, so the file ends where the header says.
void align_data_chunk(Recorder& rec) {
    if ((rec.data_bytes & 1) == 0) {
        return;
    }
    const off_t end = data_end(rec);
    const uint8_t pad = 0;
    if (!write_failed(rec) && !write_all(rec, &pad, 1, end)) {
        note_write_error(rec, "cannot write the recording");
    }
    if (write_failed(rec) && ftruncate(rec.fd, end - 1) == 0) {
        --rec.data_bytes;
        update_header(rec);
    }
}

// A run still going at the end (the program was ended during it) stops at its
// last write.
void finish_file(Recorder& rec, int64_t stop_ns) {
    render(rec, stop_ns, stop_ns);
    rec.sampler.finish_at(stop_ns, sinks(rec));
    flush_chunk(rec);
    if (rec.ladder.ring.gap_pending()) {
        rec.sampler.count_lost_until(stop_ns);
    }
    note_mark(rec, RunMark::stop);
    align_data_chunk(rec);
    write_trailer(rec, true);
    update_header(rec);
    close(rec.fd);
}

void writer_loop(Recorder& rec) {
    bool resting = false;
    while (resting ? rec.ladder.wait_rest(REST_PERIOD) : rec.ladder.wait_cycle(WRITER_PERIOD)) {
        const int64_t now = rec.ladder.ns_since_start();
        resting = !render(rec, now, now - IDLE_LAG_NS);
    }
    finish_file(rec, rec.ladder.stop_time_ns());
}

}  // namespace wav_writing
