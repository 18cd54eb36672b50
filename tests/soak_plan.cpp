// The soak run's script, made from a seed, and the outages of a run measured from its notes.
//
// Each day is 1,440 slots of a minute. The line's events and the user's stops take a few slots
// each, with a slot free on either side; every call takes a slot of its own and is over well
// before the slot ends, so that no call overlaps another or an event, and what the program must
// do with each call follows from the plan alone. Only the removed modem's absence is open to
// calls: they ring while there is no modem, and nothing can screen them.
#include "soak_plan.h"

#include "platform/sim/machine/line_service.h"

#include <algorithm>
#include <stdio.h>

namespace soak {

const char kBlockList[] = "// soak\n900\n555-019 @ Go Away.wav\nP\n";
const char kAcceptList[] = "555-010\n";
const char *const kMessages[3] = {"ZapMessage.wav", "AnonCallerMessage.wav", "Go Away.wav"};

namespace {

const char kMachine[] = "device name='Agere Systems HDA Modem' "
                        "key='SYSTEM\\CurrentControlSet\\Control\\Class\\"
                        "{4D36E96D-E325-11CE-BFC1-08002BE10318}\\0000' "
                        "manufacturer='Agere Systems' wave=0 reopen-after=45\n";
const uint64_t kSlotMs = 60000;
const int kSlotsPerDay = 1440;
const uint64_t kDayMs = kSlotMs * kSlotsPerDay;
const uint64_t kFirstDayMs = 60000;                 // after start-up and the first press of Start
const uint64_t kLatestRingMs = 15000;               // a call rings this far into its slot at most
const uint64_t kAnsweredMs = sim::kCallerIdDelayMs; // the program answers as the caller ID comes
const uint64_t kConnectedMs = kAnsweredMs + sim::kAnswerDelayMs;

// splitmix64: the same numbers from the same seed on every machine.
struct Random {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t Between(uint64_t low, uint64_t high) { return low + Next() % (high - low + 1); }
    bool Chance(int percent) { return Next() % 100 < (uint64_t)percent; }
};

enum Slot { kFree, kTaken, kModemAway, kNotScreening };

struct Day {
    std::vector<Slot> slots = std::vector<Slot>(kSlotsPerDay, kFree);
    std::vector<std::pair<uint64_t, std::string>> lines; // timed lines, by time
};

// Takes slots first..last (and one free slot on either side) if all are free.
bool Take(Day &day, int first, int last) {
    if (first < 1 || last >= kSlotsPerDay - 1)
        return false;
    for (int s = first - 1; s <= last + 1; s++)
        if (day.slots[s] != kFree)
            return false;
    for (int s = first; s <= last; s++)
        day.slots[s] = kTaken;
    return true;
}

// An event of that many slots at a free place of the day; its first slot, -1 when none is free.
int64_t PlaceEvent(Day &day, Random &random, int slots) {
    for (int tries = 0; tries < 100; tries++) {
        int first = (int)random.Between(1, kSlotsPerDay - 1 - slots);
        if (Take(day, first, first + slots - 1))
            return first;
    }
    return -1;
}

// A stretch of the day between two events, open to calls of one kind.
void Mark(Day &day, int from, int to, Slot kind) {
    for (int s = from; s <= to; s++)
        if (day.slots[s] == kFree)
            day.slots[s] = kind;
}

const char *const kEventWords[] = {"close-line", "remove-device 0", "reinit"};

// A closed line is down for 60 s (the try at 30 s comes too early for the modem), a
// reinitialised one for a moment; a removed modem is away 8 to 90 minutes, and no other event
// falls into its absence.
void PlanLineEvents(Plan &plan, Day &day, Random &random, uint64_t dayMs) {
    for (int kind = kClosed; kind <= kReinitialised; kind++) {
        if (!random.Chance(kind == kClosed ? 30 : 20))
            continue;
        int away = kind == kRemoved ? (int)random.Between(8, 90) : 0;
        int64_t slot = PlaceEvent(day, random, away + 3);
        if (slot < 0)
            continue;
        LineEvent event = {(LineEventKind)kind, dayMs + (uint64_t)slot * kSlotMs, 0};
        if (kind == kRemoved) {
            event.returnMs = event.atMs + (uint64_t)away * kSlotMs;
            for (int s = (int)slot + 3; s < (int)slot + away; s++)
                day.slots[s] = kModemAway;
            day.lines.push_back({event.returnMs, "return-device 0"});
        }
        day.lines.push_back({event.atMs, kEventWords[kind]});
        plan.events.push_back(event);
    }
}

void PlanStop(Plan &plan, Day &day, Random &random, uint64_t dayMs) {
    if (!random.Chance(15))
        return;
    int64_t stop = PlaceEvent(day, random, 1);
    if (stop < 0)
        return;
    int64_t start = stop + (int64_t)random.Between(30, 180);
    if (!Take(day, (int)start, (int)start)) {
        day.slots[stop] = kFree;
        return;
    }
    Mark(day, (int)stop + 1, (int)start - 1, kNotScreening);
    day.lines.push_back({dayMs + (uint64_t)stop * kSlotMs, "press stop"});
    day.lines.push_back({dayMs + (uint64_t)start * kSlotMs, "press start"});
    plan.stops++;
}

Caller PickCaller(Random &random) {
    static const int kShares[] = {30, 10, 10, 20, 15, 15}; // percent, in the order of Caller
    int roll = (int)random.Between(0, 99);
    int kind = 0;
    while (roll >= kShares[kind])
        roll -= kShares[kind++];
    return (Caller)kind;
}

// The caller's words on the call line.
std::string CallWords(const PlannedCall &call, int rings) {
    char number[32];
    switch (call.caller) {
    case kBlockedArea:
        snprintf(number, sizeof number, "1-900-555-%04d", call.number % 10000);
        break;
    case kBlockedEntry:
        snprintf(number, sizeof number, "555-019-%04d", call.number % 10000);
        break;
    case kPrivate:
        snprintf(number, sizeof number, "P");
        break;
    case kAccepted:
        snprintf(number, sizeof number, "555-010-%04d", call.number % 10000);
        break;
    default:
        snprintf(number, sizeof number, "310-555-%04d", call.number % 10000);
    }
    std::string words = "call ";
    if (call.caller == kNoCallerId)
        words += "no-callerid";
    else
        words += std::string("number=\"") + number + "\" name=\"" + call.name + "\"";
    return words + " rings=" + std::to_string(rings);
}

// When the caller hangs up, after the call rang at 0.
uint64_t HangUpAfter(HangUp hangUp, int rings, Random &random) {
    switch (hangUp) {
    case kBeforeCallerId:
        return random.Between(300, sim::kCallerIdDelayMs - 300);
    case kAfterCallerId: // before he gives up, in the pause after his last ring
        return random.Between(sim::kCallerIdDelayMs + 500,
                              (uint64_t)rings * sim::kRingPeriodMs - 1500);
    case kAnswerOpen: // before the answer's reply
        return kAnsweredMs + random.Between(5, sim::kReplyDelayMs - 10);
    case kNotYetConnected:
        return kAnsweredMs + random.Between(sim::kReplyDelayMs + 10, sim::kAnswerDelayMs - 20);
    default:
        return kConnectedMs + random.Between(100, kMessageMs - 100);
    }
}

HangUp PickHangUp(Caller caller, Random &random) {
    static const HangUp kAnswered[] = {kBeforeCallerId, kAnswerOpen, kNotYetConnected, kDuring};
    static const HangUp kRinging[] = {kBeforeCallerId, kAfterCallerId};
    if (!random.Chance(caller <= kPrivate ? 30 : 20))
        return kStays;
    if (caller <= kPrivate)
        return kAnswered[random.Between(0, 3)];
    return caller == kNoCallerId ? kBeforeCallerId : kRinging[random.Between(0, 1)];
}

void PlanCalls(Plan &plan, Day &day, Random &random, uint64_t dayMs) {
    int wanted = (int)random.Between(24, 40);
    std::vector<int> slots;
    for (int tries = 0; (int)slots.size() < wanted && tries < 10000; tries++) {
        int s = (int)random.Between(0, kSlotsPerDay - 1);
        if (day.slots[s] == kTaken || std::find(slots.begin(), slots.end(), s) != slots.end())
            continue;
        slots.push_back(s);
    }
    std::sort(slots.begin(), slots.end());
    bool fullDisk = random.Chance(30);
    int screenedSoFar = 0;
    for (int s : slots) {
        PlannedCall call;
        call.number = (int)plan.calls.size() + 1;
        call.atMs = dayMs + (uint64_t)s * kSlotMs + random.Between(0, kLatestRingMs);
        call.caller = PickCaller(random);
        call.hangUp = PickHangUp(call.caller, random);
        char name[24];
        snprintf(name, sizeof name, "CALL %05d", call.number);
        call.name = name;
        call.modemAway = day.slots[s] == kModemAway;
        call.screened = day.slots[s] == kFree;
        call.diskFull = fullDisk && call.screened && call.CallerIdTaken() && screenedSoFar > 0;
        if (call.diskFull) {
            fullDisk = false;
            plan.fullDisks++;
            day.lines.push_back(
                {call.atMs - 1000, "fail _write ERROR_DISK_FULL text=\"Calls Received.txt\""});
        }
        screenedSoFar += call.screened && call.CallerIdTaken();
        int rings = call.Blocked() ? 4 : (int)random.Between(1, call.caller == kNoCallerId ? 3 : 5);
        day.lines.push_back({call.atMs, CallWords(call, rings)});
        if (call.hangUp != kStays)
            day.lines.push_back({call.atMs + HangUpAfter(call.hangUp, rings, random),
                                 "hangup " + std::to_string(call.number)});
        plan.calls.push_back(call);
    }
}

} // namespace

bool PlannedCall::CallerIdTaken() const {
    return caller != kNoCallerId && hangUp != kBeforeCallerId;
}

bool PlannedCall::Answered() const {
    return screened && Blocked() && CallerIdTaken();
}

bool PlannedCall::HearsMessage() const {
    return Answered() && hangUp != kAnswerOpen && hangUp != kNotYetConnected;
}

const char *PlannedCall::Message() const {
    return caller == kPrivate        ? kMessages[1]
           : caller == kBlockedEntry ? kMessages[2]
                                     : kMessages[0];
}

Plan MakePlan(uint64_t seed, int days) {
    Random random = {seed};
    Plan plan;
    std::string timed = "at 5 press start\n";
    for (int d = 0; d < days; d++) {
        uint64_t dayMs = kFirstDayMs + (uint64_t)d * kDayMs;
        Day day;
        PlanLineEvents(plan, day, random, dayMs);
        PlanStop(plan, day, random, dayMs);
        PlanCalls(plan, day, random, dayMs);
        // Calls are numbered in the order of their lines: every line in the order of time.
        std::stable_sort(day.lines.begin(), day.lines.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &line : day.lines)
            timed += test::TimedLine(line.first, line.second);
    }
    plan.endMs = kFirstDayMs + (uint64_t)days * kDayMs;
    plan.script = std::string(kMachine) + "boxes auto\n" + timed +
                  test::TimedLine(plan.endMs, "press stop") +
                  test::TimedLine(plan.endMs + 1000, "press exit");
    return plan;
}

// ---- The outages of a run -------------------------------------------------------------------

namespace {

bool Has(const test::Note &note, const char *text) {
    return note.text.find(text) != std::string::npos;
}

// The line is lost: the provider closes it, its modem goes, or the system reinitialises.
bool LineLost(const test::Note &note, LineEventKind *kind) {
    if (Has(note, "closed by its provider"))
        *kind = kClosed;
    else if (note.text.compare(0, 7, "Device ") == 0 && Has(note, " removed"))
        *kind = kRemoved;
    else if (Has(note, "the application is to shut down"))
        *kind = kReinitialised;
    else
        return false;
    return true;
}

} // namespace

Outages MeasureOutages(const std::vector<test::Note> &notes, uint64_t retryMs) {
    Outages o;
    bool down = false;
    uint64_t since = 0, openable = UINT64_MAX, returned = UINT64_MAX;
    for (const test::Note &note : notes) {
        LineEventKind kind;
        if (!down && LineLost(note, &kind)) {
            down = true;
            o.count++;
            since = note.ms;
            returned = UINT64_MAX;
            // A modem that is there takes a line again kReopenAfterMs after a forced close; one
            // that has gone, once it is back; after a reinitialisation, at once.
            openable = kind == kReinitialised ? since
                       : kind == kClosed      ? since + kReopenAfterMs
                                              : UINT64_MAX;
        } else if (down && Has(note, " returned as device id ")) {
            returned = note.ms;
            openable = std::max(returned, since + kReopenAfterMs);
        } else if (down && note.text.compare(0, 5, "Line ") == 0 && Has(note, ") opened")) {
            down = false;
            o.downMs += note.ms - since;
            if (openable < note.ms) {
                o.openableMs += note.ms - openable;
                o.beyondRetryMs += note.ms - openable > retryMs ? note.ms - openable - retryMs : 0;
                o.longestWaitMs = std::max(o.longestWaitMs, note.ms - openable);
            }
            if (returned != UINT64_MAX)
                o.returnToOpenMs.push_back(note.ms - returned);
        }
    }
    o.allEnded = !down;
    return o;
}

} // namespace soak
