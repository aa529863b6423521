// Row 21: where the output goes when it goes nowhere, said on the main screen
// as the installed device tells it, under a help page while one is shown.
#include "screen/status_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "devices/device_kinds.h"
#include "devices/ladder_kinds.h"
#include "golden_check.h"
#include "ladder/wav_recorder.h"
#include "output/pc_ops.h"
#include "pc/platform_env.h"
#include "screen_fixture.h"
#include "screen_rows.h"

namespace {

struct LineCase {
    OutputStatus status;
    unsigned address;
    const char* program;
    const char* line;
};

// The fullest text that fits 78 columns, whatever the program's name.
const LineCase line_cases[] = {
    {OutputStatus::normal, 0x378, "lptgen", ""},
    {OutputStatus::no_port, 0x378, "lptgen",
     "No port at 0x378: nothing goes out. Sound card: LPTGEN_PORT=audio lptgen"},
    {OutputStatus::no_port, 0x278, "build/lptgen",
     "No port at 0x278: nothing goes out. Sound card: LPTGEN_PORT=audio build/lptgen"},
    {OutputStatus::no_port, 0x378, "./build/lptgen",
     "No port at 0x378, no output. Sound card: LPTGEN_PORT=audio ./build/lptgen"},
    {OutputStatus::no_port, 0x378, "'./a b456789/b23456789/c23456'",
     "No port at 0x378. Sound card: LPTGEN_PORT=audio './a b456789/b23456789/c23456'"},
    {OutputStatus::recording_full, 0x378, "lptgen",
     "The recording stopped at the WAV size limit (4 GiB): the file is complete"},
};

TEST(StatusLine, SaysWhatHappensAndTheFixInOneLine) {
    for (const LineCase& c : line_cases) {
        char line[128];
        status_line_text(c.status, c.address, c.program, line, sizeof line);
        EXPECT_STREQ(line, c.line) << c.program;
        EXPECT_LE(std::strlen(line), STATUS_LINE_MOST) << line;
    }
}

class StatusLineScreen : public PlatformEnv {
  protected:
    void SetUp() override {
        PlatformEnv::SetUp();
        set_standard_output_on_console(true);
    }
};

// The automatic choice on a PC without ports: the main screen says so in row
// 21; a help page covers it, and it is back once the page is gone (a change
// of menu hides it; F1 again shows the page again).
TEST_F(StatusLineScreen, NoPortIsSaidUnderTheHelpPanel) {
    ASSERT_TRUE(open_with(nullptr)) << error_;
    pass_the_title_screen();
    check_golden("main_screen_no_port.txt", render_screen());
    const std::string line = row_text(STATUS_LINE_ROW);
    ASSERT_NE(line.find("LPTGEN_PORT=audio lptgen"), std::string::npos) << line;
    press_function_keys_in_passes({1});
    EXPECT_EQ(row_text(STATUS_LINE_ROW).find("LPTGEN_PORT"), std::string::npos);
    press_function_keys_in_passes({1});
    EXPECT_EQ(row_text(STATUS_LINE_ROW).find("LPTGEN_PORT"), std::string::npos);
    press_function_keys_in_passes({3, 10});  // to the frequency menu and back
    EXPECT_EQ(row_text(STATUS_LINE_ROW), line);
}

// Chosen to go nowhere, recording or playing: nothing is said.
TEST_F(StatusLineScreen, OutputChosenToGoNowhereOrElsewhereSaysNothing) {
    for (const std::string& port : {std::string("none"), "wav:" + (dir_ / "a.wav").string()}) {
        ASSERT_TRUE(open_with(port.c_str())) << error_;
        pass_the_title_screen();
        EXPECT_EQ(row_text(STATUS_LINE_ROW), std::string(80, ' ')) << port;
        close_pc_platform();
    }
}

// The wav: row as the program has it, but for a tenth of a second's data
// limit, so that a recording reaches it in a moment.
void open_short_recording(const DeviceChoice& choice, const EnvironmentSettings& settings,
                          uint16_t port, const PortFailureCalls& failure, OpenedDevice& opened,
                          std::string& error) {
    opened.address = port;
    opened.device = open_wav_recorder(
        choice.argument, {settings.wav_rate, settings.wav_format, settings.wav_rate / 10}, failure,
        error);
}

// A recording at its size limit stops, says so on the screen at once (the
// run ends without a key, so the pass draws it), keeps its file whole and
// says so at exit.
TEST_F(StatusLineScreen, ARecordingAtItsSizeLimitSaysSoAtOnce) {
    DeviceKind short_wav = wav_kind;
    short_wav.open = open_short_recording;
    const DeviceKind* const program_row = &wav_kind;
    const DeviceKind* const short_row = &short_wav;
    std::vector<const DeviceKind*> rows(device_kinds().begin(), device_kinds().end());
    std::replace(rows.begin(), rows.end(), program_row, short_row);
    use_device_kinds(rows);
    struct ProgramRowsBack {  // closed while its row is still there, even after a failure
        ~ProgramRowsBack() {
            close_pc_platform();
            use_device_kinds({});
        }
    } rows_back;
    ASSERT_TRUE(open_with(("wav:" + (dir_ / "a.wav").string()).c_str())) << error_;
    pass_the_title_screen();
    EXPECT_NE(data_port_status(), OutputStatus::recording_full);
    const uint16_t started = run_watch_word();
    write_port_byte(0x378, 99);  // the recording starts at the first write
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (run_watch_word() == started && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(run_watch_word(), started) << "the run was not asked to end";
    EXPECT_EQ(data_port_status(), OutputStatus::recording_full);
    run_pass();
    EXPECT_NE(row_text(STATUS_LINE_ROW).find("WAV size limit"), std::string::npos)
        << row_text(STATUS_LINE_ROW);
    close_pc_platform();
    EXPECT_EQ(kept_device_report().lines,
              std::vector<std::string>{"the recording reached the WAV size limit and stops there"});
}

}  // namespace
