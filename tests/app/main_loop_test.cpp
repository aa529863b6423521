/*
 * Checks which port address the command line picks, how the main loop orders its steps and stops,
 * and how the screen is left. The loop tests pass run_main_loop steps that only record their names
 * in trace. Those steps share the countdown passes_until_quit and the program's own
 * quit_requested, so each test sets its state before the run and clears quit_requested after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "console/text_console.h"

namespace {

TEST(PortChoice, OnlyTheFirstCharacterOfTheFirstArgumentCounts) {
    struct Case {
        std::vector<const char*> args;
        uint16_t port;
    };
    // "2nd" and "22" begin with 2 and give 0x278; "LPT2" and " 2" begin otherwise and give 0x378,
    // as an empty argument does.
    const Case cases[] = {
        {{"lptgen"}, 0x378},           {{"lptgen", "2"}, 0x278},    {{"lptgen", "2nd"}, 0x278},
        {{"lptgen", "22"}, 0x278},     {{"lptgen", "LPT2"}, 0x378}, {{"lptgen", "1"}, 0x378},
        {{"lptgen", "3"}, 0x378},      {{"lptgen", ""}, 0x378},     {{"lptgen", "1", "2"}, 0x378},
        {{"lptgen", "2", "1"}, 0x278}, {{"lptgen", " 2"}, 0x378},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(port_for_arguments(static_cast<int>(c.args.size()), c.args.data()), c.port)
            << (c.args.size() > 1 ? c.args[1] : "(none)");
    }
}

// Options and their values are passed over: the first other word chooses.
TEST(PortChoice, TheFirstWordThatIsNoOptionNorAValueCounts) {
    struct Case {
        std::vector<const char*> args;
        uint16_t port;
    };
    // The -20 is the value of --level despite its dash, so the 2 after it chooses; --start takes
    // no value, so its 2 chooses too. After -- the word --2 is a plain one beginning with a dash,
    // and a lone - is also a word, which hides the 2 behind it.
    const Case cases[] = {
        {{"lptgen", "--frequency", "2k", "2"}, 0x278},
        {{"lptgen", "--frequency", "2k"}, 0x378},
        {{"lptgen", "--frequency=2k", "1", "2"}, 0x378},
        {{"lptgen", "--start", "2", "--for", "2s"}, 0x278},
        {{"lptgen", "--level", "-20", "2"}, 0x278},
        {{"lptgen", "--", "--2"}, 0x378},
        {{"lptgen", "--", "2"}, 0x278},
        {{"lptgen", "-", "2"}, 0x378},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(port_for_arguments(static_cast<int>(c.args.size()), c.args.data()), c.port)
            << c.args[1] << " " << (c.args.size() > 2 ? c.args[2] : "");
    }
}

// Records the order of the calls of each pass; the dispatch of the n-th pass may quit.
std::vector<std::string> trace;
// Must be at least 1 before a run that should end: from 0 the countdown goes to -1 and misses the
// quit.
int passes_until_quit = 0;

void traced_dispatch() {
    trace.push_back("read_and_dispatch");
    if (--passes_until_quit == 0) {
        quit_requested = 1;
    }
}
void traced_menu_area() {
    trace.push_back("update_menu_area");
}
void traced_apply() {
    trace.push_back("apply_pending_command");
}
void traced_settings() {
    trace.push_back("draw_settings");
}
void traced_output() {
    trace.push_back("run_output");
}

// The steps all have one signature, so two in the wrong order would still compile; only the
// recorded trace would show it.
const PassSteps traced_steps = {traced_dispatch, traced_menu_area, traced_apply, traced_settings,
                                traced_output};

TEST(MainLoop, RunsPassesInOrderAndSkipsOutputInTheQuitPass) {
    trace.clear();
    quit_requested = 0;
    // The first dispatch counts 2 down to 1, the second reaches 0 and requests the quit, which
    // gives five entries and then four.
    passes_until_quit = 2;
    run_main_loop(traced_steps);
    const std::vector<std::string> expected = {
        "read_and_dispatch", "update_menu_area", "apply_pending_command", "draw_settings",
        "run_output",  // a normal pass
        "read_and_dispatch", "update_menu_area", "apply_pending_command", "draw_settings",
        // the quit pass: output is skipped and no further pass runs
    };
    EXPECT_EQ(trace, expected);
    quit_requested = 0;
}

TEST(MainLoop, NoPassRunsOnceQuitIsRequested) {
    trace.clear();
    quit_requested = 1;
    run_main_loop(traced_steps);
    EXPECT_TRUE(trace.empty());
    quit_requested = 0;
}

TEST(RestoreScreen, LeavesExactlyLightGreyOnBlackWhateverWasInForce) {
    for (const uint8_t attribute : {uint8_t{0x71}, uint8_t{0xFF}, uint8_t{0x8E}, uint8_t{0x07}}) {
        reset_text_console(attribute);
        // Moves the cursor off the corner and leaves text behind, so that the checks below have
        // something to find undone.
        goto_xy(40, 20);
        put_string("left over");
        restore_screen();
        EXPECT_EQ(text_console.current_attribute, 0x07);
        EXPECT_EQ(text_console.cursor_column, 1);
        EXPECT_EQ(text_console.cursor_row, 1);
        for (int row = 1; row <= SCREEN_ROWS; ++row) {
            for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
                ASSERT_EQ(console_cell(column, row).character, ' ');
                ASSERT_EQ(console_cell(column, row).attribute, 0x07);
            }
        }
    }
}

}  // namespace
