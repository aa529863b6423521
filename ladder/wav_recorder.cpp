// The wav: device. Port writes are stamped into a ring (no I/O, no locks on the
// writing thread); the writer thread renders the stamps every 100 ms,
// appends the samples and keeps the header's sizes current, so the file is a
// valid WAV at every moment and exactly right once the device is closed.
// Each run's start and stop travel through the same ring as marks between the
// writes; the writer places a cue point on the run's first and last write and
// keeps the cue and label chunks after the data.
#include "ladder/wav_recorder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "common/monotonic_clock.h"
#include "ladder/wav_file.h"
#include "ladder/wav_writer.h"
#include "ports/held_devices.h"
#include "ports/port_device.h"

using wav_writing::Recorder;
using wav_writing::update_header;
using wav_writing::write_failed;
using wav_writing::writer_loop;

namespace {

constexpr size_t MAX_LABEL_BYTES = WAV_MAX_LABEL_BYTES;
// The writer finishes in far less; a file system that hangs is not waited for.
constexpr auto CLOSE_LIMIT = std::chrono::seconds(10);
// How long a run's mark waits for room in a full ring before it is left out.
constexpr int MARK_TRIES = 1000;
constexpr auto MARK_RETRY_WAIT = std::chrono::microseconds(100);

// The device opened for a recording, with the recording's record: the sample
// loop's calls reach it through the device, the writer thread is given it.
struct RecordingDevice : PortDevice {
    // Null once closed; a writer that would not stop keeps it to the process's end.
    Recorder* recorder;
    bool closed = false;  // a writer that would not stop is waited for once, not at each close
    WavRecorderReport report{};  // what the recording did, once closed
};

// The calls are given the device as the seam holds it, const; the device is
// the one this file made, and its record is written.
RecordingDevice& device_of(const PortDevice& self) {
    return const_cast<RecordingDevice&>(static_cast<const RecordingDevice&>(self));
}

Recorder& recorder_of(const PortDevice& self) {
    return *device_of(self).recorder;
}

void stamp_write(const PortDevice& self, uint8_t code) {
    recorder_of(self).ladder.stamp(code);
}

void stamp_write_at(const PortDevice& self, uint8_t code, int64_t due_ns) {
    recorder_of(self).ladder.stamp_at(code, due_ns);
}

// A recording's signal clock is the monotonic clock: its samples are taken on it.
int64_t recording_signal_now(const PortDevice&) {
    return monotonic_ns();
}

int64_t take_back_after(const PortDevice& self, int64_t time_ns) {
    return recorder_of(self).ladder.take_back_after(time_ns);
}

const SignalTimeCalls wav_signal_time = {stamp_write_at, recording_signal_now, take_back_after};

void close_recorder(const PortDevice& self) {
    if (std::exchange(device_of(self).closed, true)) {
        return;
    }
    RecordingDevice& device = device_of(self);
    Recorder*& recorder = device.recorder;
    if (recorder == nullptr) {
        return;
    }
    if (!recorder->ladder.stop(CLOSE_LIMIT)) {
        // Its writer still uses the recording: it is left to the process's end.
        device.report = {0, 0, false, recorder->path + ": the file system took no writes for 10 s"};
        return;
    }
    device.report = {recorder->sampler.samples_emitted(), recorder->sampler.samples_lost(),
                     recorder->truncated, recorder->ladder.failure_line()};
    delete recorder;
    recorder = nullptr;
}

void destroy_recorder(const PortDevice& self) {
    close_recorder(self);
    if (device_of(self).recorder == nullptr) {
        delete &device_of(self);
    } else {
        hold_to_process_end(self);
    }
}

bool push_mark(Recorder& recorder, RunMark mark) {
    for (int tries = 0; tries < MARK_TRIES; ++tries) {
        if (recorder.ladder.ring.push_mark(recorder.ladder.ns_since_start(), mark)) {
            return true;
        }
        std::this_thread::sleep_for(MARK_RETRY_WAIT);
    }
    return false;
}

// A run's start and stop, on the sample loop's thread around its writes (never
// during them): a cue point on the run's first write, labelled "start " and the
// name, and one labelled "stop" on its last.
void mark_run_start(const PortDevice& self, const char* name) {
    Recorder* recorder = device_of(self).recorder;
    if (recorder == nullptr) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(recorder->label_mutex);
        recorder->start_labels.emplace_back(name, std::min(std::strlen(name), MAX_LABEL_BYTES - 6));
    }
    if (!push_mark(*recorder, RunMark::start)) {
        const std::lock_guard<std::mutex> lock(recorder->label_mutex);
        recorder->start_labels.pop_back();  // the writer never sees this mark
    }
}

void mark_run_stop(const PortDevice& self) {
    Recorder* recorder = device_of(self).recorder;
    if (recorder != nullptr) {
        push_mark(*recorder, RunMark::stop);
    }
}

const RunMarkCalls wav_run_marks = {mark_run_start, mark_run_stop};

}  // namespace

// Nothing of the file changes until it is known to take the recording: then
// the header goes first and the old contents after it are cut. A start that
// fails leaves an old file as it was and a new one not there.
OwnedPortDevice open_wav_recorder(const std::string& path, const WavRecording& recording,
                                  const PortFailureCalls& failure, std::string& error) {
    RecordingFile file;
    if (!open_recording_file(path, file, error)) {
        return nullptr;
    }
    auto* recorder = new Recorder(recording.rate, recording.format);
    recorder->ladder.wake_at_half_full();  // its writer wakes seldom
    recorder->fd = file.fd;
    const uint64_t data_limit = std::min(recording.data_limit, WAV_MAX_DATA_BYTES);
    recorder->max_data_bytes = data_limit - data_limit % recorder->sample_bytes;
    recorder->status_changed = failure.status_changed;
    recorder->path = path;
    update_header(*recorder);
    if (write_failed(*recorder) || !keep_recording_file(file, recorder->header_bytes, error)) {
        if (write_failed(*recorder)) {
            error = recorder->ladder.failure_why();
        }
        drop_recording_file(file);
        delete recorder;
        return nullptr;
    }
    recorder->ladder.start([recorder] { writer_loop(*recorder); }, failure);
    return OwnedPortDevice(new RecordingDevice{{.name = "wav",
                                                .write_call = stamp_write,
                                                .close_call = close_recorder,
                                                .signal_time = &wav_signal_time,
                                                .run_marks = &wav_run_marks,
                                                .destroy_call = destroy_recorder},
                                               recorder,
                                               false,
                                               {}});
}

WavRecorderReport wav_recorder_report(const PortDevice& closed) {
    return device_of(closed).report;
}

bool wav_recording_full(const PortDevice& device) {
    const Recorder* recorder = device_of(device).recorder;
    return recorder != nullptr && recorder->full.load();
}
