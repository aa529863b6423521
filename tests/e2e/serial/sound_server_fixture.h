// A real sound server started for each test, with lptgen on it as a desktop
// user would run it, and the keys that set a tone in its menus.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_menus.h"
#include "e2e/serial/sound_server.h"

namespace e2e {

class SoundServerTest : public testing::Test {
  protected:
    void SetUp() override {
        const std::string why = server_.start();
        ASSERT_EQ(why, "") << "the sound server could not start: " << why;
    }
    TmuxDriver::Environment environment() const {
        return {{"LPTGEN_PORT", "audio"},
                {"LPTGEN_REALTIME", "1"},
                {"XDG_RUNTIME_DIR", server_.runtime_directory()},
                {"DBUS_SESSION_BUS_ADDRESS", server_.bus_address()},
                {"LANG", "C.UTF-8"}};
    }
    SoundServer server_;
};

// Each key waits for its effect: keys typed ahead are dropped.
inline void press_in(TmuxDriver& tmux, const std::string& menu_key, int menu,
                     const std::vector<std::string>& keys) {
    if (keys.empty()) {
        return;
    }
    tmux.send_keys(menu_key);
    ASSERT_TRUE(wait_for_bar(tmux, menu)) << tmux.capture();
    for (const std::string& key : keys) {
        const std::string before = tmux.capture();
        tmux.send_keys(key);
        ASSERT_TRUE(TmuxDriver::wait_until([&] { return tmux.capture() != before; }, DEADLINE));
    }
    tmux.send_keys("F10");
    ASSERT_TRUE(wait_for_bar(tmux, MAIN)) << tmux.capture();
}

}  // namespace e2e
