// What the virtual-PC test expects of a case: the phases its marks cut the
// port's trace into, and what the program must say and leave behind.
#pragma once

// What the port must show between two marks.
enum class Phase {
    sine_1k,     // the 32-sample sine from sample 0, at 1000 Hz within 0.1%
    sine_any,    // the 32-sample sine from sample 0, at any rate
    bursts_1k,   // bursts of the 1.00 kHz 32-sample sine, each from sample 0 on its grid
    slow_20k,    // the 16-sample sine from sample 0, below 20 kHz, as the exit line says
    slow_write,  // the 32-sample sine from sample 0, each write slow, as the exit line says
    stopped,     // output stopped: nothing written
    exiting,     // the program quitting: nothing written
    silent,      // nothing written at all
};

constexpr int MAX_PHASES = 4;
constexpr int MAX_SAYS = 4;

// A data register read after the case: the last code written, or a value the
// guest put there before the case, which the program must have left alone.
inline constexpr int LAST_CODE = -1;
struct PortPeek {
    int port;  // 0: none
    int value;
};

// The instrument's repeated bursts of a case: each of burst_ms (whole periods),
// one every repeat_ms, count of them in the run.
struct BurstPlan {
    int burst_ms;
    int repeat_ms;
    int count;
};

struct CaseExpectation {
    const char* group;
    const char* name;
    const char* what;  // the case in words
    int phase_count;
    Phase phases[MAX_PHASES];
    int status;
    const char* says[MAX_SAYS];        // texts the program's standard error must hold
    bool quiet;                        // nothing on standard error but says and a count of stops
    bool keeps_last_code;              // read after exit, the data register holds the last code
    const char* lines[MAX_SAYS] = {};  // whole lines standard error must hold, exactly
    const char* never = nullptr;       // a text no line may hold
    const char* title = nullptr;       // the window title the program set
    PortPeek peeks[2] = {};            // data registers read after the case
    int level_db = 0;                  // the instrument's level: dB under the table's full swing
    BurstPlan bursts = {};             // for Phase::bursts_1k
};
