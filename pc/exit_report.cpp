// The exit report: the platform's lines and the devices' own, after the
// terminal is restored.
#include "pc/exit_report.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "common/printable_text.h"
#include "output/signal_report.h"
#include "ports/audio_device.h"
#include "ports/wav_recorder.h"

namespace {

std::string no_port_line;
bool recording = false;
bool playing = false;      // the audio device
std::string failure_line;  // under failure_mutex: set on the loop's thread, read on exit
std::mutex failure_mutex;
// Once a platform opening: the console thread (after a fault) and main may both ask.
std::mutex report_mutex;
bool reported = false;
int reported_status = 0;

void print_recording_report() {
    const WavRecorderReport report = wav_recorder_report();
    if (report.samples_lost > 0) {
        print_program_line("the recording lost " + std::to_string(report.samples_lost) +
                           " samples: its writer fell behind the port writes");
    }
    if (report.truncated) {
        print_program_line("the recording reached the WAV size limit and stops there");
    }
}

void print_audio_report() {
    const AudioDeviceReport report = audio_device_report();
    if (report.rate != report.asked_rate) {
        print_program_line("the sound device \"" + report.name + "\" played at " +
                           std::to_string(report.rate) +
                           " samples a second: it does not offer the " +
                           std::to_string(report.asked_rate) + " of LPTGEN_AUDIO_RATE");
    }
    if (report.underruns > 0) {
        print_program_line("the sound device ran dry " + std::to_string(report.underruns) +
                           " times (underruns, each recovered: the sound broke off there)");
    }
    // A device that failed says why in its own line: a thread held in a call
    // of a server that died fell behind because of it, not of the program.
    if ((report.writes_lost > 0 || report.writes_late > 0) && report.play_error.empty()) {
        print_program_line("the sound lost " + std::to_string(report.writes_lost) +
                           " port writes and placed " + std::to_string(report.writes_late) +
                           " late: its thread fell behind the port writes");
    }
}

// The device's own failure, where no write reported one first.
void take_device_failure(const std::string& device_error) {
    if (failure_line.empty() && !device_error.empty()) {
        failure_line = device_error;
    }
}

int print_platform_report() {
    if (!no_port_line.empty()) {
        print_program_line(no_port_line);
    }
    const std::lock_guard<std::mutex> lock(failure_mutex);
    if (recording) {
        print_recording_report();
        take_device_failure(wav_recorder_report().write_error);
    }
    if (playing) {
        print_audio_report();
        take_device_failure(audio_device_report().play_error);
    }
    if (!failure_line.empty()) {
        print_program_line(failure_line);
        return 1;
    }
    return 0;
}

}  // namespace

void print_program_line(const std::string& line) {
    std::fprintf(stderr, "lptgen: %s\n", printable_text(line).c_str());
}

void start_exit_report(const std::string& line, bool is_recording, bool is_playing) {
    no_port_line = line;
    recording = is_recording;
    playing = is_playing;
    {
        const std::lock_guard<std::mutex> lock(failure_mutex);
        failure_line.clear();
    }
    const std::lock_guard<std::mutex> lock(report_mutex);
    reported = false;
}

bool note_failure_line(const char* line) {
    const std::lock_guard<std::mutex> lock(failure_mutex);
    if (!failure_line.empty()) {
        return false;
    }
    failure_line = line;
    return true;
}

int report_pc_platform() {
    const std::lock_guard<std::mutex> lock(report_mutex);
    if (!reported) {
        reported = true;
        reported_status = print_platform_report();
    }
    return reported_status;
}

void report_signal_timing() {
    char line[SIGNAL_REPORT_LINE_BYTES];
    for (int index = 0; signal_report_line(index, line, sizeof line); ++index) {
        print_program_line(line);
    }
}
