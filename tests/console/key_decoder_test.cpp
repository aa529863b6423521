#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// A decoded key as "c" for a character or "0,s" for an extended key.
std::string describe(PcKey key) {
    return key.character != 0 ? std::to_string(key.character)
                              : "0," + std::to_string(key.scan_code);
}

// Feeds bytes one millisecond apart, then lets the Esc wait run out; the
// suspend character shows as "suspend" after the keys of its byte.
std::vector<std::string> decode(const std::string& bytes, bool utf8 = true, int64_t gap_ms = 1,
                                uint8_t suspend_byte = 0) {
    KeyDecoder decoder;
    reset_key_decoder(decoder, utf8);
    decoder.suspend_byte = suspend_byte;
    std::vector<std::string> keys;
    int64_t now = 1000;
    auto collect = [&keys](const DecodedKeys& out) {
        for (int i = 0; i < out.count; ++i) {
            keys.push_back(describe(out.keys[i]));
        }
        if (out.suspend) {
            keys.push_back("suspend");
        }
    };
    for (char byte : bytes) {
        DecodedKeys out{};
        decode_key_byte(decoder, static_cast<uint8_t>(byte), now, out);
        collect(out);
        now += gap_ms;
    }
    DecodedKeys out{};
    decode_key_timeout(decoder, now + ESC_WAIT_MS, out);
    collect(out);
    return keys;
}

using Keys = std::vector<std::string>;

struct SequenceCase {
    const char* name;
    const char* bytes;
    Keys keys;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const SequenceCase& sequence, std::ostream* out) {
    *out << sequence.name;
}

// "UTF-8 with a CP437 code" as UTF8WithACP437Code: the case's name for ctest.
std::string test_name_of(const char* description) {
    std::string name;
    bool word_start = true;
    for (const char* c = description; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)) == 0) {
            word_start = true;
            continue;
        }
        name += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
        word_start = false;
    }
    return name;
}

// What each terminal family sends, to the PC's codes.
const SequenceCase sequence_cases[] = {
    {"xterm F1-F4 (SS3)", "\033OP\033OQ\033OR\033OS", {"0,59", "0,60", "0,61", "0,62"}},
    {"xterm F5-F10",
     "\033[15~\033[17~\033[18~\033[19~\033[20~\033[21~",
     {"0,63", "0,64", "0,65", "0,66", "0,67", "0,68"}},
    {"rxvt F1-F4", "\033[11~\033[12~\033[13~\033[14~", {"0,59", "0,60", "0,61", "0,62"}},
    {"Linux console F1-F5",
     "\033[[A\033[[B\033[[C\033[[D\033[[E",
     {"0,59", "0,60", "0,61", "0,62", "0,63"}},
    {"xterm Shift, Ctrl, Alt F1", "\033[1;2P\033[1;5P\033[1;3P", {"0,84", "0,94", "0,104"}},
    {"xterm Ctrl-F10, rxvt Ctrl-F1", "\033[21;5~\033[11^", {"0,103", "0,94"}},
    {"cursor keys, both modes", "\033[A\033OB\033[D\033OC", {"0,72", "0,80", "0,75", "0,77"}},
    {"editing keys",
     "\033[2~\033[3~\033[H\033[F\033[1~\033[4~\033[5~\033[6~",
     {"0,82", "0,83", "0,71", "0,79", "0,71", "0,79", "0,73", "0,81"}},
    {"Ctrl cursor keys", "\033[1;5D\033[1;5C\033[5;5~\033Od", {"0,115", "0,116", "0,132", "0,115"}},
    {"Shift-Tab", "\033[Z", {"0,15"}},
    {"Alt-X as ESC x and ESC X", "\033x\033X", {"0,45", "0,45"}},
    {"Alt-X as 8-bit meta in UTF-8", "\xc3\xb8", {"0,45"}},
    {"Alt letters, digits, minus",
     "\033q\033m\0331\0330\033-",
     {"0,16", "0,50", "0,120", "0,129", "0,130"}},
    {"Enter, Backspace, Tab", "\r\x7f\b\t", {"13", "8", "8", "9"}},
    {"ordinary characters", "aZ ~", {"97", "90", "32", "126"}},
    {"UTF-8 with a CP437 code", "\xc3\xa9\xe2\x94\x80\xc2\xa3", {"130", "196", "156"}},
    {"UTF-8 without a CP437 code",
     "\xe2\x82\xac"
     "a",
     {"97"}},
    {"keypad in application mode", "\033OM\033Oq\033Ok", {"13", "49", "43"}},
    {"unknown sequences dropped whole", "\033[99~\033[?1;2c\033[1;8A\033OZa", {"97"}},
    {"F11 and F12: none on the PC's handler", "\033[23~\033[24~b", {"98"}},
    {"broken sequence, then a key",
     "\033[1\x01"
     "a",
     {"97"}},
    {"ESC ESC is Esc then what follows", "\033\033OP", {"27", "0,59"}},
    {"Alt with a non-ASCII character", "\033\xc3\xa9z", {"122"}},
};

class KeyDecoderSequences : public testing::TestWithParam<SequenceCase> {};

TEST_P(KeyDecoderSequences, WholeSequences) {
    EXPECT_EQ(decode(GetParam().bytes), GetParam().keys);
}

// Bytes of a sequence split across reads arrive later, but within the wait.
TEST_P(KeyDecoderSequences, SplitAcrossReads) {
    EXPECT_EQ(decode(GetParam().bytes, true, ESC_WAIT_MS - 1), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(Families, KeyDecoderSequences, testing::ValuesIn(sequence_cases),
                         [](const testing::TestParamInfo<SequenceCase>& param_info) {
                             return test_name_of(param_info.param.name);
                         });

TEST(KeyDecoder, CtrlAtIsExtended) {
    KeyDecoder decoder;
    reset_key_decoder(decoder, true);
    DecodedKeys out{};
    decode_key_byte(decoder, 0, 0, out);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(describe(out.keys[0]), "0,3");
}

TEST(KeyDecoder, LoneEscWaitsFiftyMilliseconds) {
    KeyDecoder decoder;
    reset_key_decoder(decoder, true);
    DecodedKeys out{};
    decode_key_byte(decoder, 0x1B, 1000, out);
    EXPECT_EQ(key_decoder_wait_ms(decoder, 1000), ESC_WAIT_MS);
    decode_key_timeout(decoder, 1000 + ESC_WAIT_MS - 1, out);
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(key_decoder_wait_ms(decoder, 1000 + ESC_WAIT_MS - 1), 1);
    decode_key_timeout(decoder, 1000 + ESC_WAIT_MS, out);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(describe(out.keys[0]), "27");
    EXPECT_EQ(key_decoder_wait_ms(decoder, 2000), -1);
}

// After the wait, ESC and x are two keys; within it they are Alt-X.
TEST(KeyDecoder, EscWaitSeparatesKeys) {
    EXPECT_EQ(decode("\033x", true, ESC_WAIT_MS), (Keys{"27", "120"}));
    EXPECT_EQ(decode("\033OP", true, ESC_WAIT_MS), (Keys{"27", "79", "80"}));
    EXPECT_EQ(decode("\033O"), (Keys{"0,24"}));  // ESC O alone is Alt-O
    EXPECT_EQ(decode("\033[1;"), Keys{});        // an unfinished sequence is dropped
}

TEST(KeyDecoder, EightBitMetaWithoutUtf8) {
    EXPECT_EQ(decode("\xf8\xe1\xb1", false), (Keys{"0,45", "0,30", "0,120"}));
    EXPECT_EQ(decode("\xa9", false), Keys{});  // meta with ")": no Alt code
}

TEST(KeyDecoder, TerminalDescriptionComesFirst) {
    KeyDecoder decoder;
    reset_key_decoder(decoder, true);
    add_key_sequence(decoder, "\033[11~", PcKey{0, 68});  // a description that says F10
    DecodedKeys out{};
    for (char byte : std::string("\033[11~")) {
        decode_key_byte(decoder, static_cast<uint8_t>(byte), 0, out);
    }
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(describe(out.keys[0]), "0,68");
}

// The shell's suspend character (Ctrl-Z unless stty says otherwise) wherever it
// comes: a sequence it breaks into is dropped, an Esc that waited is Esc first.
TEST(KeyDecoder, TheSuspendCharacterSuspends) {
    EXPECT_EQ(decode("a\032b", true, 1, 0x1A), (Keys{"97", "suspend", "98"}));
    EXPECT_EQ(decode("\033[1\032~", true, 1, 0x1A), (Keys{"suspend", "126"}));
    EXPECT_EQ(decode("\033\032", true, ESC_WAIT_MS, 0x1A), (Keys{"27", "suspend"}));
    EXPECT_EQ(decode("\031", true, 1, 0x19), (Keys{"suspend"}));  // stty susp ^Y
    EXPECT_EQ(decode("\032"), (Keys{"26"}));  // none (stty susp undef): a character
}

TEST(KeyDecoder, OverLongSequenceIsDroppedWhole) {
    const std::string bytes = "\033[" + std::string(100, '1') + "~a";
    EXPECT_EQ(decode(bytes), Keys{"97"});
}

}  // namespace
