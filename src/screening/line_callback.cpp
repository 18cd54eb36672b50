// LineCallback: the telephony API's line callback. Logs every message, hands the line's own
// (a closed or removed line, a reinitialisation) to the line's recovery, and, while screening
// is on and the line is open, follows the newest call: identifies the caller when the caller ID
// arrives, answers a blocked caller, plays the message once connected, hangs up, and releases
// the call when the drop has completed. A caller who hangs up before the answer is noted in the
// log; every other failed check ends the program.
#include "screening/screening.h"

#include "app/status.h"
#include "common/state.h"
#include "diag/errhan.h"
#include "playback/player.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char kReallocMessage[] = "F - Error during realloc.";
const char kPlayFailureTag[] = "MLC 760";
const char kPlayFailureMessage[] = "F - Error playing zap message.";

// Judges a result; a failed check ends the program. True when it failed (the caller returns).
// A handle refused because the system closed the line under the call is the line's loss.
static bool Fails(LONG value, DWORD code, const char *tag, const char *message) {
    if (LineClosedUnderCall(value))
        return true;
    if (!ErrHan(&value, code, tag, message))
        return false;
    ReportLogFailures(); // what the logs lost is told before the end
    ShutdownAndExit();
    return true;
}

static void LogLineEvent(DWORD dwMsg, DWORD_PTR dwParam1, DWORD_PTR dwParam2) {
    char timeText[kCallTimeSize];
    FormatCallTime(timeText);
    WriteLogEntry(EVENT_LOG, "MLC 800",
                  "%s LineCallback event: dwMsg = %d, dwParam1 = %d, dwParam2 = %d\n", timeText,
                  (int)dwMsg, (int)(DWORD)dwParam1, (int)(DWORD)dwParam2);
}

// A line may report a call whose far end has gone as disconnected and keep it so until it is
// dropped, also one whose caller gave up while it rang: the handler takes such a call for idle.
static bool CallIsOver(DWORD state) {
    return state == LINECALLSTATE_IDLE || state == LINECALLSTATE_DISCONNECTED;
}

static CallProgress NextCallProgress(DWORD dwMsg, DWORD state, CallProgress previous) {
    if (dwMsg == LINE_APPNEWCALL)
        return previous <= kAnnounced ? kAnnounced : kNothingFollowed;
    if (dwMsg == LINE_CALLSTATE && state == LINECALLSTATE_OFFERING)
        return previous == kAnnounced ? kOffered : kNothingFollowed;
    if (dwMsg == LINE_CALLSTATE && CallIsOver(state))
        return previous == kOffered ? kRangOut : kNothingFollowed;
    return kNothingFollowed;
}

static LONG FillCallInfo(void *block, void *) {
    return lineGetCallInfoA(g_state.hCall, (LPLINECALLINFO)block);
}

static LONG FillWaveOutId(void *block, void *line) {
    return lineGetIDA(*(const HLINE *)line, 0, 0, LINECALLSELECT_LINE, (LPVARSTRING)block,
                      "wave/out");
}

// Fetches the call information of hCall; null after a failure that ends the program.
static LINECALLINFO *FetchCallInfo(void) {
    void *record;
    DWORD size;
    LONG result = FetchRecord(kLineCallInfoFixedSize, CallInfoFixedSize(g_state.lineVersion),
                              FillCallInfo, NULL, &record, &size);
    if (!record) {
        Fails(0, cond::NZ, "MLC 540", kReallocMessage);
        return NULL;
    }
    if (result != 0) {
        free(record);
        Fails(result, cond::F, "MLC 560", "F - Error during lineGetCallInfo.");
        return NULL;
    }
    // The block's own size, not what the platform left in it, bounds every text read from it.
    LINECALLINFO *info = (LINECALLINFO *)record;
    info->dwTotalSize = size;
    return info;
}

// A blocked caller who hung up while being answered: the answer failed because there was no
// call left to answer. The record stands; the call's idle state releases it.
static void NoteHungUpBeforeAnswer(LONG value) {
    LogReport(value, "MLC 840", "I - The caller hung up before the answer.");
}

static void OnCallerId(DWORD hDevice) {
    if (hDevice != (DWORD)g_state.hCall) {
        Fails(0, cond::F, "MLC 520", "F - Call handle mismatch.");
        return;
    }
    if (g_state.callInfoHandled)
        return; // the same call's caller ID once more
    g_state.callInfoHandled = 1;

    LINECALLINFO *info = FetchCallInfo();
    if (!info)
        return;
    ReadCallerId(info);
    free(info);

    Verdict verdict = ScreenCaller();
    if (verdict == VERDICT_ALLOWED) {
        NoteCallDecided(verdict);
        LogCall(g_state.callerName, g_state.callerNumber, "Allowed");
        return; // left ringing
    }
    // The answer first: the status line and the record wait for it. The record is written
    // before the answer is judged, so a failed answer still leaves it.
    LONG result = lineAnswer(g_state.hCall, NULL, 0);
    g_state.answerRequestId = result;
    NoteCallDecided(verdict);
    LogCall(g_state.callerName, g_state.callerNumber, "Blocked");
    // An offered call can be answered: one that cannot is no longer offered.
    if (result == (LONG)LINEERR_INVALCALLSTATE) {
        NoteHungUpBeforeAnswer(result);
        return;
    }
    Fails(result, cond::NN, "MLC 580", "F - Error during lineAnswer.");
}

WaveIdAnswer ReadWaveOutId(HLINE line, DWORD *deviceId, LONG *result) {
    void *record;
    DWORD size;
    *result =
        FetchRecord(kVarStringFixedSize, kVarStringFixedSize, FillWaveOutId, &line, &record, &size);
    if (!record)
        return WAVE_ID_NO_MEMORY;
    const VARSTRING *id = (const VARSTRING *)record;
    // The id is read where the record says it is, but never from outside the block.
    DWORD offset = id->dwStringOffset;
    bool inside = offset >= kVarStringFixedSize && offset <= size - sizeof(DWORD);
    if (*result == 0 && inside)
        memcpy(deviceId, (const BYTE *)record + offset, sizeof(DWORD));
    free(record);
    if (*result != 0)
        return WAVE_ID_FAILED;
    if (!inside) {
        *result = (LONG)offset;
        return WAVE_ID_OUTSIDE;
    }
    return WAVE_ID_READ;
}

// The id of the line's wave-out device, in *deviceId; false after a failure.
static bool FetchWaveOutId(DWORD *deviceId) {
    LONG result;
    WaveIdAnswer answer = ReadWaveOutId(g_state.hLine, deviceId, &result);
    if (answer == WAVE_ID_NO_MEMORY) {
        Fails(0, cond::NZ, "MLC 720", kReallocMessage);
        return false;
    }
    if (answer != WAVE_ID_READ)
        return !Fails(result, cond::F, "MLC 740", "F - Error during lineGetID.");
    return true;
}

// A drop that has ended, one way or the other: no request pending, the call's tracking cleared.
static void ForgetDrop(void) {
    g_state.dropRequestId = 0;
    g_state.dropCall = 0;
    g_state.callInfoHandled = 0;
}

// What a completed drop leaves besides: the dropped call released and its handle forgotten. A
// call announced since keeps its handle: the drop was not for it.
static void FinishDrop(void) {
    HCALL call = g_state.dropCall;
    ForgetDrop();
    if (call == 0)
        return;
    if (g_state.hCall == call)
        g_state.hCall = 0;
    LONG result = lineDeallocateCall(call);
    NoteCallReleased();
    Fails(result, cond::Z, "MLC 340", "F - Error hanging up line.");
}

// A provider's refusal, at once or in the drop's reply, to drop a call that is idle already.
static bool RefusedAsIdle(LONG result) {
    return result == (LONG)LINEERR_INVALCALLSTATE;
}

// Drops the followed call; the drop's reply completes it. A line may refuse to drop a call that
// is idle already (one that rang out, or whose caller hung up during the message): such a call
// is as good as dropped.
static void DropCall(const char *tag, const char *message) {
    LONG result = lineDrop(g_state.hCall, NULL, 0);
    g_state.dropRequestId = result;
    g_state.dropCall = g_state.hCall;
    if (RefusedAsIdle(result)) {
        FinishDrop();
        return;
    }
    Fails(result, cond::NN, tag, message);
}

static void OnConnected(void) {
    DWORD deviceId = 0;
    if (!FetchWaveOutId(&deviceId))
        return;
    if (PlayWaveMessage((WORD)deviceId, MessageForBlockedCaller()) == 0) {
        Fails(0, cond::F, kPlayFailureTag, kPlayFailureMessage);
        return; // the call is dropped by the shutdown
    }
    DropCall("MLC 780", "S - Error hanging up line.");
}

static void OnIdle(void) {
    if (!g_state.callInfoHandled && g_state.callProgress != kRangOut)
        return;
    g_state.callProgress = kNothingFollowed;
    g_state.callInfoHandled = 0;
    DropCall("MLC 700", "F - Error during lineDrop.");
}

// A request id of 0 means "none pending": a reply never matches it.
static bool IsPending(LONG field, LONG requestId) {
    return field != 0 && field == requestId;
}

// The answer's reply and the call's end come in either order: a failed answer of a call that
// is over already is a caller who hung up first; otherwise the call's next state tells.
static void OnAnswerFailed(LONG outcome) {
    if (g_state.callOver)
        NoteHungUpBeforeAnswer(outcome);
    else
        g_state.answerHeld = outcome;
}

// A failed answer held until this state of the call: over, the caller hung up first; anything
// else, the answer failed on a call still there. False when that ended the program.
static bool JudgeHeldAnswer(bool over) {
    LONG held = g_state.answerHeld;
    g_state.answerHeld = 0;
    if (over) {
        NoteHungUpBeforeAnswer(held);
        return true;
    }
    return !Fails(held, cond::F, "MLC 300", "F - Error during lineAnswer.");
}

static void OnCallState(DWORD state) {
    bool over = CallIsOver(state);
    if (g_state.answerHeld && !JudgeHeldAnswer(over))
        return;
    if (over) {
        g_state.callOver = 1;
        OnIdle();
    } else if (state == LINECALLSTATE_CONNECTED) {
        OnConnected();
    }
}

static void OnNewCall(DWORD hDevice, DWORD_PTR dwParam2) {
    if (g_state.answerHeld)
        JudgeHeldAnswer(true); // a new call: the one the answer failed on is over
    g_state.hLine = (HLINE)hDevice;
    g_state.hCall = (HCALL)dwParam2;
    g_state.callOver = 0;
}

static void OnReply(LONG requestId, LONG outcome) {
    if (IsPending(g_state.answerRequestId, requestId)) {
        g_state.answerRequestId = 0;
        if (outcome != 0) {
            OnAnswerFailed(outcome);
            return;
        }
    }
    if (!IsPending(g_state.dropRequestId, requestId))
        return;
    if (outcome != 0 && !RefusedAsIdle(outcome)) {
        ForgetDrop();
        Fails(outcome, cond::F, "MLC 320", "W - Error during ignoring call lineDrop.");
        return;
    }
    FinishDrop();
}

// While screening is on: the message's part in the life of the followed call.
static void FollowCall(DWORD hDevice, DWORD dwMsg, DWORD param1, DWORD_PTR dwParam2) {
    g_state.callProgress = NextCallProgress(dwMsg, param1, g_state.callProgress);
    switch (dwMsg) {
    case LINE_APPNEWCALL:
        OnNewCall(hDevice, dwParam2);
        break;
    case LINE_CALLINFO:
        if (param1 == LINECALLINFOSTATE_CALLERID)
            OnCallerId(hDevice);
        break;
    case LINE_CALLSTATE:
        OnCallState(param1);
        break;
    case LINE_REPLY:
        OnReply((LONG)param1, (LONG)(DWORD)dwParam2);
        break;
    }
}

void CALLBACK LineCallback(DWORD hDevice, DWORD dwMsg, DWORD_PTR dwCallbackInstance,
                           DWORD_PTR dwParam1, DWORD_PTR dwParam2, DWORD_PTR dwParam3) {
    (void)dwCallbackInstance;
    LogLineEvent(dwMsg, dwParam1, dwParam2);
    FollowLine(hDevice, dwMsg, (DWORD)dwParam1, (DWORD)dwParam2, (DWORD)dwParam3);
    // While the line is down, what was queued of its calls is past; once the shutdown has
    // begun, the call is the shutdown's to release.
    if (g_state.screening && !g_state.lineDown && !g_state.shutdownStarted)
        FollowCall(hDevice, dwMsg, (DWORD)dwParam1, dwParam2);
    // Only once the steps are done: no box may open between an answer and its judgement.
    ReportLogFailures();
}
