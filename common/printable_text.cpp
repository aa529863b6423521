/*
 * Replaces whatever could steer a terminal with '?', stepping through UTF-8 text a character at a
 * time and 8-bit text a byte at a time. The UTF-8 walk takes a checked length from
 * utf8_character_length before it tests for controls, so that test can read a second byte without
 * a bounds check of its own. Callers that name no encoding get the shared outside_text_encoding.
 */
#include "common/printable_text.h"

TextEncoding outside_text_encoding = TextEncoding::utf8;

namespace {

struct Utf8Lead {
    unsigned char first;  // lead bytes first to last...
    unsigned char last;
    size_t length;
    unsigned char second_min;  // ...allow this range for the byte after them, which
    unsigned char second_max;  // rules out overlong forms, surrogates and > U+10FFFF
};

constexpr Utf8Lead utf8_leads[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

unsigned char byte_at(std::string_view text, size_t at) {
    return static_cast<unsigned char>(text[at]);
}

bool is_continuation(unsigned char byte) {
    return byte >= 0x80 && byte <= 0xBF;
}

const Utf8Lead* find_lead(unsigned char byte) {
    for (const Utf8Lead& lead : utf8_leads) {
        if (byte >= lead.first && byte <= lead.last) {
            return &lead;
        }
    }
    return nullptr;
}

bool is_control(std::string_view text, size_t at, size_t length) {
    const unsigned char byte = byte_at(text, at);
    if (length == 1) {
        return byte < 0x20 || byte == 0x7F;
    }
    // U+0080 to U+009F are C2 80 to C2 9F; C2 A0, the no-break space, is kept.
    return length == 2 && byte == 0xC2 && byte_at(text, at + 1) < 0xA0;  // C1
}

std::string printable_utf8(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const size_t length = utf8_character_length(text, at);
        if (length == 0 || is_control(text, at, length)) {
            shown += '?';
            // A bad byte moves on by one only, so a good character right after it survives: E2 41
            // shows as ?A.
            at += length == 0 ? 1 : length;
        } else {
            shown.append(text, at, length);
            at += length;
        }
    }
    return shown;
}

std::string printable_bytes(std::string_view text) {
    std::string shown(text);
    for (char& character : shown) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) {
            character = '?';
        }
    }
    return shown;
}

}  // namespace

// The caller keeps at below text.size(); the first byte is read unchecked.
size_t utf8_character_length(std::string_view text, size_t at) {
    const unsigned char byte = byte_at(text, at);
    if (byte < 0x80) {
        return 1;
    }
    const Utf8Lead* lead = find_lead(byte);
    // Tested before the later bytes are read: a character cut off by the end of the text gives 0.
    if (lead == nullptr || at + lead->length > text.size()) {
        return 0;
    }
    const unsigned char second = byte_at(text, at + 1);
    if (second < lead->second_min || second > lead->second_max) {
        return 0;
    }
    // Starts at the third byte, as the second has passed its narrower range.
    for (size_t k = 2; k < lead->length; ++k) {
        if (!is_continuation(byte_at(text, at + k))) {
            return 0;
        }
    }
    return lead->length;
}

std::string printable_text(std::string_view text, TextEncoding encoding) {
    return encoding == TextEncoding::utf8 ? printable_utf8(text) : printable_bytes(text);
}

std::string printable_text(std::string_view text) {
    return printable_text(text, outside_text_encoding);
}
