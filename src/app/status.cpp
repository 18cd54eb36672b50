// The main dialog's status line: its lines, formatted from the state record, and the events
// that change them. The line is written when something changes it (a call decided, screening
// switched, the window activated, a call over, the lists reloaded), never on a timer. A caller's
// name and the modem's maker come from outside: control bytes never reach the window, and the
// controls show "&" as it is.
#include "app/status.h"

#include "app/message_check.h"
#include "app/resource.h"
#include "common/state.h"
#include "lists/lists.h"

#include <stdio.h>
#include <string.h>

enum : int { kWhenSize = 16 }; // "12/31 23:59" and its NUL

// A local date as yyyymmdd.
static int DayOf(const struct tm *local) {
    return (local->tm_year + 1900) * 10000 + (local->tm_mon + 1) * 100 + local->tm_mday;
}

// The local date of a time as yyyymmdd; 0 when it has none.
static int LocalDay(__time64_t when) {
    const struct tm *local = _localtime64(&when);
    return local ? DayOf(local) : 0;
}

// "14:52" on the day today stands for, "12/06 14:52" on another.
static void FormatWhen(char *out, __time64_t when, int today) {
    const struct tm *local = _localtime64(&when);
    if (!local ||
        strftime(out, kWhenSize, DayOf(local) == today ? "%H:%M" : "%m/%d %H:%M", local) == 0)
        out[0] = '\0';
}

// A text from outside, cut to at most chars characters, control bytes made '?'.
static void CopyShown(char *out, size_t size, const char *text, size_t chars) {
    size_t n = 0;
    for (; text[n] && n < chars && n + 1 < size; n++) {
        unsigned char c = (unsigned char)text[n];
        out[n] = c < 0x20 || c == 0x7F ? '?' : (char)c;
    }
    out[n] = '\0';
}

// The number as the user reads it: the word for a letter, a ten-digit number in its groups.
static void FormatNumber(char *out, size_t size, const char *number) {
    const char *label = CallerNumberLabel(number);
    if (label)
        snprintf(out, size, "%s", label);
    else if (strlen(number) == 10)
        snprintf(out, size, "%.3s-%.3s-%.4s", number, number + 3, number + 6);
    else
        CopyShown(out, size, number, size - 1);
}

// What the lists need of the user, or nothing: a reload that failed or waits, an edit to load.
static const char *ListsAlert(void) {
    if (g_state.reloadFailed)
        return "Lists not reloaded: Block.txt cannot be read.";
    if (g_state.reloadPending)
        return "The lists are reloaded when this call ends.";
    switch (g_state.listsChanged) {
    case kAcceptListChanged:
        return "Accept Always.txt has changed: reload the lists.";
    case kBlockListChanged:
        return "Block.txt has changed: reload the lists.";
    case kAcceptListChanged | kBlockListChanged:
        return "Both lists have changed: reload the lists.";
    default:
        return "";
    }
}

// What needs the user, or an empty line: the line down, then the lists.
static void FormatAlerts(char *line) {
    const char *lists = ListsAlert();
    snprintf(line, kStatusTextSize, "%s%s%s", g_state.lineDown ? "The line is down." : "",
             g_state.lineDown && lists[0] ? " " : "", lists);
}

static void FormatScreening(char *line, int today) {
    const CallTally *t = &g_state.tally;
    int screened = t->day == today ? t->screened : 0;
    int blocked = t->day == today ? t->blocked : 0;
    char since[kWhenSize];
    FormatWhen(since, g_state.screeningSince, today);
    snprintf(line, kStatusTextSize, "%s%s%s Today: %d call%s, %d blocked.",
             g_state.screening ? "Screening since " : "Screening is off.",
             g_state.screening ? since : "", g_state.screening ? "." : "", screened,
             screened == 1 ? "" : "s", blocked);
}

// The last call: a long name is cut where the line would outgrow the window.
static void FormatLastCall(char *line, int today) {
    const CallTally *t = &g_state.tally;
    if (!t->last) {
        snprintf(line, kStatusTextSize, "Last call: none yet.");
        return;
    }
    char when[kWhenSize], number[kEntrySize + 8], name[kStatusNameChars + 1];
    FormatWhen(when, t->last, today);
    FormatNumber(number, sizeof number, t->lastNumber);
    CopyShown(name, sizeof name, t->lastName, kStatusNameChars);
    snprintf(line, kStatusTextSize, "Last call: %s %s %s %s", when,
             t->lastBlocked ? "Blocked" : "Allowed", number, name);
}

// The modem's maker, or an empty line before there is one.
static void FormatModem(char *line) {
    char maker[kManufacturerSize];
    CopyShown(maker, sizeof maker, g_state.manufacturer, sizeof maker - 1);
    snprintf(line, kStatusTextSize, "%s%s", maker[0] ? "Modem: " : "", maker);
}

void FormatStatusLines(char lines[kStatusLines][kStatusTextSize]) {
    int today = LocalDay(_time64(NULL));
    int n = 0;
    FormatAlerts(lines[n]);
    if (lines[n][0]) // the alerts' line only when there is one: the rest moves down
        n++;
    FormatScreening(lines[n++], today);
    FormatLastCall(lines[n++], today);
    FormatModem(lines[n++]);
    while (n < kStatusLines)
        lines[n++][0] = '\0';
}

void ShowStatus(void) {
    if (!g_state.mainWindow)
        return;
    char lines[kStatusLines][kStatusTextSize];
    FormatStatusLines(lines);
    for (int i = 0; i < kStatusLines; i++)
        SetWindowTextA(GetDlgItem(g_state.mainWindow, IDC_STATUS1 + i), lines[i]);
}

void NoteCallDecided(Verdict verdict) {
    CallTally *t = &g_state.tally;
    __time64_t now = _time64(NULL);
    int today = LocalDay(now);
    if (t->day != today) { // a new day counts from nothing
        t->day = today;
        t->screened = 0;
        t->blocked = 0;
    }
    t->screened++;
    t->lastBlocked = verdict == VERDICT_BLOCKED;
    t->blocked += t->lastBlocked;
    t->last = now;
    snprintf(t->lastNumber, sizeof t->lastNumber, "%s", g_state.callerNumber);
    snprintf(t->lastName, sizeof t->lastName, "%s", g_state.callerName);
    ShowStatus();
}

void NoteCallReleased(void) {
    // Not from inside the callback: a reload may show boxes, and the callback has steps left.
    if (g_state.mainWindow)
        PostMessageA(g_state.mainWindow, kBetweenCallsMessage, 0, 0);
}

// A call is followed: screening is on and a call has come that is not yet released.
static bool CallInProgress(void) {
    return g_state.screening && g_state.hCall != 0;
}

// A reloaded list may name messages the program has not looked at yet: they are checked as at
// start-up, so that a missing one is not first found by a blocked caller.
static void ReloadNow(void) {
    g_state.reloadPending = 0;
    g_state.reloadFailed = ReloadLists() != 0;
    g_state.listsChanged = ListsChangedOnDisk();
    ShowStatus();
    if (!g_state.reloadFailed)
        CheckMessageFiles();
}

void RequestListReload(void) {
    if (!CallInProgress()) {
        ReloadNow();
        return;
    }
    g_state.reloadPending = 1;
    ShowStatus();
}

void CheckLists(void) {
    if (g_state.reloadPending && !CallInProgress())
        ReloadNow();
    if (!CallInProgress())
        g_state.listsChanged = ListsChangedOnDisk();
    ShowStatus();
}
