/*
 * Turns terminal bytes into PC key codes with a state machine kept in KeyDecoder. decode_key_byte
 * first settles a wait that has run out, then routes the byte by what is pending: a UTF-8
 * character, a lone ESC, a longer sequence, or nothing. A finished sequence is looked up among the
 * added ones, then in the built-in tables. The decoder needs reset_key_decoder before use, and
 * decode_key_timeout once key_decoder_wait_ms has passed, or a lone ESC stays pending until the
 * next byte.
 */
#include "console/key_decoder.h"

#include <cstring>

#include "console/cp437.h"
#include "console/terminal_key_tables.h"

namespace {

using namespace terminal_keys;

constexpr uint8_t ESC = 0x1B;
constexpr PcKey ESC_KEY = {27, 1};
constexpr PcKey ALT_X_KEY = {0, 45};

// Keys beyond the array's room are dropped. Nothing here sets count back to zero, so the caller
// passes in a cleared DecodedKeys.
void emit(DecodedKeys& out, PcKey key) {
    if (out.count < static_cast<int>(sizeof out.keys / sizeof out.keys[0])) {
        out.keys[out.count++] = key;
    }
}

// Returns to the state between keys; the added sequences, the settings and last_byte_ms stay.
void clear_pending(KeyDecoder& decoder) {
    decoder.pending_length = 0;
    decoder.utf8_expected = 0;
    decoder.utf8_discard = false;
    decoder.overflowed = false;
}

void append_pending(KeyDecoder& decoder, uint8_t byte) {
    if (decoder.pending_length == KEY_DECODER_PENDING) {
        // The byte is lost but the flag lets the sequence run on to its final byte, so its tail is
        // not taken for typed keys.
        decoder.overflowed = true;
        return;
    }
    decoder.pending[decoder.pending_length++] = byte;
}

uint8_t alt_scan_code(uint8_t character) {
    if (character >= 'A' && character <= 'Z') {
        character = static_cast<uint8_t>(character - 'A' + 'a');  // Alt-Shift-X is Alt-X
    }
    for (const AltRow& row : alt_rows) {
        const char* found = std::strchr(row.keys, character);
        // strchr finds the closing NUL when asked for 0, so character 0 has to be ruled out. Scan
        // codes count up along a row from its first.
        if (character != 0 && found != nullptr) {
            return static_cast<uint8_t>(row.first_scan_code + (found - row.keys));
        }
    }
    return 0;
}

void emit_alt(DecodedKeys& out, uint8_t character) {
    const uint8_t scan_code = alt_scan_code(character);
    if (scan_code != 0) {
        emit(out, PcKey{0, scan_code});
    }
}

// An ASCII byte outside any sequence.
void emit_plain(DecodedKeys& out, uint8_t byte) {
    if (byte == 0x7F) {
        emit(out, PcKey{8, 14});  // the Backspace key of most terminals
    } else if (byte == 0) {
        emit(out, PcKey{0, 3});  // Ctrl-@: the PC has no character for it
    } else {
        emit(out, PcKey{byte, 0});
    }
}

void emit_terminal_key(DecodedKeys& out, int key, int modifier) {
    if (key == NO_KEY || modifier < 0) {
        return;
    }
    const uint8_t scan_code = scan_codes[key][modifier];
    if (scan_code != 0) {
        emit(out, PcKey{0, scan_code});
    }
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl); combinations the PC lacks are -1.
int modifier_for_parameter(int parameter) {
    switch (parameter) {
        case 1:
            return PLAIN;
        case 2:
            return SHIFT;
        case 3:
            return ALT;
        case 5:
            return CTRL;
        default:
            return -1;
    }
}

struct Parameters {
    int values[4];
    int count;
    bool valid;  // digits and semicolons only
};

// The parameters between the introducer and the final byte.
Parameters parse_parameters(const uint8_t* bytes, int length) {
    // Starts with one parameter of 0, so an empty list has a count of 1; "1;5" gives 1 and 5 with
    // a count of 2. A fifth parameter makes the list invalid.
    Parameters parameters = {{0, 0, 0, 0}, 1, true};
    for (int i = 0; i < length; ++i) {
        if (bytes[i] == ';' && parameters.count < 4) {
            parameters.values[parameters.count++] = 0;
        } else if (bytes[i] >= '0' && bytes[i] <= '9') {
            int& value = parameters.values[parameters.count - 1];
            // Digits are ignored once the value reaches 1000, so it stops at 9999 at most and
            // cannot overflow.
            value = value < 1000 ? value * 10 + (bytes[i] - '0') : value;
        } else {
            parameters.valid = false;
        }
    }
    return parameters;
}

int tilde_key(int number) {
    for (const NumberedKey& entry : tilde_keys) {
        if (entry.number == number) {
            return entry.key;
        }
    }
    return NO_KEY;
}

// ESC [ n ~ with xterm's modifier, or rxvt's ^ (Ctrl) and $ (Shift) endings.
void emit_tilde_sequence(DecodedKeys& out, const Parameters& parameters, uint8_t final_byte) {
    // ESC [ 3 ; 5 ~ is key number 3 with Ctrl; without a second parameter, 1 stands for no
    // modifier.
    int modifier = modifier_for_parameter(parameters.count > 1 ? parameters.values[1] : 1);
    if (final_byte == '^') {
        // This ending is itself the modifier, so a second parameter beside it gives no key.
        modifier = parameters.count == 1 ? CTRL : -1;
    } else if (final_byte == '$') {
        modifier = parameters.count == 1 ? SHIFT : -1;
    }
    emit_terminal_key(out, tilde_key(parameters.values[0]), modifier);
}

// Returns true once the letter is in the table, even if its modifier yields no key, so that the
// caller does not go on to try the keypad.
bool emit_letter_sequence(DecodedKeys& out, const LetterKey* table, int table_size,
                          uint8_t final_byte, int modifier) {
    for (int i = 0; i < table_size; ++i) {
        if (table[i].final_byte == final_byte) {
            // An entry with a modifier of its own counts only when the sequence adds none; the two
            // are not combined.
            const bool implied = table[i].modifier != PLAIN;
            emit_terminal_key(out, table[i].key,
                              implied ? (modifier == PLAIN ? table[i].modifier : -1) : modifier);
            return true;
        }
    }
    return false;
}

void emit_keypad(DecodedKeys& out, uint8_t final_byte) {
    for (const KeypadKey& entry : keypad_keys) {
        if (entry.final_byte == final_byte) {
            emit(out, PcKey{static_cast<uint8_t>(entry.character), 0});
            return;
        }
    }
}

// The modifier of a letter sequence: ESC [ 1 ; m X, or ESC O m X (older xterm).
int letter_modifier(const Parameters& parameters, bool ss3) {
    if (parameters.count > 1) {
        return modifier_for_parameter(parameters.values[1]);
    }
    // After ESC O a single parameter is the modifier, so ESC O 5 P has Ctrl; after ESC [ a single
    // one is not, and the key stays plain.
    if (ss3 && parameters.values[0] != 0) {
        return modifier_for_parameter(parameters.values[0]);
    }
    return PLAIN;
}

bool emit_from_description(const KeyDecoder& decoder, DecodedKeys& out) {
    for (int i = 0; i < decoder.sequence_count; ++i) {
        const KeySequence& sequence = decoder.sequences[i];
        const auto length = static_cast<int>(std::strlen(sequence.bytes));
        // The lengths must agree too, so an added sequence that is only the start of the pending
        // one does not match.
        if (length == decoder.pending_length &&
            std::memcmp(sequence.bytes, decoder.pending, static_cast<size_t>(length)) == 0) {
            emit(out, sequence.key);
            return true;
        }
    }
    return false;
}

// A whole ESC [ ... or ESC O ... sequence is in pending; unknown ones give nothing.
void finish_sequence(KeyDecoder& decoder, DecodedKeys& out) {
    // An overflowed buffer lacks its final byte, so it must be turned away before the last byte is
    // read as one.
    if (decoder.overflowed || emit_from_description(decoder, out)) {
        return;
    }
    const bool ss3 = decoder.pending[1] == 'O';
    const uint8_t final_byte = decoder.pending[decoder.pending_length - 1];
    // Leaves out the two introducer bytes and the final one: ESC [ 1 ; 5 C is 6 bytes, so the 3
    // bytes "1;5" are parsed. continue_sequence calls this with at least 3 bytes pending.
    const Parameters parameters = parse_parameters(decoder.pending + 2, decoder.pending_length - 3);
    if (!parameters.valid) {
        return;
    }
    const int modifier = letter_modifier(parameters, ss3);
    if (ss3) {
        if (!emit_letter_sequence(out, ss3_letter_keys, sizeof ss3_letter_keys / sizeof(LetterKey),
                                  final_byte, modifier) &&
            modifier == PLAIN) {
            emit_keypad(out, final_byte);
        }
    } else if (final_byte == '~' || final_byte == '^' || final_byte == '$') {
        emit_tilde_sequence(out, parameters, final_byte);
    } else {
        emit_letter_sequence(out, csi_letter_keys, sizeof csi_letter_keys / sizeof(LetterKey),
                             final_byte, modifier);
    }
}

int utf8_length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    return lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

// A byte that cannot lead a character leaves nothing expected and nothing pending, which drops it.
void start_utf8(KeyDecoder& decoder, uint8_t lead, bool discard) {
    decoder.utf8_expected = utf8_length(lead);
    decoder.utf8_discard = discard;
    decoder.pending_length = 0;
    if (decoder.utf8_expected > 0) {
        append_pending(decoder, lead);
    }
}

uint32_t utf8_code_point(const uint8_t* bytes, int length) {
    // The mask keeps the lead's own bits, 0x1F for a length of 2: C3 A9 gives 3 << 6 | 0x29, which
    // is 0xE9.
    uint32_t code_point = bytes[0] & (0x7Fu >> length);
    for (int i = 1; i < length; ++i) {
        code_point = (code_point << 6) | (bytes[i] & 0x3Fu);
    }
    return code_point;
}

void emit_code_point(DecodedKeys& out, uint32_t code_point) {
    if (code_point == 0xF8) {
        emit(out, ALT_X_KEY);  // xterm's 8-bit meta for Alt-X, as UTF-8
        return;
    }
    const int code = cp437_for_unicode(code_point);
    // Drops -1 and also codes below 0x80, as ASCII keys come through emit_plain.
    if (code >= 0x80) {
        emit(out, PcKey{static_cast<uint8_t>(code), 0});
    }
}

void start_key(KeyDecoder& decoder, uint8_t byte, DecodedKeys& out) {
    if (byte == ESC) {
        append_pending(decoder, byte);
    } else if (byte < 0x80) {
        emit_plain(out, byte);
    } else if (decoder.utf8) {
        start_utf8(decoder, byte, false);
    } else {
        emit_alt(out, static_cast<uint8_t>(byte & 0x7F));  // 8-bit meta
    }
}

void continue_utf8(KeyDecoder& decoder, uint8_t byte, DecodedKeys& out) {
    if ((byte & 0xC0) != 0x80) {
        // Clearing comes first because start_key may itself put the byte into pending.
        clear_pending(decoder);  // a broken character is dropped; the byte starts afresh
        start_key(decoder, byte, out);
        return;
    }
    append_pending(decoder, byte);
    if (decoder.pending_length < decoder.utf8_expected) {
        return;
    }
    if (!decoder.utf8_discard) {
        emit_code_point(out, utf8_code_point(decoder.pending, decoder.pending_length));
    }
    clear_pending(decoder);
}

// The byte after a lone ESC: a sequence starts, or it is an Alt key.
void continue_after_esc(KeyDecoder& decoder, uint8_t byte, DecodedKeys& out) {
    if (byte == '[' || byte == 'O') {
        append_pending(decoder, byte);
        return;
    }
    if (byte == ESC) {
        // Pending is left alone: the ESC already in it now stands for the second press.
        emit(out, ESC_KEY);  // Esc pressed twice: the second starts anew
        return;
    }
    // The ESC is used up whatever follows; a control character, a space or DEL after it gives no
    // key.
    clear_pending(decoder);
    if (byte > 0x20 && byte < 0x7F) {
        emit_alt(out, byte);
    } else if (decoder.utf8 && byte >= 0x80) {
        start_utf8(decoder, byte, true);  // Alt with a non-ASCII character: none on the PC
    }
}

// Runs with at least ESC [ or ESC O pending. '$' lies within the range of intermediates but is
// taken as a final byte, for rxvt's Shift endings.
void continue_sequence(KeyDecoder& decoder, uint8_t byte, DecodedKeys& out) {
    const bool linux_function_key = decoder.pending_length == 3 && decoder.pending[2] == '[';
    const bool csi_start = decoder.pending_length == 2 && decoder.pending[1] == '[';
    if (byte == '[' && csi_start) {
        append_pending(decoder, byte);  // the Linux console's ESC [ [ A to ESC [ [ E
    } else if (linux_function_key) {
        // With ESC [ [ pending this byte is the last, and A to E are F1 to F5.
        clear_pending(decoder);
        if (byte >= 'A' && byte <= 'E') {
            emit_terminal_key(out, KEY_F1_BASE + (byte - 'A'), PLAIN);
        }
    } else if (byte >= 0x20 && byte <= 0x3F && byte != '$') {
        append_pending(decoder, byte);  // parameters and intermediates
    } else if ((byte >= 0x40 && byte <= 0x7E) || byte == '$') {
        append_pending(decoder, byte);
        // Reads pending, so the clearing has to come after it.
        finish_sequence(decoder, out);
        clear_pending(decoder);
    } else {
        clear_pending(decoder);  // a broken sequence is dropped whole
        // An ESC that breaks off a sequence starts the next one; other bytes that break it are
        // dropped with it.
        if (byte == ESC) {
            append_pending(decoder, byte);
        }
    }
}

}  // namespace

void reset_key_decoder(KeyDecoder& decoder, bool utf8) {
    // Also forgets the added sequences and the suspend character, so both are set after this call.
    decoder = KeyDecoder{};
    decoder.utf8 = utf8;
}

void add_key_sequence(KeyDecoder& decoder, const char* bytes, PcKey key) {
    const size_t length = std::strlen(bytes);
    // At most 15 bytes fit, as the NUL is copied too. What does not fit or does not start with ESC
    // is ignored without a sign to the caller.
    if (decoder.sequence_count == KEY_DECODER_MAX_SEQUENCES || length < 2 || bytes[0] != ESC ||
        length >= sizeof decoder.sequences[0].bytes) {
        return;
    }
    // Entries are searched in the order added, so the first of two equal sequences wins.
    KeySequence& sequence = decoder.sequences[decoder.sequence_count++];
    std::memcpy(sequence.bytes, bytes, length + 1);
    sequence.key = key;
}

void decode_key_byte(KeyDecoder& decoder, uint8_t byte, int64_t now_ms, DecodedKeys& out) {
    // Must come before last_byte_ms is renewed, or the old wait would never be seen to end: ESC at
    // 0 ms and '[' at 60 ms give Esc and then a plain '['.
    decode_key_timeout(decoder, now_ms, out);
    decoder.last_byte_ms = now_ms;
    if (decoder.suspend_byte != 0 && byte == decoder.suspend_byte) {
        clear_pending(decoder);  // as the terminal would, wherever it comes
        out.suspend = true;
    } else if (decoder.utf8_expected > 0) {
        // Tested before pending_length, since a lone UTF-8 lead also leaves one byte pending and
        // would pass for an ESC.
        continue_utf8(decoder, byte, out);
    } else if (decoder.pending_length == 1) {
        continue_after_esc(decoder, byte, out);
    } else if (decoder.pending_length > 1) {
        continue_sequence(decoder, byte, out);
    } else {
        start_key(decoder, byte, out);
    }
}

void decode_key_timeout(KeyDecoder& decoder, int64_t now_ms, DecodedKeys& out) {
    if (decoder.pending_length == 0 || now_ms - decoder.last_byte_ms < ESC_WAIT_MS) {
        return;
    }
    if (decoder.utf8_expected == 0 && decoder.pending_length == 1) {
        emit(out, ESC_KEY);
    } else if (decoder.utf8_expected == 0 && decoder.pending_length == 2 &&
               decoder.pending[1] == 'O') {
        // ESC [ alone, like a longer unfinished sequence, gives nothing.
        emit_alt(out, 'O');  // ESC O alone is Alt-O
    }
    clear_pending(decoder);
}

int key_decoder_wait_ms(const KeyDecoder& decoder, int64_t now_ms) {
    if (decoder.pending_length == 0) {
        return -1;
    }
    // A byte at 100 ms asked about at 130 ms leaves 50 - 30 = 20 ms. An overdue wait gives 0, as
    // -1 means that nothing waits.
    const int64_t left = ESC_WAIT_MS - (now_ms - decoder.last_byte_ms);
    return left > 0 ? static_cast<int>(left) : 0;
}
