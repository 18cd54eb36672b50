// What the script reader (script.cpp) shares with the words it reads (script_words.cpp, the
// timed words; script_machine.cpp, the machine's): the parser's state and the readers of values.
// Only those files include it.
#ifndef RINGWARD_SIM_SCRIPT_PARSE_H
#define RINGWARD_SIM_SCRIPT_PARSE_H

#include "platform/sim/front/script.h"

#include <stdint.h>
#include <string>
#include <vector>

namespace sim {

// One word of a line: key=value, or a bare value with an empty key.
struct Word {
    std::string key;
    std::string value;
};
using Words = std::vector<Word>;

struct Parser {
    Script *script = nullptr;
    std::string baseDir;
    std::string error;
    int line = 0;
    int loopLine = 0;
    uint64_t lastAtMs = 0;
    int callsPlaced = 0; // "call" lines so far: the calls a later line may name

    bool Fail(const std::string &what);
};

enum : int64_t {
    kMaxCount = INT32_MAX, // rings, call numbers, nth
    kMaxDword = UINT32_MAX,
};

// A whole number, decimal, negative or 0x hexadecimal, within [lowest, highest].
bool ParseInRange(const std::string &word, int64_t lowest, int64_t highest, int64_t *value);
// Seconds as a plain decimal (2, 0.25): no sign, no exponent; at most a billion.
bool ParseSeconds(const std::string &word, uint64_t *ms);
// A line message by name (LINE_CALLSTATE) or number.
bool ParseMessage(const std::string &word, DWORD *msg);
// The number of a call the script placed on an earlier line ("hangup 2", "to=call:2").
bool ParsePlacedCall(Parser &p, const std::string &word, int *number);

// The words that describe the machine (script_machine.cpp).
bool ParseMachineWord(Parser &p, const Words &args, ScriptEvent *event);
bool ParseDeviceWord(Parser &p, const Words &args, ScriptEvent *event);
bool ParseRegistryWord(Parser &p, const Words &args, ScriptEvent *event);
bool ParseWaveDeviceWord(Parser &p, const Words &args, ScriptEvent *event);

} // namespace sim

#endif
