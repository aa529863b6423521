/*
 * Checks how a failure to open the default device is explained, in two steps: silent_server
 * decides which sound server, if there is one, is to blame, and no_server_text turns that answer
 * into advice. The first is driven by a table of cases, the second by three direct calls. Both
 * work from their arguments, so no fake library is installed here.
 */
#include "sound/sound_server.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

struct SilenceCase {
    // Ends up in the test's name, so it must be unique and made of letters and digits, without
    // spaces.
    const char* name;
    SoundRoute route;
    // A negative errno value, as ALSA returns it.
    int error;
    const char* words;
    // `none` where the failure is not to be blamed on a server.
    SoundServer server;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SilenceCase; otherwise a failure would show the case's raw bytes.
void PrintTo(const SilenceCase& c, std::ostream* out) {
    *out << c.name;
}

std::string case_name(const testing::TestParamInfo<SilenceCase>& param) {
    return param.param.name;
}

// What the library's failure means, told from the plugin behind the PCM and
// whether the PulseAudio plugin is installed, never from the words alone.
class SilentServer : public testing::TestWithParam<SilenceCase> {};

TEST_P(SilentServer, IsToldFromThePluginAndTheLibrarysWords) {
    const SilenceCase& c = GetParam();
    EXPECT_EQ(silent_server(c.route, c.error, c.words), c.server);
}

// Several rows differ in one respect that decides the answer. With -ENOENT and "cannot find card
// '0'", the pulse flag alone turns `none` into `pulseaudio`; with the flag still set, "Unknown PCM
// nosuch" gives `none` again, and so does a missing card reached through the hw plugin. For
// PipeWire, -EHOSTDOWN blames the server but -EINVAL does not, since a refused format is an
// answer.
INSTANTIATE_TEST_SUITE_P(
    Failures, SilentServer,
    testing::Values(SilenceCase{"PipeWireHostIsDown",
                                {"pipewire", false, false},
                                -EHOSTDOWN,
                                "Host is down",
                                SoundServer::pipewire},
                    SilenceCase{"PulsePluginRefused",
                                {"pulse", true, false},
                                -ECONNREFUSED,
                                "Connection refused: PulseAudio: Unable to connect",
                                SoundServer::pulseaudio},
                    SilenceCase{"PulseInstalledFellBackToNoCard",
                                {"", true, false},
                                -ENOENT,
                                "No such file or directory: cannot find card '0'",
                                SoundServer::pulseaudio},
                    SilenceCase{"NoPulseAndNoCard",
                                {"", false, false},
                                -ENOENT,
                                "No such file or directory: cannot find card '0'",
                                SoundServer::none},
                    SilenceCase{"PipeWireRefusesTheFormat",
                                {"pipewire", false, false},
                                -EINVAL,
                                "Invalid argument",
                                SoundServer::none},
                    SilenceCase{"ACardNamedThatIsNotThere",
                                {"hw", true, false},
                                -ENOENT,
                                "No such file or directory: cannot find card '5'",
                                SoundServer::none},
                    SilenceCase{"ACardThatIsBusy",
                                {"hw", true, false},
                                -EBUSY,
                                "Device or resource busy",
                                SoundServer::none},
                    SilenceCase{"AnUnknownName",
                                {"", true, false},
                                -ENOENT,
                                "No such file or directory: Unknown PCM nosuch",
                                SoundServer::none}),
    case_name);

// Its own words, the library's in parentheses, what to do; as root, that the
// desktop user's server is out of reach.
TEST(SoundServerWords, SayWhatToDoForEachServerAndForRoot) {
    EXPECT_EQ(no_server_text(SoundServer::pipewire, "Host is down", false),
              "no sound server answers (Host is down); start the desktop's sound server, "
              "PipeWire: systemctl --user start pipewire pipewire-pulse");
    EXPECT_EQ(no_server_text(SoundServer::pulseaudio, "No such file or directory", false),
              "no sound server answers (No such file or directory); start the desktop's sound "
              "server, PulseAudio: pulseaudio --start");
    // For root the advice changes from starting the server to running as the desktop user, and the
    // start command stays only as a fallback in parentheses.
    EXPECT_EQ(no_server_text(SoundServer::pipewire, "Host is down", true),
              "no sound server answers (Host is down); run as root or through sudo, lptgen "
              "cannot reach the desktop user's sound server: run it as the desktop user (and if "
              "PipeWire is not running there: systemctl --user start pipewire pipewire-pulse)");
}

}  // namespace
