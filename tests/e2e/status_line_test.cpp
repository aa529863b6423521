// The main screen's status line as a newcomer sees it: started from the source
// tree on a PC without a port, row 21 says that nothing goes out and how to
// hear the signal, naming the program as it was typed; the help panel covers
// it while a page is shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/e2e_menus.h"
#include "e2e/e2e_session.h"
#include "ports/parport_inventory.h"

namespace {

using namespace e2e;

constexpr int STATUS_ROW = 21;

std::string trimmed_row(TmuxDriver& tmux, int row) {
    std::string text = tmux.row(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text.erase(0, text.find_first_not_of(' '));
}

bool wait_for_row(TmuxDriver& tmux, int row, const std::string& text) {
    return TmuxDriver::wait_until([&] { return trimmed_row(tmux, row) == text; }, DEADLINE);
}

TEST(StatusLine, NoPortSaysSoAndHowToHearItUnderTheHelpPanel) {
    if (port_at_address(read_system_port_inventory(), 0x378) != nullptr) {
        GTEST_SKIP() << "this machine has a parallel port at 0x378";
    }
    const std::filesystem::path binary(LPTGEN_BINARY);
    const std::string in_tree =
        "./" + std::filesystem::relative(binary, LPTGEN_SOURCE_DIR).string();
    const std::string line = (in_tree.size() <= 12 ? "No port at 0x378: nothing goes out. "
                                                   : "No port at 0x378, no output. ") +
                             std::string("Sound card: LPTGEN_PORT=audio ") + in_tree;
    TmuxDriver tmux(test_name());  // 80 x 25
    ASSERT_TRUE(tmux.start("env -C '" LPTGEN_SOURCE_DIR "' " + in_tree,
                           {{"LPTGEN_REALTIME", "0"}, {"LANG", "C.UTF-8"}}, "tmux-256color"));
    ASSERT_TRUE(tmux.wait_for_text(TITLE_LINE, DEADLINE)) << tmux.capture();
    tmux.send_keys("a");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    ASSERT_TRUE(wait_for_row(tmux, STATUS_ROW, line)) << tmux.capture();

    tmux.send_keys("F1");  // the page covers the line
    ASSERT_TRUE(wait_for_help(tmux, MAIN)) << tmux.capture();
    EXPECT_EQ(tmux.row(STATUS_ROW).find("LPTGEN_PORT"), std::string::npos) << tmux.capture();
    tmux.send_keys("F3");  // a change of menu hides the page (F1 only shows it): the line is back
    ASSERT_TRUE(wait_for_bar(tmux, FREQUENCY)) << tmux.capture();
    EXPECT_TRUE(wait_for_row(tmux, STATUS_ROW, line)) << tmux.capture();
    tmux.send_keys("F10");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
    EXPECT_TRUE(wait_for_row(tmux, STATUS_ROW, line)) << tmux.capture();
    tmux.send_keys("M-x");
    EXPECT_EQ(tmux.exit_status(DEADLINE), 0) << tmux.capture();
}

}  // namespace
