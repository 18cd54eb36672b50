// The line that goes away: when the telephony system closes the open line, removes its device
// or reinitialises, the line handler forgets the handles that went with it, tells the user once,
// and opens a line again by modem discovery: at once after a reinitialisation or when a device
// comes, otherwise on the main dialog's timer, every kLineRetryMs. Screening goes on as the
// button says as soon as the line is open again.
#include "screening/screening.h"

#include "app/status.h"
#include "common/state.h"
#include "diag/errhan.h"

#include <stdio.h>
#include <string.h>

static const char kLineDownTitle[] = "Ringward - line down";
static const char kRetryFailedFormat[] = "W - The voice modem's line could not be opened "
                                         "again.  Ringward tries again every %u seconds.\n%s: %s";
enum : UINT { kMsPerSecond = 1000 };

// The window's title says whether the line is down; the dialog's own caption otherwise. The
// status line says it first.
static void ShowLineState(void) {
    if (g_state.mainWindow)
        SetWindowTextA(g_state.mainWindow, g_state.lineDown ? kLineDownTitle : kDisplayName);
    ShowStatus();
}

// The next try: soon, or after the usual pause. A window timer, so that a try never runs
// inside another piece of work, and the queue's messages of the lost line go first.
static void ScheduleRetry(UINT elapseMs) {
    SetTimer(g_state.mainWindow, kLineRetryTimer, elapseMs, NULL);
}

// The line and its calls are gone; so are the requests on them, whose replies match nothing.
static void ForgetLineHandles(void) {
    g_state.hCall = 0;
    g_state.hLine = 0;
    g_state.dropCall = 0;
    g_state.callProgress = kNothingFollowed;
    g_state.callInfoHandled = 0;
    g_state.answerRequestId = 0;
    g_state.dropRequestId = 0;
    g_state.callOver = 0;
    g_state.answerHeld = 0;
}

// The one report of an outage, made once its state is set: the box runs the message loop, in
// which the retry timer may already try again.
static void LoseLine(LONG value, UINT retryMs) {
    bool wasDown = g_state.lineDown != 0;
    ForgetLineHandles();
    g_state.lineDown = 1;
    ScheduleRetry(retryMs);
    if (wasDown)
        return;
    g_state.lineDownTold = 0;
    ShowLineState();
    ErrHan(&value, cond::F, "MLC 820",
           "W - The voice modem's line was closed.  Screening resumes when it can be opened "
           "again.");
}

// The system asks every application to end its use of the API and register again; the usage
// handle closes the line and deletes the calls with it.
static void Reinitialise(void) {
    LONG result = 0;
    if (g_state.hLineApp != 0) {
        result = lineShutdown(g_state.hLineApp);
        g_state.hLineApp = 0;
    }
    LoseLine(result, kLineRetryAtOnceMs);
}

// The line answers for itself: a request about the line, of no consequence.
static bool LineHandleIsGone(void) {
    VARSTRING probe;
    memset(&probe, 0, sizeof probe);
    probe.dwTotalSize = sizeof probe;
    LONG result = lineGetIDA(g_state.hLine, 0, 0, LINECALLSELECT_LINE, &probe, "wave/out");
    return result == (LONG)LINEERR_INVALLINEHANDLE;
}

bool GoneWithTheLine(LONG result) {
    if (result != (LONG)LINEERR_INVALCALLHANDLE && result != (LONG)LINEERR_INVALLINEHANDLE)
        return false;
    return g_state.hLine != 0 && LineHandleIsGone();
}

bool LineClosedUnderCall(LONG result) {
    if (g_state.shutdownStarted || !GoneWithTheLine(result))
        return false;
    LoseLine(0, kLineRetryMs);
    return true;
}

void FollowLine(DWORD hDevice, DWORD dwMsg, DWORD param1, DWORD param2, DWORD param3) {
    if (g_state.shutdownStarted)
        return; // the shutdown releases what is held; nothing is opened again
    switch (dwMsg) {
    case LINE_CLOSE: // the handle and its calls' handles are no longer valid
        if (g_state.hLine != 0 && hDevice == (DWORD)g_state.hLine)
            LoseLine(0, kLineRetryMs);
        break;
    case LINE_REMOVE: // follows the LINE_CLOSE of a line open on the device
        if (g_state.hLine != 0 && param1 == g_state.lineDevice)
            LoseLine(0, kLineRetryMs);
        break;
    case LINE_LINEDEVSTATE:
        // Only a REINIT with dwParam2 0 asks for the shutdown; otherwise TAPI made it of a
        // newer message for an older usage, and dwParam2 and dwParam3 are that message's.
        if ((param1 & LINEDEVSTATE_REINIT) && param2 == 0)
            Reinitialise();
        else if ((param1 & LINEDEVSTATE_REINIT) && param2 == LINE_CREATE)
            FollowLine(hDevice, LINE_CREATE, param3, 0, 0);
        break;
    case LINE_CREATE: // a device that comes (back) has a new id
        if (param1 >= g_state.numDevs)
            g_state.numDevs = param1 + 1;
        if (g_state.lineDown)
            ScheduleRetry(kLineRetryAtOnceMs);
        break;
    }
}

// Told once per outage: which check failed, after the message.
static void ReportRetryFailure(const HeldReport *held) {
    char message[kReportSize];
    snprintf(message, sizeof message, kRetryFailedFormat, kLineRetryMs / kMsPerSecond, held->tag,
             held->message);
    LONG value = held->value;
    ErrHan(&value, cond::F, "ROL 320", message);
}

void RetryLine(void) {
    if (g_state.shutdownStarted)
        return;
    if (!g_state.lineDown) {
        KillTimer(g_state.mainWindow, kLineRetryTimer);
        return;
    }
    ScheduleRetry(kLineRetryMs);
    HeldReport held = {NULL, 0, NULL};
    if (ReopenModemLine(&held) == 0) {
        g_state.lineDown = 0;
        KillTimer(g_state.mainWindow, kLineRetryTimer);
        ShowLineState();
        LogReport((LONG)g_state.lineDevice, "ROL 300", "I - The voice modem's line is open again.");
        return;
    }
    // A device that is simply not there is what the outage's report said already.
    if (!held.tag || g_state.lineDownTold)
        return;
    g_state.lineDownTold = 1;
    ReportRetryFailure(&held);
}
