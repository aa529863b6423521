// A new kind of device is its file and its row: the PC opens it, titles it,
// writes to it, marks its runs and reports it without knowing it.
#include <gtest/gtest.h>

#include <vector>

#include "devices/counting_device.h"
#include "devices/device_kinds.h"
#include "devices/device_opening.h"
#include "devices/device_words.h"
#include "output/pc_ops.h"
#include "pc/exit_report.h"
#include "pc/io_space.h"
#include "pc/pc_platform.h"
#include "ports/port_device.h"
#include "settings/environment.h"
#include "settings/settings.h"

namespace {

class NewDeviceKind : public ::testing::Test {
  protected:
    void SetUp() override {
        rows_.assign(device_kinds().begin(), device_kinds().end());
        rows_.push_back(&counting_kind);  // the one row
        use_device_kinds(rows_);
        saved_ = environment_settings;
        environment_settings.port_set = true;
        environment_settings.port_value = "count:tally";
        environment_settings.realtime = false;
    }
    void TearDown() override {
        close_pc_platform();
        install_port_device(nullptr);
        set_timer_mask_hook(nullptr);
        use_device_kinds({});
        environment_settings = saved_;
    }
    std::vector<const DeviceKind*> rows_;
    EnvironmentSettings saved_;
};

TEST_F(NewDeviceKind, ThePcUsesItThroughItsRowAlone) {
    std::string error;
    ASSERT_TRUE(check_port_setting(error)) << error;
    ASSERT_TRUE(open_pc_platform(0x378, error)) << error;
    EXPECT_STREQ(pc_platform_title(), "lptgen: 0x378 counted as tally");

    const uint8_t mask = read_port_byte(PIC_MASK_PORT);
    write_port_byte(PIC_MASK_PORT, static_cast<uint8_t>(mask | TIMER_IRQ_BIT));
    write_port_byte(0x378, 28);
    write_port_byte(0x378, 3);
    write_port_byte(PIC_MASK_PORT, mask);
    EXPECT_EQ(counting_log.codes, (std::vector<uint8_t>{28, 3}));
    ASSERT_EQ(counting_log.marks.size(), 1u);
    EXPECT_EQ(counting_log.marks[0].rfind("start ", 0), 0u) << counting_log.marks[0];

    close_pc_platform();  // the signal's stop: at the next signal's start, or here
    ASSERT_EQ(counting_log.marks.size(), 2u);
    EXPECT_EQ(counting_log.marks[1], "stop");
    EXPECT_TRUE(counting_log.closed);
    testing::internal::CaptureStderr();
    EXPECT_EQ(report_pc_platform(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "lptgen: the counter took 2 writes\n");
}

// Its word joins the lists that say what LPTGEN_PORT takes, and its argument
// is checked as the others' are.
TEST_F(NewDeviceKind, ItsWordIsInTheUsageAndTheErrors) {
    EXPECT_TRUE(device_words_text().ends_with(" or count:NAME")) << device_words_text();
    EXPECT_EQ(choose_device(true, "count:").error,
              "LPTGEN_PORT=\"count:\": names no counter (use count:NAME)");
    EXPECT_EQ(
        choose_device(true, "count").error.rfind("LPTGEN_PORT=\"count\": not a port device", 0),
        0u);
}

}  // namespace
