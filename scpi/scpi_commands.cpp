/*
 * Finds and runs the commands in a remote line. Both entry points walk the line with
 * next_scpi_unit and look each header up through find_for_unit, which carries a HeaderPath from
 * unit to unit. scpi_line_changes stops at the first set form that changes the generator, while
 * run_scpi_line calls the handlers, gathers their answers in one ScpiAnswer and queues the errors.
 * The two must resolve headers alike, so they share the lookup and each starts with an empty path.
 * A unit that fails does not stop the units after it.
 */
#include "scpi/scpi_commands.h"

#include <cstring>
#include <iterator>

#include "scpi/error_queue.h"
#include "scpi/instrument_commands.h"
#include "scpi/scpi_parser.h"

namespace {

// A header's nodes, space between: "?" before an optional node, "#" after
// one that may carry the suffix 1 ("SOURce1"); "*IDN" a common command.
struct ScpiCommand {
    const char* pattern;
    ScpiHandler set;    // null: no set form
    ScpiHandler query;  // null: no query form
    bool changes;       // the set form changes the generator: the loop runs it
};

// Searched from the top, and the first match wins. A pattern may have at most eight nodes of at
// most 15 characters, since pattern_nodes drops the rest. A set form whose changes flag is false,
// such as OUTPut LOAD, also runs when a view is given.
constexpr ScpiCommand commands[] = {
    {"*IDN", nullptr, query_identity, false},
    {"*RST", set_reset, nullptr, true},
    {"*CLS", set_clear_status, nullptr, false},
    {"*OPC", set_nothing, query_one, false},
    {"*WAI", set_nothing, nullptr, false},
    {"*TRG", set_trigger, nullptr, true},
    {"*ESR", nullptr, query_zero, false},
    {"*STB", nullptr, query_zero, false},
    {"SYSTem ERRor ?NEXT", nullptr, query_error, false},
    {"SYSTem VERSion", nullptr, query_version, false},
    {"?SOURce# FUNCtion ?SHAPe", set_function, query_function, true},
    {"?SOURce# FUNCtion RAMP SYMMetry", set_symmetry, query_symmetry, true},
    {"?SOURce# FREQuency ?CW", set_frequency_command, query_frequency, true},
    {"?SOURce# FREQuency FIXed", set_frequency_command, query_frequency, true},
    {"?SOURce# VOLTage UNIT", set_voltage_unit, query_voltage_unit, false},
    {"?SOURce# VOLTage ?LEVel ?IMMediate ?AMPLitude", set_voltage, query_voltage, true},
    {"OUTPut# ?STATe", set_output, query_output, true},
    {"OUTPut# LOAD", set_load, query_load, false},
    {"?SOURce# BURSt STATe", set_burst_state, query_burst_state, true},
    {"?SOURce# BURSt MODE", set_burst_mode, query_burst_mode, false},
    {"?SOURce# BURSt NCYCles", set_burst_cycles, query_burst_cycles, true},
    {"?SOURce# BURSt INTernal PERiod", set_burst_period, query_burst_period, true},
    {"TRIGger# SOURce", set_trigger_source, query_trigger_source, true},
    {"TRIGger# ?IMMediate", set_trigger, nullptr, true},
    {"?SOURce# SWEep ?STATe", set_sweep_state, query_sweep_state, true},
    {"?SOURce# FREQuency STARt", set_sweep_start, query_sweep_start, true},
    {"?SOURce# FREQuency STOP", set_sweep_stop, query_sweep_stop, true},
    {"?SOURce# SWEep TIME", set_sweep_time, query_sweep_time, true},
    {"?SOURce# SWEep SPACing", set_sweep_spacing, query_sweep_spacing, true},
};

// The name keeps its capitals, because scpi_mnemonic_is reads the short form from them.
struct Node {
    char name[16];
    bool optional;
    bool takes_suffix;
};

// The pattern's nodes; gives their count.
int pattern_nodes(const char* pattern, Node (&nodes)[8]) {
    // "?SOURce# FREQuency ?CW" gives three nodes: SOURce, optional and with a suffix; FREQuency,
    // plain; CW, optional.
    int count = 0;
    for (const char* c = pattern; *c != '\0' && count < 8;) {
        Node& node = nodes[count++];
        node = Node{};
        node.optional = *c == '?';
        c += node.optional ? 1 : 0;
        size_t length = 0;
        for (; *c != '\0' && *c != ' ' && *c != '#'; ++c) {
            // The last byte stays the zero that Node{} put there, so the name is terminated.
            if (length + 1 < sizeof node.name) {
                node.name[length++] = *c;
            }
        }
        node.takes_suffix = *c == '#';
        c += node.takes_suffix ? 1 : 0;
        c += *c == ' ' ? 1 : 0;
    }
    return count;
}

bool node_matches(const Node& node, const ScpiMnemonic& typed) {
    // A suffix of -1 means none was typed. SOUR and SOUR1 both meet "SOURce#", SOUR2 does not, and
    // FREQ1 fails because "FREQuency" has no "#".
    return scpi_mnemonic_is(typed.name, node.name) &&
           (typed.suffix == -1 || (typed.suffix == 1 && node.takes_suffix));
}

// Matches by trying both ways: the typed mnemonic is spent on the first node, and if the rest then
// fails, an optional node is passed over instead. For FREQ against "?SOURce# FREQuency ?CW",
// SOURce is passed over, FREQ is taken, CW is passed over, and both lists end together.
bool nodes_match(const Node* nodes, int node_count, const ScpiMnemonic* typed, int typed_count) {
    if (node_count == 0) {
        return typed_count == 0;
    }
    if (typed_count > 0 && node_matches(nodes[0], typed[0]) &&
        nodes_match(nodes + 1, node_count - 1, typed + 1, typed_count - 1)) {
        return true;
    }
    // With nothing left typed, this succeeds only if each node still left is optional.
    return nodes[0].optional && nodes_match(nodes + 1, node_count - 1, typed, typed_count);
}

const ScpiCommand* find_command(bool common, const ScpiMnemonic* typed, int typed_count) {
    for (const ScpiCommand& command : commands) {
        if ((command.pattern[0] == '*') != common) {
            continue;
        }
        Node nodes[8];
        // The star is left out of the nodes because the parser leaves it out of the mnemonic too.
        const int count = pattern_nodes(command.pattern + (common ? 1 : 0), nodes);
        if (nodes_match(nodes, count, typed, typed_count)) {
            return &command;
        }
    }
    return nullptr;
}

// The header's path: a unit that does not begin with ":" goes on from the
// last one's node (all of its mnemonics but the last), as the standard's
// compound headers do; a header found nowhere on that path is looked for from
// the root too.
struct HeaderPath {
    // Only the first count entries are set. Their names point into the line, so a path must not
    // outlive it.
    ScpiMnemonic mnemonics[SCPI_MAX_MNEMONICS];
    int count = 0;
};

// The unit must have at least one mnemonic, or the counts less one below would go negative; both
// callers skip empty units first. After "FREQ:STAR 100" the path is FREQ, so a following "STOP
// 200" is tried as FREQ:STOP. A common command returns before the path is touched and leaves it
// for the next unit.
const ScpiCommand* find_for_unit(const ScpiUnit& unit, HeaderPath& path) {
    if (unit.common) {
        return find_command(true, unit.mnemonics, unit.mnemonic_count);
    }
    const ScpiCommand* command = nullptr;
    if (!unit.rooted && path.count > 0 && path.count + unit.mnemonic_count <= SCPI_MAX_MNEMONICS) {
        // Joined in a copy, so that a failed try leaves the path as it was.
        ScpiMnemonic typed[SCPI_MAX_MNEMONICS];
        std::memcpy(typed, path.mnemonics, sizeof(ScpiMnemonic) * static_cast<size_t>(path.count));
        std::memcpy(typed + path.count, unit.mnemonics,
                    sizeof(ScpiMnemonic) * static_cast<size_t>(unit.mnemonic_count));
        command = find_command(false, typed, path.count + unit.mnemonic_count);
        if (command != nullptr) {
            // The path grows by the unit's own nodes: after "SOUR:FREQ 100", the unit "BURS:NCYC
            // 3" is found as SOUR:BURS:NCYC and the path becomes SOUR:BURS.
            std::memmove(path.mnemonics + path.count, unit.mnemonics,
                         sizeof(ScpiMnemonic) * static_cast<size_t>(unit.mnemonic_count - 1));
            path.count += unit.mnemonic_count - 1;
            return command;
        }
    }
    command = find_command(false, unit.mnemonics, unit.mnemonic_count);
    // From the root the path is replaced, not extended, and this happens even when no command was
    // found.
    path.count = unit.mnemonic_count - 1;
    std::memcpy(path.mnemonics, unit.mnemonics,
                sizeof(ScpiMnemonic) * static_cast<size_t>(path.count));
    return command;
}

ScpiHandler handler_for(const ScpiCommand* command, const ScpiUnit& unit) {
    return command == nullptr ? nullptr : unit.query ? command->query : command->set;
}

}  // namespace

bool scpi_line_changes(const char* line, size_t length) {
    HeaderPath path;
    // No step in the loop head: next_scpi_unit moves at forward on each call, for a bad or empty
    // unit too.
    for (size_t at = 0; at < length;) {
        ScpiUnit unit;
        if (next_scpi_unit(line, length, at, unit) != 0 || unit.mnemonic_count == 0) {
            continue;
        }
        const ScpiCommand* command = find_for_unit(unit, path);
        // The query form of a changing command does not count, so FREQ? can be answered where it
        // came.
        if (command != nullptr && command->changes && !unit.query && command->set != nullptr) {
            return true;
        }
    }
    return false;
}

size_t run_scpi_line(const char* line, size_t length, const InstrumentView* view, char* answer,
                     size_t capacity) {
    HeaderPath path;
    ScpiAnswer out{answer, capacity, 0, false};
    for (size_t at = 0; at < length;) {
        ScpiUnit unit;
        const int16_t syntax = next_scpi_unit(line, length, at, unit);
        if (syntax != 0) {
            push_scpi_error(syntax);
            continue;
        }
        if (unit.mnemonic_count == 0) {
            continue;
        }
        const ScpiCommand* command = find_for_unit(unit, path);
        const ScpiHandler handler = handler_for(command, unit);
        if (handler == nullptr) {
            push_scpi_error(SCPI_UNDEFINED_HEADER);
            continue;
        }
        const bool applies = view == nullptr;
        if (!applies && command->changes && !unit.query) {
            push_scpi_error(SCPI_COMMAND_ERROR);  // the loop's to run, never answered here
            continue;
        }
        // On the loop the view is taken again for each unit, as an earlier command of the line may
        // have changed the settings. With a view given, the whole line is answered from that one.
        const InstrumentView seen = applies ? live_instrument_view() : *view;
        const int16_t error = handler(ScpiCall{unit, seen, out});
        if (error != 0) {
            push_scpi_error(error);
        }
    }
    // Reported once for the line, however many answers found no room.
    if (out.overflowed) {
        push_scpi_error(SCPI_COMMAND_ERROR);
    }
    return out.length;
}
