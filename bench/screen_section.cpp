// 7. Screen cost: what the real renderer sends for the program's screens, and
// the time of one pass of the main loop with output off.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <tuple>

#include "app/program.h"
#include "app/program_state.h"
#include "bench/report.h"
#include "bench/run_harness.h"
#include "bench/sections.h"
#include "console/keyboard.h"
#include "console/screen_renderer.h"
#include "console/terminal_description.h"
#include "console/text_console.h"
#include "input/menus.h"
#include "output/sample_timing.h"
#include "screen/title_screen.h"
#include "settings/settings.h"

namespace {

// Upper limit, inclusive, on what one settings change may send; the Up change is held to it at
// each colour depth measured.
constexpr double CHANGE_LIMIT_BYTES = 512.0;
constexpr int TIMED_PASSES = 20000;
constexpr const char* BENCH_TERM = "xterm-256color";
// The same key serves twice: from the main menu it opens the frequency menu, and pressed again
// there it is Up.
constexpr uint8_t F3_SCAN_CODE = 61;

// Shared by every render here; up_change_bytes swaps the colour depth in it for one measurement
// and puts it back.
TerminalStrings strings;
// Carried from frame to frame, so a frame's size depends on what was rendered before it;
// reset_renderer makes the next frame a full one.
RendererState renderer{};
// 0 means the title has not been rendered yet.
size_t title_frame_bytes = 0;

// Gives the bytes a frame would send; they are counted in memory and not written to the terminal.
size_t render_frame() {
    ScreenSnapshot snapshot;
    take_screen_snapshot(snapshot);
    std::string out;
    render_screen(strings, renderer, snapshot, out);
    return out.size();
}

// The title text is up and the program waits for its key: present it, then press one.
void title_key_wait() {
    // Only the first wait is measured, so a further wait cannot replace the full frame's size with
    // that of a repeat.
    if (title_frame_bytes == 0) {
        title_frame_bytes = render_frame();
    }
    store_bench_key();
}

// The drawing steps of a pass; run_output is left out, output being off.
void drawing_pass() {
    generator_pass_steps.read_and_dispatch();
    generator_pass_steps.update_menu_area();
    generator_pass_steps.apply_pending_command();
    generator_pass_steps.draw_settings();
}

// The first pass after the title: its drawing steps, with no key to dispatch.
void drawing_pass_without_key() {
    generator_pass_steps.update_menu_area();
    generator_pass_steps.draw_settings();
}

// Returns only the bytes this key's pass changed, provided the screen before it was already
// rendered.
size_t pass_with_key(uint8_t character, uint8_t scan_code) {
    store_key(character, scan_code);
    drawing_pass();
    return render_frame();
}

// A whole pass, output off: the next pass's key arrives before run_output, which returns.
double pass_ns() {
    // Gives the first pass a key to dispatch; after that each pass stores the key for the next.
    store_bench_key();
    const int64_t start = monotonic_ns();
    for (int pass = 0; pass < TIMED_PASSES; ++pass) {
        drawing_pass();
        store_bench_key();
        generator_pass_steps.run_output();
    }
    // The mean includes storing the keys but no rendering: 40 ms over 20000 passes would give 2000
    // ns.
    return static_cast<double>(monotonic_ns() - start) / TIMED_PASSES;
}

// No pass runs between frames, so the screen stays the same; taking the snapshot and building the
// string are in the time too.
double render_ns() {
    const int64_t start = monotonic_ns();
    for (int frame = 0; frame < TIMED_PASSES; ++frame) {
        render_frame();
    }
    return static_cast<double>(monotonic_ns() - start) / TIMED_PASSES;
}

// The Up change again from a fresh start, the colours sent as depth has them.
double up_change_bytes(ColourDepth depth) {
    const ColourDepth before = strings.colour_depth;
    strings.colour_depth = depth;
    reset_program_state();
    // No key wait hook is set by now, so the title's key has to be waiting before the title is
    // shown.
    store_bench_key();
    show_title_screen();
    clear_keyboard();
    drawing_pass_without_key();
    // The full frame and the menu's opening are rendered first and their sizes dropped, so that
    // the second F3 counts the Up change alone.
    reset_renderer(renderer, SCREEN_ROWS, SCREEN_COLUMNS);
    render_frame();
    pass_with_key(0, F3_SCAN_CODE);
    const double bytes = static_cast<double>(pass_with_key(0, F3_SCAN_CODE));
    strings.colour_depth = before;
    return bytes;
}

// The label is also the JSON key, so rewording it renames the figure in the results.
void print_bytes(const char* what, double bytes, const char* verdict) {
    std::printf("  %-48s %8.0f bytes  %s\n", what, bytes, verdict);
    json_number(what, bytes);
}

}  // namespace

void run_screen_section() {
    print_heading(7, "Screen cost (the real renderer, TERM=xterm-256color, UTF-8, 16 colours)");
    const bool described = load_terminal_strings(BENCH_TERM, STDERR_FILENO, true, strings);
    reset_program_state();
    set_standard_output_on_console(true);
    reset_renderer(renderer, SCREEN_ROWS, SCREEN_COLUMNS);
    // Lets title_key_wait measure afresh if the section runs again.
    title_frame_bytes = 0;
    // The title can only be measured while it is up, so the hook renders it from inside
    // show_title_screen and is removed straight after.
    set_key_wait(title_key_wait);
    show_title_screen();
    set_key_wait(nullptr);
    clear_keyboard();
    drawing_pass_without_key();
    // Not reset since the title, so this is the cost of going from one screen to the other; the
    // reset below gives the full cost.
    const size_t main_after_title = render_frame();
    reset_renderer(renderer, SCREEN_ROWS, SCREEN_COLUMNS);
    const size_t main_from_clear = render_frame();
    const size_t open_frequency = pass_with_key(0, F3_SCAN_CODE);
    const size_t up_change = pass_with_key(0, F3_SCAN_CODE);
    const double up_bytes = static_cast<double>(up_change);
    json_open_object("screen");
    if (!described) {
        std::printf("  (no terminfo entry for %s: the ANSI defaults stand in)\n", BENCH_TERM);
    }
    print_bytes("title screen, first frame", static_cast<double>(title_frame_bytes), "");
    print_bytes("main screen after the title", static_cast<double>(main_after_title), "");
    print_bytes("main screen, full, from a cleared terminal", static_cast<double>(main_from_clear),
                "");
    print_bytes("F3 in the main menu (frequency menu)", static_cast<double>(open_frequency), "");
    print_bytes("Up in the frequency menu (1.00 to 1.50 kHz)", up_bytes,
                check_target("settings change (Up) bytes to the terminal", up_bytes,
                             CHANGE_LIMIT_BYTES, "B", up_bytes <= CHANGE_LIMIT_BYTES));
    for (const auto& [depth, what, target] :
         {std::tuple{ColourDepth::indexed256, "Up, 256 colours (LPTGEN_COLOURS=256)",
                     "settings change (Up) bytes, 256 colours"},
          std::tuple{ColourDepth::direct24, "Up, 24-bit colour (LPTGEN_COLOURS=24bit)",
                     "settings change (Up) bytes, 24-bit colour"}}) {
        const double bytes = up_change_bytes(depth);
        print_bytes(
            what, bytes,
            check_target(target, bytes, CHANGE_LIMIT_BYTES, "B", bytes <= CHANGE_LIMIT_BYTES));
    }
    // Timed on the screen the last Up change left, with the frequency menu open.
    const double pass = pass_ns();
    const double render = render_ns();
    std::printf("  one pass of the main loop, output off (no key's effect): %8.0f ns\n", pass);
    std::printf("  rendering that unchanged screen:                         %8.0f ns\n", render);
    json_number("pass_ns", pass);
    json_number("unchanged_render_ns", render);
    json_close();
    set_standard_output_on_console(false);
    reset_program_state();
}
