/*
 * Feeds settings of LPTGEN_PORT to choose_device and compares the kind, the argument and the exact
 * error line it returns. One table covers the words of the kinds, the other the address after io:,
 * which io_address_of reads back from the chosen argument. Nothing is opened, so a path or sound
 * device named here need not exist.
 */
#include "devices/device_words.h"

#include <gtest/gtest.h>

#include <string>

#include "devices/ladder_kinds.h"
#include "devices/port_kinds.h"

namespace {

// In a refused row only the error counts: the kind written there is not compared, because a
// refusal must return a null kind.
struct PortCase {
    const char* value;
    const DeviceKind* kind;
    const char* argument;
    const char* error;  // empty: accepted
};

// The first two rows keep unset and empty apart: unset means automatic, while a variable set to
// nothing is an error.
const PortCase port_cases[] = {
    {nullptr, &automatic_kind, "", ""},
    {"", &nothing_kind, "",
     "LPTGEN_PORT=\"\": not a port device (use auto, /dev/parportN, io, io:0xADDR, wav:PATH, "
     "audio, "
     "audio:NAME or none)"},
    {" auto", &nothing_kind, "",
     "LPTGEN_PORT=\" auto\": not a port device (use auto, /dev/parportN, io, io:0xADDR, wav:PATH, "
     "audio, "
     "audio:NAME or none)"},
    {"auto", &automatic_kind, "", ""},
    {"none", &nothing_kind, "", ""},
    {"io", &direct_io_kind, "", ""},
    {"/dev/parport0", &ppdev_kind, "/dev/parport0", ""},
    {"/dev/parport12", &ppdev_kind, "/dev/parport12", ""},
    {"wav:a.wav", &wav_kind, "a.wav", ""},
    {"wav:/tmp/x y.wav", &wav_kind, "/tmp/x y.wav", ""},
    {"wav:", &nothing_kind, "", "LPTGEN_PORT=\"wav:\": names no file (use wav:PATH)"},
    {"audio", &audio_kind, "default", ""},
    {"/dev/usb/lp0", &nothing_kind, "",
     "LPTGEN_PORT=\"/dev/usb/lp0\": a USB printer adapter, which cannot drive a ladder: its "
     "driver sends print data and cannot hold a code on the data lines (lptgen --ports lists the "
     "ports there are)"},
    {"audio:hw:1,0", &audio_kind, "hw:1,0", ""},
    {"audio:plughw:CARD=PCH,DEV=0", &audio_kind, "plughw:CARD=PCH,DEV=0", ""},
    {"audio:", &nothing_kind, "",
     "LPTGEN_PORT=\"audio:\": names no sound device (use audio or audio:NAME)"},
    {"/dev/parport", &nothing_kind, "",
     "LPTGEN_PORT=\"/dev/parport\": not a port device (use auto, /dev/parportN, io, io:0xADDR, "
     "wav:PATH, "
     "audio, "
     "audio:NAME or "
     "none)"},
    {"/dev/parportX", &nothing_kind, "",
     "LPTGEN_PORT=\"/dev/parportX\": not a port device (use auto, /dev/parportN, io, io:0xADDR, "
     "wav:PATH, "
     "audio, "
     "audio:NAME or "
     "none)"},
    {"AUTO", &nothing_kind, "",
     "LPTGEN_PORT=\"AUTO\": not a port device (use auto, /dev/parportN, io, io:0xADDR, wav:PATH, "
     "audio, "
     "audio:NAME or none)"},
    {"lpt1", &nothing_kind, "",
     "LPTGEN_PORT=\"lpt1\": not a port device (use auto, /dev/parportN, io, io:0xADDR, wav:PATH, "
     "audio, "
     "audio:NAME or none)"},
    {"/dev/lp0", &nothing_kind, "",
     "LPTGEN_PORT=\"/dev/lp0\": not a port device (use auto, /dev/parportN, io, io:0xADDR, "
     "wav:PATH, audio, "
     "audio:NAME or none)"},
};

TEST(DeviceWords, EveryValueGivesItsDeviceOrItsLine) {
    for (const PortCase& c : port_cases) {
        // Whether the variable is set travels separately from its text, as both nullptr and ""
        // arrive as an empty string.
        const DeviceChoice choice = choose_device(c.value != nullptr, c.value ? c.value : "");
        const char* shown = c.value != nullptr ? c.value : "(unset)";
        EXPECT_EQ(choice.error, c.error) << shown;
        if (*c.error == '\0') {
            EXPECT_EQ(choice.kind, c.kind) << shown;
            EXPECT_EQ(choice.argument, c.argument) << shown;
        } else {
            EXPECT_EQ(choice.kind, nullptr) << shown;
        }
    }
}

// io:0xADDR: the address only; whether a port is there is the inventory's to say.
TEST(DeviceWords, DirectIoTakesAHexadecimalAddress) {
    // Begins with the quote that closes the value, so that the prefix, the value and this text
    // join into the whole line.
    constexpr const char* NOT_AN_ADDRESS =
        "\": not an I/O address (use io:0xADDR, the port's address in hexadecimal, as lptgen "
        "--ports lists it)";
    // The range is 1 to 0xffff: 0x0 and 0x10000 fall just outside it. The 0x is required, in
    // either case, and a space before or after the number refuses it.
    const struct {
        const char* value;
        uint16_t address;  // 0: refused
    } cases[] = {
        {"io", 0},
        {"io:0x3bc", 0x3bc},
        {"io:0X3BC", 0x3bc},
        {"io:0xd010", 0xd010},
        {"io:0xFFFF", 0xffff},
        {"io:0x", 0},
        {"io:0x0", 0},
        {"io:0x10000", 0},
        {"io:3bc", 0},
        {"io:0x3bg", 0},
        {"io: 0x3bc", 0},
        {"io:0x3bc ", 0},
        {"io:", 0},
    };
    for (const auto& c : cases) {
        const DeviceChoice choice = choose_device(true, c.value);
        // Plain io also reads as address 0 but is accepted, so 0 alone does not mean a refusal and
        // this value has to be singled out.
        const bool plain = std::string(c.value) == "io";
        // Asked for refused values too, whose argument must therefore read as 0 and not as a
        // partly parsed number such as 0x3b from 0x3bg.
        EXPECT_EQ(io_address_of(choice.argument), c.address) << c.value;
        EXPECT_EQ(choice.error, plain || c.address != 0
                                    ? ""
                                    : std::string("LPTGEN_PORT=\"") + c.value + NOT_AN_ADDRESS)
            << c.value;
        if (choice.error.empty()) {
            EXPECT_EQ(choice.kind, &direct_io_kind) << c.value;
        }
    }
}

}  // namespace
