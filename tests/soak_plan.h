// The soak run: a script of whole simulated days of calls (blocked, accepted, unlisted, private,
// without caller ID; callers who hang up while ringing, while being answered, during the
// message), with the line closed, the modem removed and returned, the telephony system
// reinitialised, screening stopped for a while and the disk full now and then, made from a
// seed so that every run of it is the same; what the program must have done with each call;
// and how long the line stayed down although it could have been opened. The soak test holds
// the program to it, and the benchmarks print its outage figures.
#ifndef RINGWARD_TEST_SOAK_PLAN_H
#define RINGWARD_TEST_SOAK_PLAN_H

#include "script_text.h"

#include <stdint.h>
#include <string>
#include <vector>

namespace soak {

// The folder the script runs in: its lists, and messages of kMessageMs each (8 kHz PCM).
extern const char kBlockList[];
extern const char kAcceptList[];
extern const char *const kMessages[3]; // the two standard messages and the one an entry names
enum : uint64_t { kMessageMs = 1500, kReopenAfterMs = 45000 };

enum Caller { kBlockedArea, kBlockedEntry, kPrivate, kAccepted, kUnlisted, kNoCallerId };
// When a caller hangs up, if he does: while it rings (before his caller ID, or after it for a
// caller who is let ring), while his answer is still to complete, after its reply but before
// the connection, or while the message plays.
enum HangUp { kStays, kBeforeCallerId, kAfterCallerId, kAnswerOpen, kNotYetConnected, kDuring };

struct PlannedCall {
    int number; // the script's Nth call, as the line numbers it
    uint64_t atMs;
    Caller caller;
    HangUp hangUp;
    std::string name; // unique, so that its record can be found
    bool screened;    // screening is on and the line open when it rings
    bool modemAway;   // it rings while the modem is removed
    bool diskFull;    // the write of its record fails on a full disk
    bool Blocked() const { return caller <= kPrivate; }
    bool CallerIdTaken() const; // a record is due (unless the disk is full)
    bool Answered() const;
    bool HearsMessage() const; // is connected and the message plays
    const char *Message() const;
};

enum LineEventKind { kClosed, kRemoved, kReinitialised };
struct LineEvent {
    LineEventKind kind;
    uint64_t atMs;
    uint64_t returnMs; // a removed modem's return
};

struct Plan {
    std::string script;
    std::vector<PlannedCall> calls;
    std::vector<LineEvent> events;
    int fullDisks = 0;
    int stops = 0; // times the user stops screening for a while
    uint64_t endMs = 0;
};

// days of calls, from seed; the machine is one voice modem that takes a line again
// kReopenAfterMs after a forced close.
Plan MakePlan(uint64_t seed, int days);

// The outages of a run by its notes: from the line's loss to the line open again, how much of
// it the line could have been opened (the modem there and taking a line), how much of that went
// by more than retryMs after it could, and how long after each modem's return the line was open.
struct Outages {
    int count = 0;
    uint64_t downMs = 0;
    uint64_t openableMs = 0;
    uint64_t beyondRetryMs = 0;
    uint64_t longestWaitMs = 0; // from the moment it could be opened to open
    std::vector<uint64_t> returnToOpenMs;
    bool allEnded = true; // every outage ended with the line open again
};
Outages MeasureOutages(const std::vector<test::Note> &notes, uint64_t retryMs);

} // namespace soak

#endif
