// The call log that replay and report read: the input's bytes are "Calls Received.txt". Every
// record read must be one the program writes, in the order of the file's lines; the counts of
// unreadable lines must add up; reading it again gives the same records; and replay and report
// (with its page) run over it to the end and give back every block they took.
#include "check/check.h"
#include "fuzz_support.h"
#include "platform/sim/memory.h"
#include "platform/sim/sim.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

CallLog log; // its buffer is large for a fuzzer's stack

// The record is what LogCall would write for it: the layout gives the line back.
void CheckRecord(const CallRecord &record, int previousLine) {
    fuzz::Require(record.line >= 1 && record.line >= previousLine, "records in the file's order");
    fuzz::Require(record.line <= log.lineNumber, "a record's line is one read");
    fuzz::Require(memchr(record.name, '\0', sizeof record.name) != nullptr, "a terminated name");
    fuzz::Require(memchr(record.number, '\0', sizeof record.number) != nullptr,
                  "a terminated number");
    fuzz::Require(fuzz::IsNormalizedNumber(record.number) && strlen(record.number) <= 10,
                  "the number as the log keeps it");
    fuzz::Require(record.month >= 1 && record.month <= 12 && record.day >= 1 && record.day <= 31 &&
                      record.hour >= 0 && record.hour <= 23,
                  "a date and an hour that exist");
    char again[kCallRecordSize];
    FormatCallRecord(again, sizeof again, record.time, record.name, record.number,
                     record.blocked ? "Blocked" : "Allowed");
    fuzz::Require(strncmp(again, record.time, strlen(record.time)) == 0, "the time written again");
}

// Reads to the end; returns how many records there were, *blocked of them "Blocked".
int ReadAll(int *blocked) {
    CallRecord record;
    int records = 0, line = 0;
    *blocked = 0;
    while (ReadCallRecord(&log, &record)) {
        CheckRecord(record, line);
        line = record.line;
        records++;
        *blocked += record.blocked;
    }
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::EnterWorkDirectory();
    fuzz::WriteBytes(kCallsLogName, data, size);
    sim::Reset();
    g_state = ScreeningState();

    fuzz::Require(OpenCallLog(&log, kCallsLogName), "the log opens");
    int blocked, blockedAgain;
    int records = ReadAll(&blocked);
    fuzz::Require(log.unreadable >= 0 && log.unreadable <= log.lineNumber, "unreadable lines");
    fuzz::Require(log.nulLines <= log.unreadable, "lines with NUL bytes are unreadable");
    fuzz::Require((log.unreadable == 0) == (log.firstUnreadable == 0), "the first unreadable");
    fuzz::Require(records + log.unreadable <= (int)size, "no more lines than bytes");
    int unreadable = log.unreadable;
    RewindCallLog(&log);
    fuzz::Require(ReadAll(&blockedAgain) == records && blockedAgain == blocked &&
                      log.unreadable == unreadable,
                  "the same again");
    CloseCallLog(&log);

    char *text = nullptr;
    size_t textSize = 0;
    FILE *out = open_memstream(&text, &textSize);
    int replayed = ReplayLog(kCallsLogName, out, out);
    int reported = ReportLog(kCallsLogName, "page.html", out, out);
    fclose(out);
    free(text);
    // Without lists every call is allowed now: each blocked one counts as changed.
    fuzz::Require(replayed == (blocked > 0 || unreadable > 0 ? kExitFindings : kExitClean),
                  "replay's exit code");
    fuzz::Require(reported == kExitClean, "report counts any log");
    fuzz::Require(sim::HeldBlocks() == 0, "report gives back every block");
    return 0;
}
