// A clean environment for the PC platform: no LPTGEN_ settings, no parallel
// ports (an empty fake /proc tree), the platform closed again after each test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/program_state.h"
#include "common/process_environment.h"
#include "devices/port_kinds.h"
#include "pc/exit_report.h"
#include "pc/io_space.h"
#include "pc/pc_platform.h"
#include "ports/port_device.h"

class PlatformEnv : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_program_state();
        dir_ = std::filesystem::temp_directory_path() /
               ("lptgen_platform_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "proc/sys/dev/parport");
        set_port_inventory_root(dir_.c_str());
    }
    void TearDown() override {
        close_pc_platform();
        reset_program_state();
        std::filesystem::remove_all(dir_);
    }
    bool open_with(const char* port_setting) {
        if (port_setting != nullptr) {
            setenv("LPTGEN_PORT", port_setting, 1);
        }
        read_process_environment();  // the test's settings, as a start would read them
        error_.clear();
        return check_pc_settings(error_) && open_pc_platform(0x378, error_);
    }
    std::filesystem::path dir_;
    std::string error_;
};
