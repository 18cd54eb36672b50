// The built Linux program through every phase of a call against each event of the line: the
// provider closes the line, the modem is removed and comes back, the telephony system
// reinitialises, the far end hangs up. With screening on and off, on both answer orders and on
// each choice the pages leave the provider for that event, the program never ends by itself,
// makes the reports of what happened and no other, and the next blocked caller is answered
// and hears the message.
#include "script_run.h"
#include "support.h"
#include "wave_files.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

const uint64_t kCallMs = 2000;      // the first call rings
const uint64_t kReturnMs = 10000;   // a removed modem comes back this long after it went
const uint64_t kNextCallMs = 60000; // the next blocked caller: the line is open again by then
const char kDevice[] = "device key='SYSTEM\\a' manufacturer='Agere Systems' ";
const char kBlocked[] = "number=\"1-900-555-0142\" name=\"PRIZE\"";
const char kAllowed[] = "number=\"555-010-4477\" name=\"MOM\"";

// Where a phase lies, between two notes of a run without the event (a share of the way from
// the first to the second, in thousandths), or just after the first (a share of 0, plus 1 ms).
enum AnswerState { kNoAnswer, kAnswerOpen, kAnswerOpenStateFirst };
struct Phase {
    const char *name;
    const char *caller;
    const char *from, *to;
    int permille;
    AnswerState answer; // whether the answer is still to complete then
    bool callerIdTaken;
};
const Phase kPhases[] = {
    {"ringing", kBlocked, "Call 1 from", "Caller ID of call 1", 500, kNoAnswer, false},
    {"after caller ID", kAllowed, "Caller ID of call 1", "Call 1 rings (2)", 500, kNoAnswer, true},
    {"answering", kBlocked, "Call 1 answered", "", 0, kAnswerOpen, true},
    {"answered, not yet connected", kBlocked, "Call 1 answered", "playing ", 500,
     kAnswerOpenStateFirst, true},
    {"playing the message", kBlocked, "playing ", " played", 500, kNoAnswer, true},
    {"dropping", kBlocked, " played", "Call 1 released", 500, kNoAnswer, true},
};

struct Event {
    const char *name;
    const char *words;  // the script's line
    const char *choice; // the device word the pages leave open for it, with its two values
    const char *values[2];
    bool lineLost;
};
const Event kEvents[] = {
    {"closed", "close-line", "close-replies", {"before", "none"}, true},
    {"removed", "remove-device 0", "close-replies", {"before", "none"}, true},
    {"reinitialised", "reinit", "close-replies", {"before", "none"}, true},
    {"hung up", "hangup 1", "answer-hangup", {"fail", "connect"}, false},
};

// The user's part: screening on or off, and a clean exit at the end.
std::string Script(const std::string &device, bool screening, const char *caller,
                   const std::string &event) {
    return device + "boxes auto\n" + (screening ? "at 1 press start\n" : "") +
           test::TimedLine(kCallMs, std::string("call ") + caller) + event +
           test::TimedLine(kNextCallMs, "call number=\"1-900-555-0199\" name=\"AGAIN\"") +
           (screening ? "at 100 press stop\n" : "") + "at 101 press exit\n";
}

// The moment of phase, from a run of the same call without the event.
uint64_t MomentOf(const Phase &phase, const test::ScriptRun &plain) {
    int64_t from = plain.When(phase.from);
    int64_t to = *phase.to ? plain.When(phase.to, (uint64_t)from) : from;
    EXPECT_GE(from, 0) << phase.name;
    EXPECT_GE(to, from) << phase.name;
    return (uint64_t)(from + (to - from) * phase.permille / 1000) + (phase.permille ? 0 : 1);
}

class LineEventsTest : public test::Machine {
  protected:
    void SetUp() override {
        Machine::SetUp();
        test::WriteFile("Block.txt", "900\n");
        test::WriteFile("Accept Always.txt", "555-010-4477\n");
        test::WriteFile("ZapMessage.wav", test::PcmWave(1, 8000, 16, test::Samples(16000, 1)));
        test::WriteFile("AnonCallerMessage.wav", test::PcmWave(1, 8000, 16, test::Samples(800)));
    }

    static void ExpectScreeningGoesOn(const test::ScriptRun &run, const Event &event,
                                      const std::string &value, const std::string &answerOrder,
                                      const Phase &phase, bool screening) {
        ASSERT_EQ(run.code, 0) << run.err;
        // What was reported: the lost line and its return, or a caller who hung up while his
        // answer was still to complete, on a line that then fails it.
        bool answerFails = screening && !event.lineLost && value == "fail" &&
                           (phase.answer == kAnswerOpen || (phase.answer == kAnswerOpenStateFirst &&
                                                            answerOrder == "state-first"));
        std::vector<std::string> reports;
        if (event.lineLost)
            reports = {"MLC 820", "ROL 300"};
        if (answerFails)
            reports = {"MLC 840"};
        EXPECT_EQ(run.ReportTags(), reports) << run.eventLog;
        EXPECT_EQ(run.boxes.size(), event.lineLost ? 1u : 0u) << run.err;

        // One record of the first caller once his caller ID was taken, one of the next.
        long records = screening ? (phase.callerIdTaken ? 2 : 1) : 0;
        EXPECT_EQ(std::count(run.callsLog.begin(), run.callsLog.end(), '\n'), records)
            << run.callsLog;

        // The line is open again for the next blocked caller, who is answered and hears the
        // message.
        int64_t next = run.When("Call 2 from");
        ASSERT_EQ(next, (int64_t)kNextCallMs) << run.eventLog;
        EXPECT_EQ(run.Count("no program has the line open"), 0u);
        EXPECT_EQ(run.When("Call 2 answered") > 0, screening);
        EXPECT_EQ(run.When(" played", (uint64_t)next) > 0, screening);
        EXPECT_EQ(run.callsLog.find("AGAIN") != std::string::npos, screening);
    }
};

TEST_F(LineEventsTest, EveryPhaseOfACallMeetsEachEventOfTheLineAndScreeningGoesOn) {
    for (const char *answerOrder : {"reply-first", "state-first"}) {
        std::string line = std::string(kDevice) + "answer-order=" + answerOrder;
        // Where each phase lies, from runs of the same calls without the event.
        test::ScriptRun plain[2] = {test::RunScript(Script(line + "\n", true, kBlocked, "")),
                                    test::RunScript(Script(line + "\n", true, kAllowed, ""))};
        for (const Event &event : kEvents)
            for (const char *value : event.values)
                for (const Phase &phase : kPhases) {
                    uint64_t at = MomentOf(phase, plain[phase.caller == kAllowed]);
                    std::string happens = test::TimedLine(at, event.words);
                    if (event.words == std::string("remove-device 0"))
                        happens += test::TimedLine(at + kReturnMs, "return-device 0");
                    std::string device = line + " " + event.choice + "=" + value + "\n";
                    // Screening off needs no second line model: the handler only logs.
                    bool firstModel = value == event.values[0] && answerOrder[0] == 'r';
                    for (bool screening : {true, false}) {
                        if (!screening && !firstModel)
                            continue;
                        SCOPED_TRACE(std::string(event.name) + " while " + phase.name + ", " +
                                     device + (screening ? "screening" : "not screening"));
                        ExpectScreeningGoesOn(
                            test::RunScript(Script(device, screening, phase.caller, happens)),
                            event, value, answerOrder, phase, screening);
                    }
                }
    }
}

} // namespace
