#include "app/command_line.h"

#include <cstring>
#include <string>

#include "ports/parport_inventory.h"
#include "ports/port_list.h"

namespace {

constexpr char USAGE[] =
    "Usage: lptgen [2]\n"
    "       lptgen --help | --version | --ports\n"
    "\n"
    "An audio signal generator: waveforms played to the data register of a\n"
    "parallel printer port, where an R-2R ladder turns each code into a voltage,\n"
    "worked with the function keys on an 80 x 25 text screen.\n"
    "\n"
    "  2          the second printer port (0x278); any other argument or none,\n"
    "             the first (0x378). Only its first character counts.\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "  --ports    the parallel ports this PC has, who holds each, whether you may\n"
    "             open it (and how to fix it if not), and the line that runs on it\n"
    "\n"
    "Settings in the environment (default in brackets):\n"
    "  LPTGEN_PORT        how the port is reached: auto, /dev/parportN, io,\n"
    "                     io:0xADDR, wav:PATH, audio, audio:NAME or none [auto]\n"
    "  LPTGEN_WAV_RATE    wav: samples a second, 8000 to 10000000 [192000]\n"
    "  LPTGEN_AUDIO_RATE  audio samples a second, 8000 to 384000 [48000]\n"
    "  LPTGEN_TIMING      exact or classic [exact]\n"
    "  LPTGEN_REALTIME    1: each run guarded (real-time where allowed), 0: not [1]\n"
    "  LPTGEN_COLOURS     auto, 16, 256 or 24bit [auto]\n"
    "\n"
    "Keys: F1 help, F2 start/stop, F3 to F9 as the bottom row says, F10 or Esc\n"
    "back (quit in the main menu), Alt-X quit.\n"
    "\n"
    "The manual: man lptgen\n";

constexpr char VERSION[] = "lptgen " LPTGEN_VERSION "\n";

}  // namespace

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

bool write_command_line_answer(CommandLineRequest request, std::FILE* out) {
    if (request == CommandLineRequest::show_ports) {
        std::fputs(port_list_text(read_system_port_inventory()).c_str(), out);
    } else {
        std::fputs(request == CommandLineRequest::show_help ? USAGE : VERSION, out);
    }
    return std::fflush(out) == 0 && std::ferror(out) == 0;
}

const char* usage_text() {
    return USAGE;
}

const char* version_text() {
    return VERSION;
}
