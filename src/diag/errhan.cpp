// ErrHan: the one judge of results, and the writer of failure and information reports.
#include "diag/errhan.h"

#include "common/state.h"

#include <stdio.h>
#include <string.h>

const char kDisplayName[] = "Ringward";

static const UINT kReportBoxStyle = MB_ICONERROR | MB_SETFOREGROUND;
static const size_t kLongMessage = 12; // from this length an unknown code replaces the message

// Does value meet code? An unlisted code never does, and I has nothing to meet.
static bool CheckPasses(DWORD code, LONG value) {
    switch (code) {
    case cond::Z:
    case cond::ZU:
        return value == 0;
    case cond::NZ:
        return value != 0;
    case cond::NN:
        return value >= 0;
    case cond::GT:
        return value > 0;
    case cond::TF:
    case cond::ONE:
        return value == 1;
    case cond::NM1:
        return value != -1;
    default:
        return false; // F, and every code the checker does not know
    }
}

static bool IsKnownCode(DWORD code) {
    switch (code) {
    case cond::F:
    case cond::I:
    case cond::Z:
    case cond::ZU:
    case cond::NZ:
    case cond::NN:
    case cond::GT:
    case cond::TF:
    case cond::ONE:
    case cond::NM1:
        return true;
    default:
        return false;
    }
}

// A report's entry in the event log, when there is one.
static void LogReportText(const char *text) {
    if (!g_state.eventLog)
        return;
    char entry[kLogEntrySize];
    snprintf(entry, sizeof entry, "%s\n\n", text);
    PlatformAppendEntry(g_state.eventLog, entry);
}

// A report whose own entry cannot be written is still shown: the box is all the user gets, and
// no second report follows.
static void WriteReport(const char *text) {
    LogReportText(text);
    MessageBoxA(NULL, text, kDisplayName, kReportBoxStyle);
}

static const char *TimeText(void) {
    __time64_t now = _time64(NULL);
    const char *timeText = _ctime64(&now);
    return timeText ? timeText : "";
}

// The failure form; the system error is read now, after the time was rendered.
static void FormatFailure(char report[kReportSize], LONG value, const char *tag,
                          const char *message) {
    const char *timeText = TimeText();
    int lastError = (int)GetLastError();
    snprintf(report, kReportSize, "%s%s: %d, %s: %s\nGLE = %d", timeText, kDisplayName, (int)value,
             tag ? tag : "", message ? message : "", lastError);
}

// A failed check leaves -1 in the value, but ZU leaves it as it was.
static int Failed(LONG *value, DWORD code) {
    if (code != cond::ZU && value)
        *value = -1;
    return 1;
}

int ErrHan(LONG *value, DWORD code, const char *tag, const char *message) {
    LONG original = value ? *value : 0;
    if (code != cond::I && CheckPasses(code, original)) {
        if (value)
            *value = 0;
        return 0;
    }
    if (!message)
        message = "";

    char unknownCode[32];
    if (!IsKnownCode(code) && strlen(message) >= kLongMessage) {
        snprintf(unknownCode, sizeof unknownCode, "ERRHAN:%X", (unsigned)code);
        message = unknownCode;
    }

    char report[kReportSize];
    if (code == cond::I)
        snprintf(report, sizeof report, "%s%s: %s", TimeText(), kDisplayName, message);
    else
        FormatFailure(report, original, tag, message);
    WriteReport(report);
    return code == cond::I ? 0 : Failed(value, code);
}

int ErrHanInto(HeldReport *held, LONG *value, DWORD code, const char *tag, const char *message) {
    if (!held)
        return ErrHan(value, code, tag, message);
    LONG original = *value;
    if (CheckPasses(code, original)) {
        *value = 0;
        return 0;
    }
    if (!held->tag)
        *held = HeldReport{tag, original, message};
    return Failed(value, code);
}

void LogReport(LONG value, const char *tag, const char *message) {
    if (!g_state.eventLog)
        return;
    char report[kReportSize];
    FormatFailure(report, value, tag, message);
    LogReportText(report);
}
