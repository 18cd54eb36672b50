// Scripts of the simulated machine: a text file that describes the machine (line devices,
// registry values, wave-out devices) and holds timed events that drive the line (incoming calls,
// hang-ups, raw line messages), injected failures and the user (buttons, keys, boxes).
// Portable standard C++: the telephony DLL used under Wine reads and plays the same files.
//
// One directive per line; "#" starts a comment. A value is a bare word, a "quoted text" with
// the escapes \" \\ \n \r \t \xHH, or a 'raw text' taken as it stands (handy for registry
// paths). Timed lines begin with "at SECONDS" (from the start) or "+SECONDS" (after the
// previous timed line). Every word a script may use is a row of one table (ScriptWords, in
// script_words.cpp): its name, its arguments, what it does and which hosts play it; README's
// table of script words is held against it.
#ifndef RINGWARD_SIM_SCRIPT_H
#define RINGWARD_SIM_SCRIPT_H

#include "platform/sim/machine/line_service.h"

#include <functional>
#include <stdint.h>
#include <string>
#include <vector>

namespace sim {

struct RegistryText {
    std::string key;
    std::string name;
    std::string text;
};

struct WaveDeviceDescription {
    std::string name;
    // Each format as tag, channels, samples per second, bits per sample.
    std::vector<std::vector<uint32_t>> formats;
    bool preferred = false;
};

struct MachineDescription {
    bool given = false;   // a machine line or device lines were seen
    bool standard = true; // start from the default machine
    std::vector<LineDeviceConfig> devices;
    std::vector<RegistryText> registry;
    std::vector<WaveDeviceDescription> waveDevices;
};

enum MessageTarget { TARGET_LINE, TARGET_CALL, TARGET_VALUE };

struct ScriptWord;

struct ScriptEvent {
    const ScriptWord *word = nullptr; // what it is and how it is played
    uint64_t atMs = 0;
    int line = 0;                       // where it stands in the file, for messages
    CallConfig call;                    // call
    int callNumber = 0;                 // hangup; message to call:N: the Nth call of the script
    DWORD msg = 0;                      // message
    DWORD_PTR params[3] = {0, 0, 0};    // message
    MessageTarget target = TARGET_LINE; // message
    DWORD targetValue = 0;              // message to NUMBER
    std::string function;               // fail
    int64_t result = 0;                 // fail
    int nth = 1;                        // fail
    std::string text;                   // fail: only calls with this text argument
    std::string argument;               // a user action's argument ("start", an id)
    DWORD id = 0;                       // press, command, syscommand: the control or command
    DWORD device = 0;                   // remove-device, return-device: the machine's Nth device
};

struct Script {
    MachineDescription machine;
    std::vector<ScriptEvent> events; // in time order
    bool autoBoxes = false;
    uint64_t loopMs = 0; // 0: no repetition
};

// Parses script text. File names in it are taken relative to baseDir. On a fault, returns
// false with *error as "LINE: what is wrong". Everything is checked here, before a run starts:
// times, numbers, escapes, the functions a "fail" names, the user actions.
bool ParseScript(const std::string &text, const std::string &baseDir, Script *script,
                 std::string *error);

// The script in the file at path, read and parsed; the file names in it count from its folder.
// False with *error as "PATH:LINE: what is wrong", or why the file cannot be read.
bool LoadScriptFile(const std::string &path, Script *script, std::string *error);
// The machine that a --machine FILE option names, in place of a script's: the file's device,
// registry and wave-device lines alone. False with *error as ParseMachineFile says it.
bool LoadMachineFile(const std::string &path, MachineDescription *machine, std::string *error);

// Reads a script or machine file whole: a regular file of at most a few megabytes, never a
// folder, a device or a FIFO. False with *error saying why.
bool ReadScriptFile(const std::string &path, std::string *text, std::string *error);

// Adds the device, registry and wave-device lines of the file path to *machine. False with
// *error as "PATH:LINE: what is wrong", or why the file cannot be read.
bool ParseMachineFile(const std::string &path, const std::string &baseDir,
                      MachineDescription *machine, std::string *error);

// ---- The words, and the hosts that play them ------------------------------------------------

// Who plays a word. The test DLL under Wine has only the line (calls, messages, failures of its
// own functions); the Linux machine has the line and the rest of the machine: its registry,
// sound devices and window system, where a script plays the user.
enum : unsigned {
    HOST_LINE = 1,    // the test telephony DLL: the line only
    HOST_MACHINE = 2, // the Linux programs' simulated machine
    HOST_BOTH = HOST_LINE | HOST_MACHINE,
};

class ScriptHost;
struct ScriptRound;
struct Parser;
struct Word;

enum ScriptWordKind {
    WORD_MACHINE, // describes the machine; a machine file holds only these
    WORD_SETTING, // a setting of the script as a whole
    WORD_TIMED,   // comes after "at SECONDS" or "+SECONDS"
};

struct ScriptWord {
    const char *name;
    ScriptWordKind kind;
    unsigned hosts;      // HOST_LINE, HOST_MACHINE or both
    const char *usage;   // its arguments, as README shows them
    const char *meaning; // what it does
    // Reads the words after the name: into *event for a timed word, into the script otherwise.
    bool (*parse)(Parser &p, const std::vector<Word> &args, ScriptEvent *event);
    // Plays a timed word's event on the round's host (null for the others).
    void (*perform)(const ScriptEvent &event, ScriptRound &round);
    // What the word stands for when words share their perform function: the key it presses,
    // the menu entry it chooses, whether it minimises.
    int value = 0;
};

// Every word a script may use.
const std::vector<ScriptWord> &ScriptWords();
const ScriptWord *FindScriptWord(const std::string &name);

// What a host gives the words it plays: the line service, its clock and a way to act later.
class ScriptHost {
  public:
    virtual ~ScriptHost() = default;
    virtual unsigned Kind() const = 0; // HOST_LINE or HOST_MACHINE
    virtual LineService &Line() = 0;
    virtual uint64_t NowMs() = 0;
    virtual void At(uint64_t ms, std::function<void()> action) = 0;
    // Says that a word of event is not for this host; it is not played.
    virtual void PassOver(const ScriptEvent &event) = 0;
    // Says what a word did that is worth a line of the host's log.
    virtual void Tell(const std::string &text) { (void)text; }
};

// One round of a script's timed lines on a host: the calls it placed, in the order of its
// "call" lines, so that "hangup 2" finds the round's second call.
struct ScriptRound {
    ScriptHost *host = nullptr;
    std::vector<int> calls; // the line service's numbers
    // The line service's number of the round's Nth call, or 0 when it has not been placed.
    int Call(int nth) const;
};

// Plays the script's timed lines on host from now on, round after round when it loops.
void PlayScript(const Script &script, ScriptHost &host);

// Error codes and results by name (LINEERR_ALLOCATED, MMSYSERR_NOMEM, ERROR_MORE_DATA ...) or
// as numbers (decimal, negative, or 0x hexadecimal). False when it is neither.
bool ParseResult(const std::string &word, int64_t *value);

} // namespace sim

#endif
