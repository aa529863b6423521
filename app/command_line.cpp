/*
 * Sorts out the arguments that only ask for text and writes the answer to a stream.
 * command_line_request classifies argument 1, and main hands any result but run_generator to
 * write_command_line_answer, which builds the text, writes it and reports whether the stream took
 * it. The usage is joined at run time from fixed pieces, with the waveform words, the device words
 * and the manual's command set between them. That command depends on where the running program
 * lies and on the current directory, both looked up just before the text is built.
 */
#include "app/command_line.h"

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

#include "common/printable_text.h"
#include "common/program_name.h"
#include "common/shell_word.h"
#include "devices/device_kinds.h"
#include "devices/device_words.h"
#include "settings/environment.h"
#include "settings/start_options.h"

namespace {

// After the two lines of usage, which name the program as it can be typed.
constexpr char USAGE_HEAD[] =
    "\n"
    "An audio signal generator: waveforms played to the data register of a\n"
    "parallel printer port, where an R-2R ladder turns each code into a voltage,\n"
    "worked with the function keys on an 80 x 25 text screen.\n"
    "\n"
    "  2          the second printer port (0x278); any other word or none, the\n"
    "             first (0x378). Only its first character counts.\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "  --ports    the parallel ports this PC has, who holds each, whether you may\n"
    "             open it (and how to fix it if not), and the line that runs on it;\n"
    "             then the sound devices, where the default goes, and whether the\n"
    "             sound server answers\n"
    "\n"
    "Start settings (an option's value may also follow \"=\"):\n"
    "  --frequency F   10 Hz to 20 kHz: 440, 1.5k, 1500Hz; two significant digits,\n"
    "                  four with the instrument setting\n"
    "  --waveform W    ";

// After the waveforms' words.
constexpr char USAGE_AFTER_WAVEFORMS[] =
    "  --level L       0, -10 or -20 (dBm; other than 0 with the instrument)\n"
    "  --mode M        continuous, burst or repeat (a burst with the instrument)\n"
    "  --burst S       the burst time, to 1 ms (0.25, 2s, 500ms; the instrument)\n"
    "  --repeat S      the repeat time, likewise\n"
    "  --sweep START:STOP:SECONDS[:log]  a sweep, linear unless :log, repeated\n"
    "                  from START until stopped (20:20k:10:log; the instrument)\n"
    "  --instrument    the instrument setting, as LPTGEN_INSTRUMENT=1\n"
    "  --start         output on from the first frame, the title text skipped\n"
    "  --for TIME      end as Alt-X does after that long (2s, 500ms, 1.5m, 1h),\n"
    "                  counted on the device's clock\n"
    "  --no-screen     no terminal: one line on standard error, output on (off\n"
    "                  with --listen until a client starts it), then the run\n"
    "                  until --for or SIGINT, SIGTERM or SIGHUP ends it;\n"
    "                  status 0 when it ran, 1 when a device failed, 2 refused\n"
    "  --listen [ADDRESS:]PORT  remote control in SCPI over TCP, on 127.0.0.1\n"
    "                  unless an address is given (5025 is the usual port);\n"
    "                  with the screen or without it, the title skipped\n"
    "\n"
    "Settings in the environment (default in brackets):\n";

// The settings' lines after LPTGEN_PORT's, which the devices' rows make.
constexpr char USAGE_TAIL[] =
    "  LPTGEN_WAV_RATE    wav: samples a second, 8000 to 10000000 [192000]\n"
    "  LPTGEN_WAV_FORMAT  wav: 8bit, the codes as sampled, or float, band-limited\n"
    "                     (audio rates: 8000 to 384000) [8bit]\n"
    "  LPTGEN_AUDIO_RATE  audio samples a second, 8000 to 384000 [48000]\n"
    "  LPTGEN_TIMING      exact or classic [exact]\n"
    "  LPTGEN_REALTIME    1: each run guarded (real-time where allowed), 0: not [1]\n"
    "  LPTGEN_COLOURS     auto, 16, 256 or 24bit [auto]\n"
    "  LPTGEN_INSTRUMENT  1: the level and the mode act on the signal, a new\n"
    "                     frequency or waveform keeps its phase, and a frequency\n"
    "                     of four digits may be typed in its menu (exact timing\n"
    "                     only); 0: the level and the mode are shown, not\n"
    "                     applied [0]\n"
    "\n"
    "Keys: F1 help, F2 start/stop, F3 to F9 as the bottom row says, F10 or Esc\n"
    "back (quit in the main menu), Alt-X quit.\n"
    "\n";

// LPTGEN_VERSION has to be a string literal: the three pieces are joined at compile time.
constexpr char VERSION[] = "lptgen " LPTGEN_VERSION "\n";

// The longest line port_usage_lines makes by wrapping, its newline not counted.
constexpr size_t USAGE_WIDTH = 79;
// As wide as "  LPTGEN_PORT        ", so that wrapped lines start under the text of the first, as
// in USAGE_TAIL's rows.
constexpr char USAGE_SETTING_INDENT[] = "                     ";

// "  LPTGEN_PORT        how the port is reached: ..." wrapped under its text.
std::string port_usage_lines() {
    // No blank after the colon: the loop puts one before each word it adds to a line.
    std::string text = "  LPTGEN_PORT        how the port is reached:";
    // Index in text of the current line's first character; text.size() - line_start is that line's
    // length so far.
    size_t line_start = 0;
    // Reading word by word drops the original spacing and line breaks. The first device kind's
    // word goes last, in brackets, as the default; the list must not be empty.
    std::stringstream words(device_words_text() + " [" + device_kinds().front()->word + "]");
    for (std::string word; words >> word;) {
        // The 1 is the blank before the word. The first line starts 45 long, so a word of 33 still
        // fits (45 + 1 + 33 = 79) and one of 34 moves to the next line. A word is never split,
        // even if it is too long for a line of its own.
        if (text.size() - line_start + 1 + word.size() > USAGE_WIDTH) {
            text += "\n";
            // Taken after the newline is added, so that the newline does not count towards the new
            // line's length.
            line_start = text.size();
            text += USAGE_SETTING_INDENT + word;
        } else {
            text += " " + word;
        }
    }
    return text + "\n";
}

// main answers --ports before its own checks of the settings, so the session's settings are read
// here, ahead of the listing.
std::string ports_answer() {
    read_session_settings();
    return device_listings();
}

// The kernel's link to the running executable, which depends neither on argv[0] nor on the current
// directory. On failure the result is empty, and manual_command then takes the program as
// installed.
std::string current_program() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? "" : program.string();
}

// Empty if the directory cannot be told, for instance because it was removed; manual_command then
// gives the manual's path instead of the short form.
std::string current_directory() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? "" : here.string();
}

}  // namespace

std::string manual_command(const std::string& program, const std::string& cwd) {
    if (program.empty()) {
        return "man lptgen";
    }
    // The first parent_path drops the program's name, the second its folder:
    // /src/lptgen/build/lptgen gives /src/lptgen.
    const std::filesystem::path tree = std::filesystem::path(program).parent_path().parent_path();
    std::error_code error;
    // Both files must be there, so a folder that merely holds a lptgen.1 does not count as the
    // source tree. With the error argument, a path that cannot be examined gives false instead of
    // an exception.
    if (!std::filesystem::is_regular_file(tree / "lptgen.1", error) ||
        !std::filesystem::is_regular_file(tree / "CMakeLists.txt", error)) {
        return "man lptgen";
    }
    // Compares the directories themselves, not their spelling, so a current directory reached
    // through a symbolic link still matches. An error counts as no match and leads to the full
    // path below.
    if (!cwd.empty() && std::filesystem::equivalent(tree, cwd, error)) {
        return "man ./lptgen.1";
    }
    // shell_word comes last, so that it works on the path exactly as it will be shown.
    return "man " + shell_word(printable_text((tree / "lptgen.1").string()));
}

// Only argument 1 is looked at, and it must match in full: "--help 2" shows the help, while
// "--start --help" is left to the reading of the start options. The argc tests keep strcmp from a
// null argv[1] when there are no arguments.
CommandLineRequest command_line_request(int argc, const char* const* argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        return CommandLineRequest::show_help;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        return CommandLineRequest::show_version;
    }
    if (argc > 1 && std::strcmp(argv[1], "--ports") == 0) {
        return CommandLineRequest::show_ports;
    }
    return CommandLineRequest::run_generator;
}

// The last branch takes every request but the other two, so run_generator must be filtered out by
// the caller, as main does.
bool write_command_line_answer(CommandLineRequest request, std::FILE* out) {
    if (request == CommandLineRequest::show_ports) {
        std::fputs(ports_answer().c_str(), out);
    } else if (request == CommandLineRequest::show_help) {
        std::fputs(usage_text(current_program(), current_directory()).c_str(), out);
    } else {
        std::fputs(VERSION, out);
    }
    // The stream may hold the text in its buffer, so a full disk can show only at the flush;
    // ferror also catches a write that failed earlier. main turns false into status 1.
    return std::fflush(out) == 0 && std::ferror(out) == 0;
}

std::string usage_text(const std::string& program, const std::string& cwd) {
    const std::string typed = program_name_as_typed();
    // The waveform words finish the line that USAGE_HEAD leaves open, hence the newline after
    // them. The other pieces end with their own.
    return "Usage: " + typed + " [OPTION]... [2]\n       " + typed +
           " --help | --version | --ports\n" + USAGE_HEAD + waveform_option_words(" or ") + "\n" +
           USAGE_AFTER_WAVEFORMS + port_usage_lines() + USAGE_TAIL +
           "The manual: " + manual_command(program, cwd) + "\n";
}

// Points to a constant that lasts as long as the program; the caller does not free it.
const char* version_text() {
    return VERSION;
}
