// The soak run: thirty simulated days of calls through the built program, with the line closed,
// the modem removed and returned, the telephony system reinitialised, screening stopped for a
// while and a full disk now and then (tests/soak_plan.cpp makes the script from a seed). The
// program is still running at the end and exits in order on the script's last line; every
// blocked caller who did not hang up first was answered and heard the message; every screened
// call has exactly one record, but for those whose write the full disk failed; nothing was
// reported that was not injected; and the line was never down for longer than the retry
// interval after it could have been opened again.
#include "screening/screening.h"
#include "script_run.h"
#include "soak_plan.h"
#include "support.h"
#include "wave_files.h"

#include <algorithm>
#include <map>
#include <stdio.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

const uint64_t kSeed = 21;
const int kDays = 30;

// The notes of each call, from the note that it rings to the next call's.
std::map<int, std::string> NotesByCall(const test::ScriptRun &run) {
    std::map<int, std::string> byCall;
    int call = 0;
    for (const test::Note &note : run.notes) {
        int number;
        if (sscanf(note.text.c_str(), "Call %d from", &number) == 1 ||
            sscanf(note.text.c_str(), "Call %d without", &number) == 1)
            call = number;
        byCall[call] += note.text + "\n";
    }
    return byCall;
}

// The records of "Calls Received.txt" by the caller's name.
std::map<std::string, std::vector<std::string>> RecordsByName(const std::string &log) {
    std::map<std::string, std::vector<std::string>> byName;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        size_t name = line.find(",   CALL ");
        if (name != std::string::npos)
            byName[line.substr(name + 4, 10)].push_back(line);
    }
    return byName;
}

size_t Count(const std::vector<std::string> &tags, const std::string &tag) {
    return (size_t)std::count(tags.begin(), tags.end(), tag);
}

class SoakTest : public test::Machine {};

TEST_F(SoakTest, ThirtyDaysOfCallsAndOutagesLoseNoCallAndEndNothing) {
    soak::Plan plan = soak::MakePlan(kSeed, kDays);
    test::WriteFile("Block.txt", soak::kBlockList);
    test::WriteFile("Accept Always.txt", soak::kAcceptList);
    for (unsigned i = 0; i < 3; i++)
        test::WriteFile(soak::kMessages[i],
                        test::PcmWave(1, 8000, 16, test::Samples(soak::kMessageMs * 16, i + 1)));
    test::ScriptRun run = test::RunScript(plan.script);

    // Still running at the end, and ended in order by the script's last line.
    ASSERT_EQ(run.code, 0) << run.err;
    ASSERT_FALSE(run.notes.empty());
    EXPECT_EQ(run.notes.back().ms, plan.endMs + 1000);
    const std::string &last = run.notes.back().text;
    EXPECT_TRUE(last.compare(0, 5, "Line ") == 0 && last.find(" closed") == last.size() - 7)
        << last;

    std::map<int, std::string> notes = NotesByCall(run);
    std::map<std::string, std::vector<std::string>> records = RecordsByName(run.callsLog);
    size_t answeredFirst = 0, heard = 0, hungUpAnswering = 0;
    for (const soak::PlannedCall &call : plan.calls) {
        SCOPED_TRACE("call " + std::to_string(call.number) + " (" + call.name + ")\n" +
                     notes[call.number]);
        const std::string &said = notes[call.number];
        // Answered and played to, or left alone.
        std::string number = std::to_string(call.number);
        EXPECT_EQ(said.find("Call " + number + " answered") != std::string::npos, call.Answered());
        bool played = said.find(std::string(call.Message()) + " played") != std::string::npos;
        EXPECT_EQ(played, call.HearsMessage());
        heard += call.HearsMessage() && call.hangUp == soak::kStays;
        hungUpAnswering += call.Answered() && call.hangUp == soak::kAnswerOpen;
        EXPECT_EQ(said.find("not in the system") != std::string::npos, call.modemAway);

        // Exactly one record of a screened caller, unless the disk was full for it.
        size_t due = call.screened && call.CallerIdTaken() && !call.diskFull ? 1 : 0;
        ASSERT_EQ(records[call.name].size(), due);
        if (due) {
            EXPECT_NE(records[call.name][0].find(call.Blocked() ? "Blocked" : "Allowed"),
                      std::string::npos)
                << records[call.name][0];
        }
        answeredFirst += call.Answered();
    }

    // Every report was of something injected, once each.
    std::vector<std::string> tags = run.ReportTags();
    size_t lost = plan.events.size(), closed = 0;
    for (const soak::LineEvent &event : plan.events)
        closed += event.kind == soak::kClosed;
    EXPECT_EQ(Count(tags, "MLC 820"), lost);
    EXPECT_EQ(Count(tags, "ROL 300"), lost);
    EXPECT_EQ(Count(tags, "ROL 320"), closed); // the try at 30 s, before the modem takes a line
    EXPECT_EQ(Count(tags, "MLC 840"), hungUpAnswering);
    EXPECT_EQ(Count(tags, "LGC 300"), (size_t)plan.fullDisks);
    EXPECT_EQ(tags.size(), 2 * lost + closed + hungUpAnswering + plan.fullDisks) << run.eventLog;
    EXPECT_EQ(run.boxes.size(), lost + closed + plan.fullDisks) << run.err;

    // Down no longer than the retry interval once the line could have been opened.
    soak::Outages outages = soak::MeasureOutages(run.notes, kLineRetryMs);
    EXPECT_EQ(outages.count, (int)lost);
    EXPECT_TRUE(outages.allEnded);
    EXPECT_EQ(outages.beyondRetryMs, 0u);
    for (uint64_t ms : outages.returnToOpenMs)
        EXPECT_LE(ms, (uint64_t)kLineRetryAtOnceMs);

    // The plan holds enough of everything to mean something.
    EXPECT_GT(plan.calls.size(), 24u * kDays);
    EXPECT_GT(heard, 100u);
    EXPECT_GE(hungUpAnswering, 5u);
    EXPECT_GE(closed, 3u);
    EXPECT_GE(lost - closed, 4u);
    EXPECT_GE(plan.fullDisks, 3);
    EXPECT_GE(plan.stops, 2);
    EXPECT_GT(answeredFirst, 0u);
}

} // namespace
