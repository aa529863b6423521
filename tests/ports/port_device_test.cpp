/*
 * Checks that a port address prints as 0x and hex digits.
 */
#include "ports/port_device.h"

#include <gtest/gtest.h>

namespace {

TEST(PortDevice, AddressesNamedInHex) {
    EXPECT_EQ(port_address_text(0x378), "0x378");
    EXPECT_EQ(port_address_text(0x278), "0x278");
}

}  // namespace
