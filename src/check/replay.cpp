// ringward-check replay [LOG]: every logged call decided again by the screening decision on the
// lists of the current folder as they are now, and each call whose verdict would change, with
// the entry that now decides: the what-if after editing a list.
#include "check/check.h"

#include <string.h>

// Whether a number the log cut to its ten digits might have met an entry longer than that.
static int CutMayMatter(const char *number) {
    // Only a number of exactly kRecordDigits characters can have been cut; a shorter one was
    // logged whole, so no longer entry leaves its verdict in doubt.
    if (strlen(number) != (size_t)kRecordDigits)
        return 0;
    // An entry that begins with the kept digits and goes on past them counts, in either list: for
    // the kept "5551234567", the entry "55512345678" gives 1.
    for (int i = 0; i < g_state.acceptCount; i++)
        if (strlen(g_state.acceptList[i]) > (size_t)kRecordDigits &&
            strncmp(g_state.acceptList[i], number, kRecordDigits) == 0)
            return 1;
    for (int i = 0; i < g_state.blockCount; i++)
        if (strlen(g_state.blockList[i]) > (size_t)kRecordDigits &&
            strncmp(g_state.blockList[i], number, kRecordDigits) == 0)
            return 1;
    return 0;
}

// Writes one line per changed call: where the log has it, its time, number and name, then the old
// and new verdict. The deciding entry comes from the accept list when the call is now allowed, and
// from the block list when it is now blocked.
static void SayChange(FILE *out, const char *logName, const CallRecord *call, const Lists *lists,
                      Verdict now, int entry) {
    char name[kLoggedNameSize], shown[kShownSize];
    // The name is trimmed in a copy, so the call record stays as the log gave it.
    memcpy(name, call->name, sizeof name);
    TrimWhitespace(name); // the log fills it to 16
    fprintf(out, "%s:%d: %s  %-12s  %s  %s, now %s", logName, call->line, call->time, call->shown,
            Quoted(name, shown), call->blocked ? "Blocked" : "Allowed",
            now == VERDICT_BLOCKED ? "Blocked" : "Allowed");
    if (entry < 0)
        fprintf(out, ": no entry matches");
    else if (now == VERDICT_ALLOWED)
        fprintf(out, " by %s:%d (entry %s)", lists->accept.name, lists->accept.entryLine[entry],
                g_state.acceptList[entry]);
    else
        fprintf(out, " by %s:%d (entry %s)", lists->block.name, lists->block.entryLine[entry],
                g_state.blockList[entry]);
    // The uncertainty note goes on any changed line whose number may have been cut, whichever way
    // the verdict turned.
    fprintf(out, "%s\n",
            CutMayMatter(call->number) ? " (uncertain: an entry longer than the ten digits the "
                                         "log keeps may match)"
                                       : "");
}

int ReplayLog(const char *logPath, FILE *out, FILE *err) {
    char shown[kShownPathSize];
    const char *logName = ShownPath(logPath, shown);
    CallLog log;
    if (!OpenCallLog(&log, logPath)) {
        fprintf(err, "ringward-check: cannot read %s\n", logName);
        return kExitUsage;
    }
    Lists lists;
    // The lists are read before the first call is decided, and the lines and entries SayChange
    // names come from them.
    ReadLists("", &lists, NULL);
    int calls = 0, nowAllowed = 0, nowBlocked = 0;
    CallRecord call;
    while (ReadCallRecord(&log, &call)) {
        calls++;
        // Each record's number goes into g_state.callerNumber, which DecideCaller is called after;
        // snprintf cuts it to the field's size.
        snprintf(g_state.callerNumber, sizeof g_state.callerNumber, "%s", call.number);
        int entry;
        Verdict now = DecideCaller(&entry);
        // A call whose verdict stays the same counts only in calls and prints nothing.
        if ((now == VERDICT_BLOCKED) == call.blocked)
            continue;
        if (now == VERDICT_BLOCKED)
            nowBlocked++;
        else
            nowAllowed++;
        SayChange(out, logName, &call, &lists, now, entry);
    }
    CloseCallLog(&log);

    // For example, 3 calls now allowed and 1 now blocked give 4.
    int changed = nowAllowed + nowBlocked;
    fprintf(out, "replayed %d call%s of %s against the lists as they are now: ", calls,
            calls == 1 ? "" : "s", logName);
    if (changed == 0)
        fprintf(out, "none would be decided otherwise");
    else
        fprintf(out, "%d would be decided otherwise (%d now allowed, %d now blocked)", changed,
                nowAllowed, nowBlocked);
    char unreadable[kFindingSize];
    if (log.unreadable > 0)
        fprintf(out, "; %s", UnreadableText(&log, unreadable));
    fprintf(out,
            "\nThe log keeps only the first ten digits of a number, %d characters of a name "
            "and not which entry decided: each call is decided again on what it keeps.\n",
            kRecordNameWidth);
    if (!lists.block.present)
        fprintf(out, "note: %s is missing: the program does not start without it\n",
                kBlockFileName);
    // Any changed verdict or any unreadable record gives kExitFindings rather than kExitClean.
    return changed > 0 || log.unreadable > 0 ? kExitFindings : kExitClean;
}
