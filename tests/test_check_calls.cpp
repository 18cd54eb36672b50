// ringward-check number, replay and report: the checker's answer for a few hundred callers
// against the program's own loaders and decision, replay of a log written by a scripted run of
// the built program, held against a second run on the edited lists, and the report's counts
// against the script's calls.
#include "check_run.h"
#include "lists/lists.h"
#include "platform/sim/memory.h"
#include "support.h"
#include "wave_files.h"

#include <random>
#include <string.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#ifndef RINGWARD_BINARY
#error "RINGWARD_BINARY names the program under test"
#endif

namespace {

// Number of callers the first test builds. Its closing bounds come from this count: more than
// 300/5 = 60 and fewer than 300*4/5 = 240 callers must be blocked.
const int kCallers = 300;

// Lists that reach the limits: the block list has 10 comments, then 250 lines of entries, one
// of them read in two pieces, so that only 190 entries are read (the piece "555" among them);
// some entries name messages, and the special letters are there.
void WriteBusyLists(std::mt19937 &random) {
    // The accept entries are written in several forms: parentheses and spaces, a leading 1 with
    // dashes, a short prefix, and a trailing comment. A lone letter follows them, so the loader's
    // reading of each form feeds the expected verdicts.
    test::WriteFile("Accept Always.txt", "// family\n(555) 010-4477\n1-800-555-0199\n555-014\n"
                                         "555-0123 // cousin 2\no\n");
    // One heading comment here and nine numbered ones below make up the ten comment lines the
    // block list starts with.
    std::string block = "// pests\n";
    for (int i = 0; i < 9; i++)
        block += "// note " + std::to_string(i) + "\n";
    // Three entry lines come before the loop: the letter P with a message, a bare N, and the entry
    // led by 130 spaces, which is the line read in two pieces. With the loop's 247 lines that
    // makes 250.
    block += "P @ private.wav\nN\n" + std::string(130, ' ') + "555-019-8811 @ Go Away.wav\n";
    for (int i = 0; i < 247; i++) {
        // Each random entry is a three-digit number from 200 to 999, followed by zero to four
        // copies of one digit. For example, 200 + 517 = 717 with three 4s gives 717444. Entries
        // can repeat, and these draws advance the same generator MakeCallers uses next.
        std::string entry = std::to_string(200 + random() % 800);
        entry += std::string(random() % 5, '0' + random() % 10);
        // Every seventh entry (i = 0, 7, ..., 245, so 36 of them) names its own message file, and
        // WriteBusyLists writes none of those files.
        block += entry + (i % 7 == 0 ? " @ msg" + std::to_string(i) + ".wav" : "") + "\n";
    }
    test::WriteFile("Block.txt", block);
    // ZapMessage.wav is the only wave file WriteBusyLists writes: one channel, 8000 samples a
    // second, 16 bits, 80 samples.
    test::WriteFile("ZapMessage.wav", test::PcmWave(1, 8000, 16, test::Samples(80)));
}

// One test caller: the number text exactly as handed to the program, before any normalising, and
// an optional name.
struct Caller {
    std::string number;
    const char *name; // null: none delivered
};

// Builds kCallers callers from the shared generator, drawing each name last, null about one time
// in five.
std::vector<Caller> MakeCallers(std::mt19937 &random) {
    const char *const special[] = {"P", "p", "O", "o", "N", "n", "7", "", "PRIVATE", "x"};
    const char *const names[] = {nullptr, "P", "O", "SHOP, MAIN ST", "MOM"};
    std::vector<Caller> callers;
    for (int i = 0; i < kCallers; i++) {
        std::string number;
        // Every tenth caller (i % 10 == 0, so 30 callers) takes one of the ten special texts,
        // among them lower-case letters, an empty string and a whole word.
        if (i % 10 == 0) {
            number = special[random() % 10];
        } else {
            // The other callers get 7 to 12 digits. For i divisible by 3, every digit above the
            // seventh is 5, so a nine-digit draw for i = 12 starts 55 and ends in seven random
            // digits.
            for (int digits = 7 + random() % 6; digits > 0; digits--)
                number += (char)('0' + (i % 3 == 0 && digits > 7 ? 5 : random() % 10));
            // For i divisible by 4, a leading 1 and dashes go in after the third digit, so that i
            // = 12 draw 551234567 becomes 1-551-234567.
            if (i % 4 == 0)
                number = "1-" + number.substr(0, 3) + "-" + number.substr(3);
        }
        callers.push_back({number, names[random() % 5]});
    }
    return callers;
}

// The call-information record of a caller, as the modem's driver delivers the texts.
std::vector<char> CallRecordOf(const Caller &caller) {
    // The zeroed fixed part comes first. Each string is appended after it and located by an offset
    // from the buffer's start and a size that counts its terminating NUL. So number 555 gets
    // offset kLineCallInfoFixedSize and size 4.
    std::vector<char> bytes(kLineCallInfoFixedSize, 0);
    LINECALLINFO *info = (LINECALLINFO *)bytes.data();
    info->dwCallerIDOffset = (DWORD)bytes.size();
    info->dwCallerIDSize = (DWORD)caller.number.size() + 1;
    bytes.insert(bytes.end(), caller.number.c_str(),
                 caller.number.c_str() + caller.number.size() + 1);
    if (caller.name) {
        // The pointer is taken again because the insert above may have moved the buffer, leaving
        // the earlier pointer dangling.
        info = (LINECALLINFO *)bytes.data();
        info->dwCallerIDNameOffset = (DWORD)bytes.size();
        info->dwCallerIDNameSize = (DWORD)strlen(caller.name) + 1;
        bytes.insert(bytes.end(), caller.name, caller.name + strlen(caller.name) + 1);
    }
    ((LINECALLINFO *)bytes.data())->dwTotalSize = (DWORD)bytes.size();
    return bytes;
}

// Adds nothing to test::Machine; the tests below use its setup as it is.
class CheckCallsTest : public test::Machine {};

// Computes each caller's expected answer with the program's own functions in this process. Then it
// runs the checker once per caller and compares its number, verdict, message and record lines with
// those answers.
TEST_F(CheckCallsTest, NumberAnswersAsTheProgramDecides) {
    // The fixed seed makes the lists and callers the same on every run. Both helpers draw from
    // this one generator, so swapping their calls would change the callers.
    std::mt19937 random(13);
    WriteBusyLists(random);
    std::vector<Caller> callers = MakeCallers(random);

    // The program: its loaders, the caller-ID reading, the decision, the message and the record.
    test::OpenLogs();
    LoadAcceptList();
    ASSERT_EQ(LoadBlockList(), 0);
    // This count guards the premise of the comment on WriteBusyLists. If the loader kept a
    // different number of entries, the verdicts below would be checked against other lists than
    // the ones described.
    ASSERT_EQ(g_state.blockCount, 190);
    std::vector<std::string> numbers, verdicts, messages;
    for (const Caller &caller : callers) {
        std::vector<char> record = CallRecordOf(caller);
        ReadCallerId((const LINECALLINFO *)record.data());
        Verdict verdict = ScreenCaller();
        // The expected number is whatever ReadCallerId left in g_state, not the text the caller
        // was built with.
        numbers.push_back(g_state.callerNumber);
        verdicts.push_back(verdict == VERDICT_BLOCKED ? "Blocked" : "Allowed");
        // A message is asked for only on a blocked verdict. An empty string means none and selects
        // the ring-through line checked below.
        messages.push_back(verdict == VERDICT_BLOCKED ? MessageForBlockedCaller() : "");
        // Each call appends one record. The size check below needs exactly one record per caller,
        // so that records[i] belongs to callers[i].
        LogCall(g_state.callerName, g_state.callerNumber, verdicts.back().c_str());
    }
    // Flushed so the file holds every record before it is read back by name.
    fflush(g_state.callsLog);
    // The log's text is wrapped in a CheckRun only to reuse its Lines() splitting.
    std::vector<std::string> records =
        test::CheckRun{0, test::ReadFile("Calls Received.txt"), ""}.Lines();
    ASSERT_EQ(records.size(), callers.size());

    int blocked = 0;
    for (size_t i = 0; i < callers.size(); i++) {
        std::vector<std::string> args = {"number", callers[i].number};
        // The checker is passed --name only when the record carried a name, matching what
        // CallRecordOf delivered.
        if (callers[i].name)
            args.insert(args.end(), {"--name", callers[i].name});
        test::CheckRun run = test::RunCheckTool(args);
        // Prefixes every failure with the caller's number and the checker's whole output.
        const std::string who = "caller \"" + callers[i].number + "\"\n" + run.out;
        ASSERT_EQ(run.code, 0) << who;
        // An empty normalised number is expected to be reported as the none line.
        std::string number = numbers[i].empty() ? "none: nothing usable was delivered" : numbers[i];
        EXPECT_EQ(run.LineStarting("number:"), "number:   " + number) << who;
        // The value starts after the ten characters of the label and its padding, and Blocked and
        // Allowed both have seven letters. So only the verdict word is compared, not what decided
        // it.
        EXPECT_EQ(run.LineStarting("verdict:").substr(10, 7), verdicts[i]) << who;
        std::string message = run.LineStarting("message:");
        if (messages[i].empty())
            EXPECT_EQ(message, "message:  none: the call rings through") << who;
        else
            EXPECT_EQ(message.substr(10, messages[i].size() + 2), "\"" + messages[i] + "\"") << who;
        EXPECT_EQ(run.LineStarting("record:"), "record:   " + records[i]) << who;
        // The bool adds one for a blocked verdict.
        blocked += verdicts[i] == "Blocked";
    }
    // The callers meet both verdicts, the special letters and entries' own messages.
    EXPECT_GT(blocked, kCallers / 5);
    EXPECT_LT(blocked, kCallers * 4 / 5);
}

TEST_F(CheckCallsTest, NumberNamesTheDecidingEntryWithItsFileAndLine) {
    test::WriteFile("Accept Always.txt", "// friends\n555-010\n");
    test::WriteFile("Block.txt", "900\n\n555-010-4477\n1-555-019-8811 @ Go Away.wav\n");
    EXPECT_EQ(test::RunCheckTool({"number", "555 019 8811", "--name", "PEST, INC"}).out,
              "number:   5550198811\nname:     \"PEST; INC\"\n"
              "verdict:  Blocked by Block.txt:4 (entry 5550198811)\n"
              "message:  \"Go Away.wav\", which is missing: a caller who should hear it ends the "
              "program (\"MLC 760\": \"F - Error playing zap message.\")\n"
              "record:   12/07/2026 14:47:28,   PEST; INC       ,   555-019-8811,   Blocked\n");
    EXPECT_EQ(test::RunCheckTool({"number", "5550104477"}).LineStarting("verdict:"),
              "verdict:  Allowed by Accept Always.txt:2 (entry 555010)");
    // 212 555 0100 matches no entry on either list, so the no-match verdict applies.
    EXPECT_EQ(test::RunCheckTool({"number", "212 555 0100"}).LineStarting("verdict:"),
              "verdict:  Allowed: no entry matches");
}

// ---- A log written by the program ---------------------------------------------------------

struct ScriptedCall {
    const char *directive; // the script's words after "at T call"
    const char *shown;     // the number as the log shows it
    bool blockedBefore;    // on the first lists
    bool blockedAfter;     // on the edited ones
};

// Calls a minute apart, the last one the next day.
const ScriptedCall kScriptedCalls[] = {
    {"number=\"555-010-4477\" name=\"MOM\" rings=2", "555-010-4477", false, false},
    {"number=\"555-019-8811\" name=\"PEST, INC\"", "555-019-8811", true, false},
    {"number=\"P\" name=\"PRIVATE\"", "Private", true, false},
    {"number=\"1-900-555-0142\" name=\"PRIZE LINE\"", "900-555-0142", true, true},
    {"number=\"555-012-3456\" name=\"NEIGHBOUR\" rings=2", "555-012-3456", false, false},
    {"number=none name=\"O\" rings=2", "Out of area", false, true},
    {"number=\"555-017-0001\" name=\"SALES\" rings=2", "555-017-0001", false, true},
    {"number=\"555-019-8811\" name=\"PEST, INC\"", "555-019-8811", true, false},
};
// Index of the eighth and last scripted call. RunProgram places this one at second 86400 instead
// of a minute after the one before.
const int kNextDayCall = 7;

const char kFirstAccept[] = "555-010-4477\n";
// On the first lists, prefix 555-019 blocks the pest, 900 blocks the prize line and P blocks the
// private caller; every other call is allowed.
const char kFirstBlock[] = "555-019\n900 @ Go Away.wav\nP\n";
// The edited lists accept the pest's full number although the 555-019 block entry stays. They also
// drop P and block 555-017 and O. So five calls change: indices 1, 2 and 7 become allowed, and 5
// and 6 become blocked.
const char kEditedAccept[] = "555-010-4477\n555-019-8811\n";
const char kEditedBlock[] = "555-019\n900 @ Go Away.wav\n555-017\nO\n";

class CallLogTest : public test::Machine {
  protected:
    // Runs the built program on the calls with the lists given; returns the log it wrote.
    std::string RunProgram(const char *accept, const char *block) {
        // Each run writes its own lists and the three wave files, 400 samples each.
        test::WriteFile("Accept Always.txt", accept);
        test::WriteFile("Block.txt", block);
        for (const char *name : {"ZapMessage.wav", "AnonCallerMessage.wav", "Go Away.wav"})
            test::WriteFile(name, test::PcmWave(1, 8000, 16, test::Samples(400)));
        std::string script = "boxes auto\nat 1 press start\n";
        // Calls start at second 70 and follow a minute apart (70, 130, ..., 430) until
        // kNextDayCall jumps to 86400. The stop at 90000 therefore comes after every call.
        int at = 10;
        for (int i = 0; i < (int)(sizeof kScriptedCalls / sizeof *kScriptedCalls); i++) {
            at = i == kNextDayCall ? 86400 : at + 60;
            script += "at " + std::to_string(at) + " call " + kScriptedCalls[i].directive + "\n";
        }
        script += "at 90000 press stop\nat 90001 press exit\n";
        test::WriteFile("script.txt", script);
        // The old log is removed so the returned text holds only this run's records.
        remove("Calls Received.txt");
        // timeout limits a hung run to 30 seconds. The redirects keep the program's streams out of
        // the test output, and err.txt is shown on failure.
        std::string command = std::string("timeout 30 ") + RINGWARD_BINARY +
                              " --script script.txt >out.txt 2>err.txt";
        int status = system(command.c_str());
        // A run killed by timeout or ending with a nonzero status fails this expectation, but its
        // log is still returned.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << test::ReadFile("err.txt");
        return test::ReadFile("Calls Received.txt");
    }
};

TEST_F(CallLogTest, ReplayListsTheCallsTheEditedListsDecideOtherwise) {
    std::string before = RunProgram(kFirstAccept, kFirstBlock);
    // This second run leaves the edited lists on disk, so replaying the first log compares its
    // decisions with the edited lists.
    std::string after = RunProgram(kEditedAccept, kEditedBlock); // the lists stay edited
    test::WriteFile("before.txt", before + "not a record\n");
    test::CheckRun run = test::RunCheckTool({"replay", "before.txt"});

    std::vector<std::string> changed, beforeLines = test::CheckRun{0, before, ""}.Lines(),
                                      afterLines = test::CheckRun{0, after, ""}.Lines();
    ASSERT_EQ(beforeLines.size(), sizeof kScriptedCalls / sizeof *kScriptedCalls);
    ASSERT_EQ(afterLines.size(), beforeLines.size());
    int nowAllowed = 0, nowBlocked = 0;
    for (size_t i = 0; i < beforeLines.size(); i++) {
        // The last seven characters of a record are its decision.
        const std::string decision = afterLines[i].substr(afterLines[i].size() - 7);
        EXPECT_EQ(decision == "Blocked", kScriptedCalls[i].blockedAfter) << afterLines[i];
        if (beforeLines[i].substr(beforeLines[i].size() - 7) == decision)
            continue;
        // The first 19 characters of a record are its date and time.
        changed.push_back("before.txt:" + std::to_string(i + 1) + ": " +
                          beforeLines[i].substr(0, 19));
        (decision == "Blocked" ? nowBlocked : nowAllowed)++;
    }
    std::vector<std::string> lines = run.Lines();
    // One line per changed call, then two more lines, the summary first.
    ASSERT_EQ(lines.size(), changed.size() + 2) << run.out;
    for (size_t i = 0; i < changed.size(); i++)
        EXPECT_EQ(lines[i].substr(0, changed[i].size()), changed[i]);
    EXPECT_EQ(lines[0], "before.txt:2: " + beforeLines[1].substr(0, 19) +
                            "  555-019-8811  \"PEST; INC\"  Blocked, now Allowed by Accept "
                            "Always.txt:2 (entry 5550198811)");
    // With the tables above, this reads 5 decided otherwise, 3 now allowed and 2 now blocked.
    EXPECT_EQ(lines[changed.size()],
              "replayed 8 calls of before.txt against the lists as they are now: " +
                  std::to_string(changed.size()) + " would be decided otherwise (" +
                  std::to_string(nowAllowed) + " now allowed, " + std::to_string(nowBlocked) +
                  " now blocked); 1 line could not be read as records (line 9)");
    // Exit code 1 marks that at least one call would be decided otherwise.
    EXPECT_EQ(run.code, 1);

    // The log of the edited lists holds nothing to change.
    test::CheckRun again = test::RunCheckTool({"replay"});
    // Replaying the edited run's own log finds no change: exit code 0 and only the two closing
    // lines.
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_EQ(again.Lines().size(), 2u);
}

TEST_F(CallLogTest, ReportCountsTheScriptsCalls) {
    std::vector<std::string> log =
        test::CheckRun{0, RunProgram(kFirstAccept, kFirstBlock), ""}.Lines();
    ASSERT_EQ(log.size(), sizeof kScriptedCalls / sizeof *kScriptedCalls);
    test::CheckRun run = test::RunCheckTool({"report"});
    EXPECT_EQ(run.code, 0);
    int blocked = 0, firstDayBlocked = 0;
    // From the table, four calls are blocked (indices 1, 2, 3 and 7), three of them before
    // kNextDayCall. So the totals line says 4 blocked (4*100/8 = 50%), and the first day's row
    // says 7 calls, 4 allowed, 3 blocked.
    for (int i = 0; i < (int)log.size(); i++) {
        blocked += kScriptedCalls[i].blockedBefore;
        firstDayBlocked += kScriptedCalls[i].blockedBefore && i < kNextDayCall;
    }
    char line[128];
    snprintf(line, sizeof line, "Calls Received.txt: 8 calls from %s to %s, %d blocked (%d%%)",
             log.front().substr(0, 19).c_str(), log.back().substr(0, 19).c_str(), blocked,
             blocked * 100 / 8);
    EXPECT_EQ(run.LineStarting("Calls Received.txt:"), line);
    snprintf(line, sizeof line, "  12/07/2026  %6d  %7d  %7d", kNextDayCall,
             kNextDayCall - firstDayBlocked, firstDayBlocked);
    EXPECT_EQ(run.LineStarting("  12/07/2026"), line);
    // The next day holds only the last call, which is blocked.
    EXPECT_EQ(run.LineStarting("  12/08/2026"), "  12/08/2026       1        0        1");
    // The pest number called twice, at the second and the last call, both blocked, so its row
    // shows those two records' times.
    EXPECT_EQ(run.LineStarting("  555-019-8811"), "  555-019-8811       2        2  " +
                                                      log[1].substr(0, 19) + "  " +
                                                      log.back().substr(0, 19));
}

struct LogLine {
    const char *line;
    bool record; // a record the program writes
};

// Four lines follow the program's record layout. The others break it with a day or hour that does
// not exist, an unknown decision, a number or field out of place, or missing padding.
TEST_F(CheckCallsTest, ReplayReadsOnlyTheRecordsTheProgramWrites) {
    const LogLine lines[] = {
        {"12/07/2026 14:48:10,   PEST; INC       ,   555-019-8811,   Blocked\r", true},
        {"02/29/2028 08:00:00,   No CID Name     ,   Private   ,   Allowed", true},
        {"12/07/2026 14:48:10,   SHORT           ,   555-123-   4,   Allowed", true},
        {"12/07/2026 14:48:10,   LONG ENTRY      ,   212-555-0100,   Allowed", true},
        {"02/30/2026 08:00:00,   BAD DAY         ,   555-019-8811,   Blocked", false},
        {"12/07/2026 24:00:00,   BAD HOUR        ,   555-019-8811,   Blocked", false},
        {"12/07/2026 14:48:10,   PEST; INC       ,   555-019-8811,   Maybe  ", false},
        {"12/07/2026 14:48:10,   PEST; INC       ,   555-01-98811,   Blocked", false},
        {"12/07/2026 14:48:10,   NAME            ,   Out of area,   Allowed", false},
        {"12/07/2026 14:48:10,PEST; INC,555-019-8811,Blocked", false},
        {"", false}, // a blank line is passed over without a count
    };
    std::string log;
    int unreadable = 0;
    for (const LogLine &l : lines) {
        log += std::string(l.line) + "\n";
        unreadable += !l.record && l.line[0] != '\0';
    }
    // A 300-character line, longer than any record, is also unreadable.
    log += std::string(300, 'x') + "\n";
    unreadable++;
    test::WriteFile("Calls Received.txt", log);
    test::WriteFile("Accept Always.txt", "555-019\n2125550100123\n");
    test::WriteFile("Block.txt", "555-123\nP\n");
    test::CheckRun run = test::RunCheckTool({"replay"});
    EXPECT_EQ(run.out,
              "Calls Received.txt:1: 12/07/2026 14:48:10  555-019-8811  \"PEST; INC\"  Blocked, "
              "now Allowed by Accept Always.txt:1 (entry 555019)\n"
              "Calls Received.txt:2: 02/29/2028 08:00:00  Private       \"No CID Name\"  "
              "Allowed, now Blocked by Block.txt:2 (entry P)\n"
              "Calls Received.txt:3: 12/07/2026 14:48:10  555-123-   4  \"SHORT\"  Allowed, now "
              "Blocked by Block.txt:1 (entry 555123)\n"
              "replayed 4 calls of Calls Received.txt against the lists as they are now: 3 would "
              "be decided otherwise (1 now allowed, 2 now blocked); " +
                  std::to_string(unreadable) +
                  " lines could not be read as records (the first is line 5)\n"
                  "The log keeps only the first ten digits of a number, 16 characters of a name "
                  "and not which entry decided: each call is decided again on what it keeps.\n");

    // A change that an entry longer than the logged ten digits may undo is marked.
    test::WriteFile("Accept Always.txt", "");
    // This 13-digit block entry is longer than the ten logged digits, but the full number may have
    // matched it. So the change to allowed carries the uncertain note.
    test::WriteFile("Block.txt", "2125550100999\n");
    test::WriteFile("Calls Received.txt",
                    "12/07/2026 14:48:10,   LONG NUMBER     ,   212-555-0100,   Blocked\n");
    EXPECT_EQ(test::RunCheckTool({"replay"}).LineStarting("Calls Received.txt:1:"),
              "Calls Received.txt:1: 12/07/2026 14:48:10  212-555-0100  \"LONG NUMBER\"  Blocked, "
              "now Allowed: no entry matches (uncertain: an entry longer than the ten digits the "
              "log keeps may match)");
}

// ---- Logs the program did not write whole -------------------------------------------------

std::string Record(const std::string &time, const char *number, const char *decision = "Blocked") {
    // Records come from the program's own formatter, so their layout is exactly what the program
    // writes.
    char record[kCallRecordSize];
    FormatCallRecord(record, sizeof record, time.c_str(), "CALLER", number, decision);
    return record;
}

TEST_F(CheckCallsTest, NulBytesOfAPowerCutAreUnreadableAndTheRecordAfterThemIsRead) {
    // Built with a count, because a NUL character literal would give an empty string.
    const std::string nuls(600, '\0');
    test::WriteFile("Calls Received.txt",
                    Record("12/07/2026 14:48:10", "5550198801") + nuls + "\n" + nuls +
                        Record("12/07/2026 14:49:10", "5550198802") +
                        Record("12/07/2026 14:50:10", "5550198803").substr(0, 66) +
                        std::string("\0junk\n", 6) + Record("12/07/2026 14:51:10", "5550198804"));
    // The accept prefix 555-019 covers every logged number, all of them recorded as blocked, so
    // each replayed call turns allowed.
    test::WriteFile("Accept Always.txt", "555-019\n");
    test::WriteFile("Block.txt", "900\n");
    const char unreadable[] = "3 lines could not be read as records (the first is line 2; 3 hold "
                              "NUL bytes, as a power cut can leave)";
    std::vector<std::string> lines = test::RunCheckTool({"replay"}).Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].substr(0, 42), "Calls Received.txt:1: 12/07/2026 14:48:10 ");
    EXPECT_EQ(lines[1].substr(0, 42), "Calls Received.txt:3: 12/07/2026 14:49:10 ");
    EXPECT_EQ(lines[2].substr(0, 42), "Calls Received.txt:5: 12/07/2026 14:51:10 ");
    EXPECT_EQ(lines[3], "replayed 3 calls of Calls Received.txt against the lists as they are "
                        "now: 3 would be decided otherwise (3 now allowed, 0 now blocked); " +
                            std::string(unreadable));
    test::CheckRun report = test::RunCheckTool({"report"});
    EXPECT_EQ(report.LineStarting("Calls Received.txt:"),
              "Calls Received.txt: 3 calls from 12/07/2026 14:48:10 to 12/07/2026 14:51:10, 3 "
              "blocked (100%)");
    // The report prints the same unreadable-line sentence as replay.
    EXPECT_EQ(report.LineStarting("3 lines"), unreadable);
}

// A log of calls from numbers 5551000000 and on: number i calls (i % 7 + 1) times, a day
// apart from the 1st of March 2026 on.
std::string LogOfNumbers(int numbers) {
    std::string log;
    for (int i = 0; i < numbers; i++) {
        std::string number = std::to_string(5551000000LL + i);
        // Number i is logged i % 7 + 1 times. So ten numbers give 28 + 6 = 34 calls, and 500
        // rounds give 17,000.
        for (int call = 0; call <= i % 7; call++) {
            char time[kCallTimeSize];
            // The time of day comes from i: hour i / 60 % 24, minute i % 60. So i = 2876 calls at
            // 23:56 on each of its days. Numbers with i divisible by 3 are logged as blocked.
            snprintf(time, sizeof time, "03/%02d/2026 %02d:%02d:00", call + 1, i / 60 % 24, i % 60);
            log += Record(time, number.c_str(), i % 3 ? "Allowed" : "Blocked");
        }
    }
    return log;
}

TEST_F(CheckCallsTest, ReportHoldsMemoryForTheNumbersNotForTheCalls) {
    std::string log;
    for (int round = 0; round < 500; round++)
        log += LogOfNumbers(10); // 17,000 calls of 10 numbers
    test::WriteFile("Calls Received.txt", log);
    test::CheckRun roomy = test::RunCheckTool({"report"});
    ASSERT_EQ(roomy.code, 0) << roomy.err;
    // 49,152 bytes for 17,000 calls leaves under three bytes per call. The report's output must
    // still match the roomy run byte for byte.
    sim::SetLargestBlock(48 * 1024); // less than a block for every call
    test::CheckRun tight = test::RunCheckTool({"report"});
    EXPECT_EQ(tight.code, 0) << tight.err;
    EXPECT_EQ(tight.out, roomy.out);
    EXPECT_EQ(roomy.LineStarting("Calls Received.txt:").substr(0, 27),
              "Calls Received.txt: 17000 c");
}

TEST_F(CheckCallsTest, ReportOfMoreNumbersThanItsMemoryHoldsReadsTheLogInShares) {
    // For i = 2876, 2876 % 7 = 6 gives seven calls, and 2876 % 3 = 2 gives none blocked; that row
    // is checked below.
    test::WriteFile("Calls Received.txt", LogOfNumbers(3000));
    test::CheckRun roomy = test::RunCheckTool({"report"});
    ASSERT_EQ(roomy.code, 0) << roomy.err;
    sim::SetLargestBlock(48 * 1024); // a table of about a thousand numbers at most
    test::CheckRun tight = test::RunCheckTool({"report"});
    EXPECT_EQ(tight.code, 0) << tight.err;
    // Equal output shows that reading the log in shares changes nothing in the report.
    EXPECT_EQ(tight.out, roomy.out);
    // The most frequent: seven calls each, the one latest in the day first.
    EXPECT_EQ(roomy.LineStarting("  555-100-2876"), "  555-100-2876       7        0  03/01/2026 "
                                                    "23:56:00  03/07/2026 23:56:00");
}

// The log has three calls on one early day, ten daily calls across a later run of ten days, and
// one call on a far-off day. The chart must span only the ten-day run and name the days on either
// side in its note.
TEST_F(CheckCallsTest, TheChartSpansTheDaysWithCallsAndSaysWhatItLeavesOut) {
    std::string log = Record("02/01/2020 10:00:00", "5550198801") +
                      Record("02/01/2020 11:00:00", "5550198801") +
                      Record("02/01/2020 12:00:00", "5550198801");
    for (int day = 1; day <= 10; day++)
        log += Record("01/" + std::string(day < 10 ? "0" : "") + std::to_string(day) +
                          "/2026 09:00:00",
                      "5550198802", "Allowed");
    log += Record("12/31/9999 23:59:59", "5550198803"); // one stray date
    test::WriteFile("Calls Received.txt", log);
    ASSERT_EQ(test::RunCheckTool({"report", "--html", "page.html"}).code, 0);
    std::string page = test::ReadFile("page.html");
    // Counts the chart's day groups, searching again from one past each match.
    size_t days = 0;
    for (size_t at = page.find("<g class=\"day\""); at != std::string::npos;
         at = page.find("<g class=\"day\"", at + 1))
        days++;
    EXPECT_EQ(days, 10u);
    // The chart labels days in year-month-day form, unlike the log.
    EXPECT_NE(page.find("data-date=\"2026-01-01\""), std::string::npos);
    EXPECT_NE(page.find("<p class=\"note\">The chart leaves out 3 calls on 1 day before it "
                        "(02/01/2020) and 1 call on 1 day after it (12/31/9999); the tables "
                        "count them.</p>"),
              std::string::npos);
}

} // namespace
