// No sound server at all: lptgen on LPTGEN_PORT=audio refused before its
// screen, in its own words, with what to do, on a PipeWire system and on a
// PulseAudio one; --ports says the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "e2e/e2e_menus.h"
#include "e2e/serial/sound_server.h"

namespace {

using namespace e2e;

// What the server would be told to do: as root, it is the desktop user's.
std::string what_to_do_without_pipewire() {
    return geteuid() == 0 || std::getenv("SUDO_USER") != nullptr
               ? "run as root or through sudo, lptgen cannot reach the desktop user's sound "
                 "server: run it as the desktop user (and if PipeWire is not running there: "
                 "systemctl --user start pipewire pipewire-pulse)"
               : "start the desktop's sound server, PipeWire: systemctl --user start pipewire "
                 "pipewire-pulse";
}

// A PulseAudio system with no server, as ALSA sees it: the pulse plugin is
// installed (pcm.pulse), and `default`, which the plugin takes over only while
// its server runs, names a card the PC does not have.
constexpr const char* PULSE_WITHOUT_SERVER_CONFIG =
    "pcm.!default {\n"
    "  @func refer\n"
    "  name { @func concat strings [ \"pcm.hw:\" { @func card_inum card 0 } ] }\n"
    "}\n"
    "pcm.pulse { type pulse hint { show on description \"PulseAudio Sound Server\" } }\n";

TEST(SoundServerAbsent, OnAPulseAudioSystemTheLineNamesPulseAudio) {
    if (!command_output("ls /dev/snd/controlC0 2>/dev/null").empty()) {
        GTEST_SKIP() << "this PC has a sound card: default would find it";
    }
    const SoundServer never_started;
    const std::string config = never_started.runtime_directory() + "/asound.conf";
    std::ofstream(config) << PULSE_WITHOUT_SERVER_CONFIG;
    TmuxDriver tmux(test_name());
    ASSERT_TRUE(tmux.start(LPTGEN_BINARY, {{"LPTGEN_PORT", "audio"},
                                           {"ALSA_CONFIG_PATH", config},
                                           {"XDG_RUNTIME_DIR", never_started.runtime_directory()},
                                           {"LANG", "C.UTF-8"}}));
    ASSERT_EQ(tmux.exit_status(DEADLINE), 2) << tmux.capture();
    const std::string screen = tmux.capture_joined();
    const std::string what_to_do =
        geteuid() == 0 || std::getenv("SUDO_USER") != nullptr
            ? "run it as the desktop user (and if PulseAudio is not running there: pulseaudio "
              "--start)"
            : "start the desktop's sound server, PulseAudio: pulseaudio --start";
    EXPECT_NE(screen.find("cannot open the sound device \"default\": no sound server answers (No "
                          "such file or directory: cannot find card '0'); "),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find(what_to_do), std::string::npos) << screen;
}

// No server (a runtime directory with none in it): refused before the
// screen, in the program's words, with what to do; --ports says the same.
TEST(SoundServerAbsent, IsRefusedBeforeTheScreenWithWhatToDo) {
    const SoundServer never_started;
    TmuxDriver tmux(test_name());
    ASSERT_TRUE(
        tmux.start(LPTGEN_BINARY, {{"LPTGEN_PORT", "audio"},
                                   {"XDG_RUNTIME_DIR", never_started.runtime_directory()},
                                   {"DBUS_SESSION_BUS_ADDRESS", never_started.bus_address()},
                                   {"LANG", "C.UTF-8"}}));
    ASSERT_EQ(tmux.exit_status(DEADLINE), 2) << tmux.capture();
    const std::string screen = tmux.capture_joined();
    EXPECT_NE(screen.find("lptgen: LPTGEN_PORT=\"audio\": cannot open the sound device "
                          "\"default\": no sound server answers (Host is down); " +
                          what_to_do_without_pipewire()),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find(TITLE_LINE), std::string::npos) << screen;
    const std::string ports =
        command_output("XDG_RUNTIME_DIR='" + never_started.runtime_directory() + "' " +
                       LPTGEN_BINARY + " --ports");
    EXPECT_NE(ports.find("    goes to: PipeWire, the sound server, but no sound server answers "
                         "(Host is down); " +
                         what_to_do_without_pipewire() + "\n"),
              std::string::npos)
        << ports;
}

}  // namespace
