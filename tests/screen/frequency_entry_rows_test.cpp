// Rows 18 and 19 of the frequency menu with the instrument: the invitation,
// the entry as typed, and why Enter set nothing; whole screens, as goldens.
#include "screen/frequency_entry_rows.h"

#include <gtest/gtest.h>

#include <string>

#include "golden_check.h"
#include "input/frequency_entry.h"
#include "screen_fixture.h"
#include "screen_rows.h"
#include "settings/environment.h"

namespace {

class FrequencyEntryRowsTest : public ScreenTest {
  protected:
    // The finished main screen, then the frequency menu.
    static void to_frequency_menu(bool instrument) {
        environment_settings.instrument = instrument;
        pass_the_title_screen();
        press_function_keys_in_passes({3});
    }

    // Each character a pass of its own, as typed one at a time.
    static void type(const char* text) {
        for (const char* c = text; *c != '\0'; ++c) {
            store_key(static_cast<uint8_t>(*c), 0);
            run_pass();
        }
    }
};

TEST_F(FrequencyEntryRowsTest, InvitesAnEntryWhileNoneIsOpen) {
    to_frequency_menu(true);
    check_golden("entry_invitation.txt", render_screen());
}

TEST_F(FrequencyEntryRowsTest, ShowsTheEntryAsTyped) {
    to_frequency_menu(true);
    type("19.99k");
    check_golden("entry_open.txt", render_screen());
}

TEST_F(FrequencyEntryRowsTest, SaysWhyEnterSetNothing) {
    to_frequency_menu(true);
    type("25k\r");
    check_golden("entry_refused.txt", render_screen());
}

// The entry's line keeps its place as it grows, the cursor after the text.
TEST_F(FrequencyEntryRowsTest, TheEntryLineKeepsItsPlace) {
    to_frequency_menu(true);
    type("4");
    const std::string one = row_text(ENTRY_ROW);
    type("40.5");
    const std::string five = row_text(ENTRY_ROW);
    EXPECT_EQ(one.find("Frequency: "), five.find("Frequency: "));
    EXPECT_NE(five.find("440.5_"), std::string::npos) << five;
    EXPECT_EQ(row_text(ENTRY_MESSAGE_ROW), std::string(80, ' '));
}

// Enter sets it: the box shows the four digits, and row 18 invites again.
TEST_F(FrequencyEntryRowsTest, AfterEnterTheBoxShowsTheFrequency) {
    to_frequency_menu(true);
    const std::string invitation = row_text(ENTRY_ROW);
    type("1234\r");
    EXPECT_EQ(row_bytes(6, 19, 33), "1 . 2 3 4 k H z");
    EXPECT_EQ(row_text(ENTRY_ROW), invitation);
}

// Where nothing can be typed the rows stay as they were: without the
// instrument, in another menu, and under a help page.
TEST_F(FrequencyEntryRowsTest, NothingWhereNoEntryIsOffered) {
    const std::string blank(80, ' ');
    to_frequency_menu(false);
    EXPECT_EQ(row_text(ENTRY_ROW), blank);
    reset_generator_state();
    environment_settings.instrument = true;
    pass_the_title_screen();
    EXPECT_EQ(row_text(ENTRY_ROW), blank);
    press_function_keys_in_passes({3});
    type("44");
    press_function_keys_in_passes({1});
    EXPECT_NE(row_text(ENTRY_ROW).find("Help"), std::string::npos) << "the page is up";
}

}  // namespace
