/*
 * Pins down the text that tells a user which sound devices can be played on, where the default one
 * leads and what to type for each. A test first installs an in-memory library, which fills the
 * global `library` and redirects the sound calls to it until the test's scope ends. The devices
 * are then either put together straight from that global, or read through the redirected calls
 * where the reading itself is under test. The last test needs neither, as it judges bare lists of
 * PCMs.
 */
#include "sound/sound_list.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "sound/fake_sound_library.h"

namespace {

using namespace sound_test;

// Builds the devices by hand from the fake's contents, without going through the library calls, so
// a failure here points at the wording rather than the reading. Being root is no part of the fake,
// hence the parameter.
SoundDevices devices_of(const FakeLibrary& contents, bool as_root = false) {
    // A missing `default` becomes an empty plugin name, which the text reports as "no device
    // (ALSA's default names none)". For `pulse` the entry's presence alone counts, not its plugin
    // type.
    const SoundRoute route{contents.plugins.count("default") ? contents.plugins.at("default") : "",
                           contents.plugins.count("pulse") > 0, as_root};
    return {contents.pcms, route, contents.open_status, contents.open_reason, false};
}

// The fake lists null, pipewire, default; the text moves default to the front and keeps the others
// in their listed order. Only default has a "goes to" line, and its setting is plain `audio` where
// the others add their name.
const std::string PIPEWIRE_ANSWERS =
    "Sound devices ALSA offers for playing:\n"
    "  default: Default ALSA Output (currently PipeWire Media Server)\n"
    "    goes to: PipeWire, the sound server, which answers\n"
    "    run: LPTGEN_PORT=audio lptgen\n"
    "  null: Discard all samples (playback) or generate zero samples (capture)\n"
    "    run: LPTGEN_PORT=audio:null lptgen\n"
    "  pipewire: PipeWire Sound Server\n"
    "    run: LPTGEN_PORT=audio:pipewire lptgen\n";

TEST(SoundList, DefaultFirstWhereItGoesAndTheSettingForEach) {
    const InstalledFakeLibrary installed(pipewire_desktop());
    EXPECT_EQ(sound_list_text(devices_of(library)), PIPEWIRE_ANSWERS);
    // The same desktop, now through the installed calls: it must give the same text as the devices
    // built by hand.
    const SoundDevices read = read_sound_devices();
    EXPECT_EQ(read.pcms.size(), 3u);
    EXPECT_EQ(read.default_route.plugin, "pipewire");
    EXPECT_FALSE(read.default_route.pulse_configured);
    EXPECT_EQ(sound_list_text(read), PIPEWIRE_ANSWERS);
}

TEST(SoundList, AServerThatDoesNotAnswerIsSaidWithWhatToDo) {
    FakeLibrary silent = pipewire_desktop();
    // Errors are negative errno values, as ALSA returns them; the fake negates them again for
    // strerror. It has to be set before the install, which takes a copy.
    silent.open_status = -EHOSTDOWN;
    const InstalledFakeLibrary installed(silent);
    const std::string text = sound_list_text(devices_of(library));
    EXPECT_NE(text.find("    goes to: PipeWire, the sound server, but no sound server answers "
                        "(Host is down); start the desktop's sound server, PipeWire: systemctl "
                        "--user start pipewire pipewire-pulse\n"),
              std::string::npos)
        << text;
    // Same library and same failed open: only the root flag differs, and it alone must bring in
    // this explanation.
    EXPECT_NE(sound_list_text(devices_of(library, true))
                  .find("run as root or through sudo, lptgen cannot reach the desktop user's"),
              std::string::npos);
}

// PulseAudio's plugin, installed, is the default only while its server runs:
// without one the default names a card there is none of.
TEST(SoundList, PulseAudioInstalledWithNoServerAndNoCard) {
    // `default` is in neither the list nor the plugins, yet the text must still open with an entry
    // for it, under a stock description.
    const InstalledFakeLibrary installed({{{"pulse", "PulseAudio Sound Server"}},
                                          {{"pulse", "pulse"}},
                                          -ENOENT,
                                          "cannot find card '0'\n"});
    // The error's text and the library's reason are joined by a colon, and the reason's trailing
    // newline is dropped.
    EXPECT_EQ(sound_list_text(devices_of(library)),
              "Sound devices ALSA offers for playing:\n"
              "  default: ALSA's default device\n"
              "    goes to: no device (ALSA's default names none), but no sound server answers "
              "(No such file or directory: cannot find card '0'); start the desktop's sound "
              "server, PulseAudio: pulseaudio --start\n"
              "    run: LPTGEN_PORT=audio lptgen\n"
              "  pulse: PulseAudio Sound Server\n"
              "    run: LPTGEN_PORT=audio:pulse lptgen\n");
}

// Names and descriptions are the library's, from outside: shown safe, and a
// name the shell would split is quoted in its setting.
TEST(SoundList, ACardsNamesAreShownSafeAndQuotedWhereTheShellNeedsIt) {
    const InstalledFakeLibrary installed(
        {{{"default", "Default Audio Device"},
          {"hw:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog\nDirect hardware device"},
          {"my card\x1b[2J", "Evil\x1b]0;title\x07"}},
         {{"default", "plug"}},
         -EBUSY,
         "audio open error: Device or resource busy"});
    // Control bytes come out as `?`, while the newline inside a description becomes a comma and a
    // space. With plugin plug the failed open is told as the card's, without advice to start a
    // server.
    EXPECT_EQ(sound_list_text(devices_of(library)),
              "Sound devices ALSA offers for playing:\n"
              "  default: Default Audio Device\n"
              "    goes to: a sound card through ALSA alone (plugin plug), which does not open: "
              "Device or resource busy: audio open error: Device or resource busy\n"
              "    run: LPTGEN_PORT=audio lptgen\n"
              "  hw:CARD=PCH,DEV=0: HDA Intel PCH, ALC892 Analog, Direct hardware device\n"
              "    run: LPTGEN_PORT=audio:hw:CARD=PCH,DEV=0 lptgen\n"
              "  my card?[2J: Evil?]0;title?\n"
              "    run: 'LPTGEN_PORT=audio:my card?[2J' lptgen\n");
}

// A device that goes through the file plugin (here default too, as a user's
// configuration may make it) is said to be refused, with no setting to copy,
// and nothing of it is opened.
TEST(SoundList, DevicesThroughTheFilePluginAreRefusedUnopened) {
    // `null` has no plugin entry, so the fake answers with an empty type and it keeps its setting.
    // The open status is 0, so an attempted open would succeed and show only in the count.
    const InstalledFakeLibrary installed({{{"default", "Default ALSA Output"},
                                           {"capture", "Writes the sound to a file"},
                                           {"null", "Discard all samples"}},
                                          {{"default", "file"}, {"capture", "file"}},
                                          0,
                                          "",
                                          0});
    EXPECT_EQ(sound_list_text(read_sound_devices()),
              "Sound devices ALSA offers for playing:\n"
              "  default: Default ALSA Output\n"
              "    goes to: ALSA's file plugin, which writes a file or runs a command: lptgen does "
              "not open it (a file of the signal is wav:PATH)\n"
              "  capture: Writes the sound to a file\n"
              "    refused: it goes through ALSA's file plugin, which writes a file or runs a "
              "command: lptgen does not open it (a file of the signal is wav:PATH)\n"
              "  null: Discard all samples\n"
              "    run: LPTGEN_PORT=audio:null lptgen\n");
    // Counted by the fake's open call, which is why this test reads the devices through the
    // library; the install reset the count to 0.
    EXPECT_EQ(library.opens, 0);
}

TEST(SoundList, OnlyTheNullDeviceIsNoDeviceToPlayOn) {
    EXPECT_FALSE(sound_device_offered({}));
    EXPECT_FALSE(sound_device_offered({{"null", "Discard all samples"}}));
    // This list holds `null` too: its presence must not hide the real devices beside it.
    EXPECT_TRUE(sound_device_offered(pipewire_desktop().pcms));
}

}  // namespace
