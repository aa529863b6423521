// Every bad setting: one line on standard error naming the variable, its whole
// value and what is allowed, exit status 2, at once, the terminal never touched
// and the recording a good setting names left as it was.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/printable_text.h"
#include "e2e/e2e_session.h"
#include "e2e/pty_run.h"

namespace {

using namespace std::chrono_literals;

// These texts are looked for word for word in the program's line, so a new device word or a
// changed limit has to be changed here as well.
constexpr const char* PORTS_ALLOWED =
    "(use auto, /dev/parportN, io, io:0xADDR, wav:PATH, audio, audio:NAME or none)";
constexpr const char* RATES_ALLOWED = "(8000 to 10000000 samples a second)";
// Sound devices have a lower ceiling than recordings; 384001 is refused here while the WAV rows go
// up to 10000001 to be refused.
constexpr const char* AUDIO_RATES_ALLOWED = "(8000 to 384000 samples a second)";
constexpr const char* PATH_ALLOWED = "(wav:PATH names a file to create or overwrite)";

struct BadSetting {
    const char* name;
    // "@" stands for a directory the test makes (holding a FIFO, a socket and
    // a link to keep.wav),
    // "#" for 3980 x's, so that a path is about 4000 bytes long.
    const char* value;
    const char* allowed;  // the part of the line that says what would do
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const BadSetting& bad, std::ostream* out) {
    *out << bad.name << "=\"" << bad.value << "\"";
}

// Test names carry the row's index, so a row put in the middle renames the tests after it.
const BadSetting bad_settings[] = {
    {"LPTGEN_PORT", "", PORTS_ALLOWED},
    {"LPTGEN_PORT", " ", PORTS_ALLOWED},
    {"LPTGEN_PORT", "auto ", PORTS_ALLOWED},
    {"LPTGEN_PORT", "lpt1", PORTS_ALLOWED},
    {"LPTGEN_PORT", "/dev/parport", PORTS_ALLOWED},
    {"LPTGEN_PORT", "/dev/lp0", PORTS_ALLOWED},
    {"LPTGEN_PORT", "@", PORTS_ALLOWED},
    {"LPTGEN_PORT", "/dev/parport97", "no such parallel port"},
    {"LPTGEN_PORT", "io:0x80", "the kernel knows no parallel port at 0x80"},
    {"LPTGEN_PORT", "io:378", "not an I/O address (use io:0xADDR"},
    {"LPTGEN_PORT", "wav:", "(use wav:PATH)"},
    {"LPTGEN_PORT", "audio:", "(use audio or audio:NAME)"},
    {"LPTGEN_PORT", "audio:lptgen_no_such_pcm",
     "cannot open the sound device \"lptgen_no_such_pcm\": No such file or directory"},
    {"LPTGEN_AUDIO_RATE", "", AUDIO_RATES_ALLOWED},
    {"LPTGEN_AUDIO_RATE", "7999", AUDIO_RATES_ALLOWED},
    {"LPTGEN_AUDIO_RATE", "384001", AUDIO_RATES_ALLOWED},
    {"LPTGEN_AUDIO_RATE", "48k", AUDIO_RATES_ALLOWED},
    {"LPTGEN_PORT", "wav:/nonexistent/dir/a.wav", PATH_ALLOWED},
    {"LPTGEN_PORT", "wav:@", "is a directory, not a file (wav:PATH names a file"},
    {"LPTGEN_PORT", "wav:@/fifo", "is a FIFO, not a file (wav:PATH names a file"},
    {"LPTGEN_PORT", "wav:@/socket", "is a socket, not a file (wav:PATH names a file"},
    {"LPTGEN_PORT", "wav:/dev/zero", "is a device, not a file (wav:PATH names a file"},
    {"LPTGEN_PORT", "wav:/no/such/dir/#.wav",
     "cannot create the file: No such file or directory (wav:PATH names a file"},
    {"LPTGEN_PORT", "wav:@/link", "is a symbolic link, which wav: does not write through"},
    {"LPTGEN_PORT", "audio:file:\"|touch @/ran\",raw",
     "goes through ALSA's file plugin, which writes a file or runs a command: lptgen does not "
     "open it (a file of the signal is wav:PATH)"},
    {"LPTGEN_PORT", "#", PORTS_ALLOWED},
    {"LPTGEN_WAV_RATE", "", RATES_ALLOWED},
    {"LPTGEN_WAV_RATE", " ", RATES_ALLOWED},
    {"LPTGEN_WAV_RATE", "0", RATES_ALLOWED},
    {"LPTGEN_WAV_RATE", "-1", RATES_ALLOWED},
    {"LPTGEN_WAV_RATE", "1e99", RATES_ALLOWED},
    {"LPTGEN_WAV_RATE", "48k", RATES_ALLOWED},
    {"LPTGEN_WAV_RATE", "0x1000", RATES_ALLOWED},
    {"LPTGEN_WAV_RATE", "7999", RATES_ALLOWED},
    {"LPTGEN_WAV_RATE", "10000001", RATES_ALLOWED},
    {"LPTGEN_WAV_RATE", "99999999999999999999", RATES_ALLOWED},
    {"LPTGEN_WAV_RATE", "48000 ", RATES_ALLOWED},
    {"LPTGEN_WAV_FORMAT", "", "must be 8bit or float"},
    {"LPTGEN_WAV_FORMAT", "f32", "must be 8bit or float"},
    {"LPTGEN_REALTIME", "", "must be 0 or 1"},
    {"LPTGEN_REALTIME", "yes", "must be 0 or 1"},
    {"LPTGEN_REALTIME", "2", "must be 0 or 1"},
    {"LPTGEN_REALTIME", " 1", "must be 0 or 1"},
    {"LPTGEN_TIMING", "", "must be classic or exact"},
    {"LPTGEN_TIMING", "fast", "must be classic or exact"},
    {"LPTGEN_TIMING", "EXACT", "must be classic or exact"},
    {"LPTGEN_TIMING", "#", "must be classic or exact"},
    {"LPTGEN_COLOURS", "", "must be auto, 16, 256 or 24bit"},
    {"LPTGEN_COLOURS", "truecolor", "must be auto, 16, 256 or 24bit"},
    {"LPTGEN_COLOURS", "8", "must be auto, 16, 256 or 24bit"},
    {"LPTGEN_INSTRUMENT", "", "must be 0 or 1"},
    {"LPTGEN_INSTRUMENT", "on", "must be 0 or 1"},
};

// Large enough that a recording begun over the file, or a file cut short, shows up in the
// comparison.
constexpr size_t KEPT_BYTES = 100000;

// Each row gets a directory of its own with a FIFO, a socket, a recording and a link to it. These
// are the things a wrongly accepted setting could open, overwrite or replace, so the test can look
// at them after the run.
class BadSettings : public testing::TestWithParam<BadSetting> {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/lptgen-bad-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        ASSERT_EQ(mkfifo((directory_ + "/fifo").c_str(), 0600), 0);
        make_socket(directory_ + "/socket");
        kept_ = std::string(KEPT_BYTES, '\0');
        for (size_t i = 0; i < kept_.size(); ++i) {
            // Multiplying by 7 and keeping the low byte runs through all 256 values before
            // repeating (i = 37 gives 259, stored as 3), so changed or shifted bytes stand out.
            kept_[i] = static_cast<char>(i * 7);
        }
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the program starts.
        std::ofstream(kept_path(), std::ios::binary) << kept_;
        // The link leads to keep.wav, so writing through it would spoil the bytes compared at the
        // end.
        ASSERT_EQ(symlink(kept_path().c_str(), (directory_ + "/link").c_str()), 0);
    }
    void TearDown() override {
        if (socket_ >= 0) {
            close(socket_);
        }
        // remove_all deletes the link itself and not what it points to, and with an error code it
        // reports a failure without throwing.
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    // Binding is what creates the socket file; nobody listens on it, as only its file type
    // matters. The descriptor is kept in the fixture and closed in TearDown.
    void make_socket(const std::string& path) {
        socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the array holds; the zeroed structure supplies the
        // terminator.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }

    // Turns the row's text into the real setting by replacing the first "@" and the first "#", one
    // of each at most. For wav:/no/such/dir/#.wav the path comes to 13 + 3980 + 4 = 3997 bytes,
    // still under Linux's limit of 4096, so the missing directory is the error expected.
    std::string value() const {
        std::string text = GetParam().value;
        if (const size_t at = text.find('@'); at != std::string::npos) {
            text.replace(at, 1, directory_);
        }
        if (const size_t at = text.find('#'); at != std::string::npos) {
            text.replace(at, 1, std::string(3980, 'x'));
        }
        return text;
    }

    std::string kept_path() const { return directory_ + "/keep.wav"; }

    std::string directory_;
    std::string kept_;  // what keep.wav holds before the run
    // -1 means no socket was made, and TearDown then has nothing to close.
    int socket_ = -1;
};

TEST_P(BadSettings, OneLineAndStatusTwoBeforeTheTerminalIsTouched) {
    const BadSetting& bad = GetParam();
    PtyRun::Environment environment = {{bad.name, value()}};
    // When another variable is the bad one, the port names the good recording, so a program that
    // opened its output before checking every setting would overwrite keep.wav. When the port
    // itself is under test it must not be given twice.
    if (std::string(bad.name) != "LPTGEN_PORT") {
        environment.emplace_back("LPTGEN_PORT", "wav:" + kept_path());
    }
    PtyRun run;
    ASSERT_TRUE(run.start(environment)) << run.start_error();
    EXPECT_EQ(run.wait(10s), 2);
    const std::string& line = run.standard_error();
    // The value is expected back in full, even with 3980 x's in it, so a shortened message fails.
    const std::string named = std::string(bad.name) + "=\"" + value() + "\": ";
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    EXPECT_EQ(line.rfind("lptgen: " + named, 0), 0u) << line;
    EXPECT_NE(line.find(bad.allowed), std::string::npos) << line;
    // Must come before the next check: for an empty string size() - 1 wraps round to npos, which
    // is also what find returns, and the comparison would pass.
    ASSERT_FALSE(line.empty());
    // The first newline being the last character proves both that the line is ended and that there
    // is just one.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "more than one line: " << line;
    EXPECT_EQ(run.terminal_output(), "");
    EXPECT_EQ(run.standard_output(), "");
    EXPECT_TRUE(run.modes_unchanged());
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not 100000 bytes
    // twice.
    EXPECT_TRUE(e2e::read_text(kept_path()) == kept_) << "keep.wav was changed";
    // The audio:file row holds a touch command for this path, so the file appears only if
    // something ran the name as a command.
    EXPECT_FALSE(std::filesystem::exists(directory_ + "/ran")) << "a command in a name ran";
    // The FIFO must still be a FIFO, not removed or replaced by a regular file.
    struct stat fifo {};
    EXPECT_TRUE(stat((directory_ + "/fifo").c_str(), &fifo) == 0 && S_ISFIFO(fifo.st_mode));
}

// "@" and spaces are not allowed in test names.
std::string case_name(const testing::TestParamInfo<BadSetting>& info) {
    // Cuts the 7 characters of "LPTGEN_" and adds the index, because many rows share a variable:
    // the first row becomes PORT_0.
    std::string name = std::string(info.param.name).substr(7) + "_" + std::to_string(info.index);
    return name;
}

INSTANTIATE_TEST_SUITE_P(Program, BadSettings, testing::ValuesIn(bad_settings), case_name);

// A value that would act on the terminal (set its title, clear it) reaches
// standard error shown as text: no control character but the line's newline,
// no C1 code point, nothing that is not UTF-8.
TEST(ProgramBadSettings, ControlCharactersInAValueAreShownAsQuestionMarks) {
    const struct {
        const char* name;
        // The C1 value is written as two literals because a hex escape takes every hex digit that
        // follows: "\x9b2J" would read 9b2 as one number.
        const char* value;
        // One '?' stands for each control character or each byte that is not valid UTF-8: \xc2\x9b
        // is a single code point and gives one, while the overlong \xe0\x80\x9b gives three.
        const char* shown;
    } cases[] = {
        {"LPTGEN_PORT", "wav:/nonexistent/\x1b]2;PWNED\a\x1b[2J",
         "wav:/nonexistent/?]2;PWNED??[2J"},
        {"LPTGEN_PORT",
         "\xc2\x9b"
         "2J",
         "?2J"},  // C1 CSI
        {"LPTGEN_WAV_RATE", "\x1b[2J", "?[2J"},
        {"LPTGEN_AUDIO_RATE", "\xe0\x80\x9b[2J", "???[2J"},  // an overlong ESC
        {"LPTGEN_REALTIME", "\x7f\x9b", "??"},
        {"LPTGEN_TIMING", "\r\n", "??"},
        {"LPTGEN_COLOURS", "\x1b]0;x\x07", "?]0;x?"},
    };
    for (const auto& c : cases) {
        PtyRun run;
        ASSERT_TRUE(run.start({{c.name, c.value}})) << run.start_error();
        EXPECT_EQ(run.wait(10s), 2) << c.name;
        const std::string& line = run.standard_error();
        EXPECT_EQ(line.rfind("lptgen: " + std::string(c.name) + "=\"" + c.shown + "\": ", 0), 0u)
            << line;
        // Looks at the whole line, so a raw control byte repeated after the quoted value is caught
        // too.
        EXPECT_EQ(line.find_first_of("\x1b\x07\r\x7f"), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        // Printable text must come through printable_text unchanged. The final newline is cut off
        // first, being a control character itself.
        EXPECT_EQ(printable_text(line.substr(0, line.size() - 1)), line.substr(0, line.size() - 1))
            << "not printable as it stands: " << line;
    }
}

// In a locale that is not UTF-8 the terminal takes 0x80 to 0x9F as C1
// controls: a UTF-8 character holding 0x9B (CSI) is shown as bytes, each
// control one '?'; in UTF-8 it is a character and kept.
TEST(ProgramBadSettings, TheValueIsShownAsTheLocalesTerminalReadsIt) {
    // The bytes e2 80 9b are the one character U+201B in UTF-8 and are kept, while the lone e9
    // after them is incomplete and becomes '?'. In the C locale e2 and e9 stay as they are, and 80
    // and 9b become '?' each.
    const struct {
        const char* locale;
        const char* shown;
    } cases[] = {{"C", "wav:/nonexistent/\xe2??[2J\xe9"},
                 {"C.UTF-8", "wav:/nonexistent/\xe2\x80\x9b[2J?"}};
    for (const auto& c : cases) {
        PtyRun run;
        // LC_ALL is used because it outranks LC_CTYPE and LANG, whatever those hold.
        ASSERT_TRUE(run.start(
            {{"LC_ALL", c.locale}, {"LPTGEN_PORT", "wav:/nonexistent/\xe2\x80\x9b[2J\xe9"}}))
            << run.start_error();
        EXPECT_EQ(run.wait(10s), 2) << c.locale;
        EXPECT_EQ(
            run.standard_error().rfind("lptgen: LPTGEN_PORT=\"" + std::string(c.shown) + "\": ", 0),
            0u)
            << c.locale << ": " << run.standard_error();
    }
}

// Two good values that do not go together: refused as a bad one is.
TEST(ProgramBadSettings, TheInstrumentWithClassicTimingIsOneLineAndStatusTwo) {
    // The port is none, so no device can fail first and the clash of the two settings is the only
    // thing to report.
    PtyRun run;
    ASSERT_TRUE(run.start(
        {{"LPTGEN_INSTRUMENT", "1"}, {"LPTGEN_TIMING", "classic"}, {"LPTGEN_PORT", "none"}}))
        << run.start_error();
    EXPECT_EQ(run.wait(10s), 2);
    // Compared whole, since this line has to name both variables with their values and say which
    // change would do.
    EXPECT_EQ(run.standard_error(),
              "lptgen: LPTGEN_INSTRUMENT=\"1\": not with LPTGEN_TIMING=\"classic\", whose "
              "busy-wait has no time grid to place a burst on (use LPTGEN_TIMING=exact, or leave "
              "it unset)\n");
    EXPECT_EQ(run.terminal_output(), "");
    EXPECT_TRUE(run.modes_unchanged());
}

}  // namespace
