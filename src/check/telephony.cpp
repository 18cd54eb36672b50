// What the telephony commands share: the heading of a report meant to be pasted whole (the
// checker's version, the system's true version), telephony results, versions and flag words in
// words, a device judged as discovery judges it, and how a variable-size record was fetched.
#include "check/check.h"

#include <string.h>

#ifndef RINGWARD_VERSION
#error "RINGWARD_VERSION is the program's version, from its resource script"
#endif

// Passed to InitializeTelephony as the name the program registers under.
const char kCheckAppName[] = "ringward-check";

enum : int { kSystemTextSize = 256, kServicePackSize = 128 };

// ntdll's RtlGetVersion tells the true version; GetVersionExA would say 6.2 from Windows 8.1 on
// to a program whose manifest does not name the newer system.
typedef LONG(WINAPI *RtlGetVersionFunction)(PRTL_OSVERSIONINFOEXW info);

// The service pack text, which holds ASCII only, narrowed to char.
static void Narrow(const WCHAR *wide, char *out, size_t size) {
    // This copies at most size - 1 characters and always ends the output with a terminator, so
    // size must be at least 1. Anything outside 0x01 to 0x7E becomes '?'.
    size_t i = 0;
    for (; i + 1 < size && wide[i]; i++)
        out[i] = wide[i] > 0 && wide[i] < 0x7F ? (char)wide[i] : '?';
    out[i] = '\0';
}

static const char *SystemText(char *out) {
    // ntdll is already loaded in every Windows process, so its handle is looked up, not loaded.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    FARPROC proc = ntdll ? GetProcAddress(ntdll, "RtlGetVersion") : NULL;
    if (!proc) {
        snprintf(out, kSystemTextSize, "unknown: ntdll.dll has no RtlGetVersion");
        return out;
    }
    // FARPROC is converted through a plain function-pointer type before being cast to the real
    // signature.
    RtlGetVersionFunction getVersion = (RtlGetVersionFunction)(void (*)(void))proc;
    OSVERSIONINFOEXW info;
    memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    LONG status = getVersion(&info);
    // RtlGetVersion returns an NTSTATUS where 0 means success. Any other status is shown as an
    // eight-digit hexadecimal number.
    if (status != 0) {
        snprintf(out, kSystemTextSize, "unknown: RtlGetVersion returned 0x%08lX",
                 (unsigned long)(DWORD)status);
        return out;
    }
    char servicePack[kServicePackSize];
    Narrow(info.szCSDVersion, servicePack, sizeof servicePack);
    // This gives major.minor and the build, then the service-pack text in parentheses only when it
    // is non-empty. ", server" is added for any product type other than workstation.
    snprintf(out, kSystemTextSize, "Windows %lu.%lu build %lu%s%s%s%s",
             (unsigned long)info.dwMajorVersion, (unsigned long)info.dwMinorVersion,
             (unsigned long)info.dwBuildNumber, servicePack[0] ? " (" : "", servicePack,
             servicePack[0] ? ")" : "", info.wProductType == VER_NT_WORKSTATION ? "" : ", server");
    return out;
}

void PrintReportHeading(FILE *out, const char *command) {
    // This is the size SystemText writes into.
    char system[kSystemTextSize];
    fprintf(out, "ringward-check %s %s: paste all of this into a report\n", RINGWARD_VERSION,
            command);
    fprintf(out, "system:    %s\n", SystemText(system));
}

// Looked up by ResultText. TAPI error codes are negative as LONG, so the table compares them as
// DWORD.
static const struct {
    DWORD code;
    const char *name;
} kLineErrors[] = {
    {LINEERR_ALLOCATED, "LINEERR_ALLOCATED"},
    {LINEERR_BADDEVICEID, "LINEERR_BADDEVICEID"},
    {LINEERR_INCOMPATIBLEAPIVERSION, "LINEERR_INCOMPATIBLEAPIVERSION"},
    {LINEERR_INCOMPATIBLEEXTVERSION, "LINEERR_INCOMPATIBLEEXTVERSION"},
    {LINEERR_INUSE, "LINEERR_INUSE"},
    {LINEERR_INVALAPPHANDLE, "LINEERR_INVALAPPHANDLE"},
    {LINEERR_INVALCALLHANDLE, "LINEERR_INVALCALLHANDLE"},
    {LINEERR_INVALCALLSELECT, "LINEERR_INVALCALLSELECT"},
    {LINEERR_INVALCALLSTATE, "LINEERR_INVALCALLSTATE"},
    {LINEERR_INVALDEVICECLASS, "LINEERR_INVALDEVICECLASS"},
    {LINEERR_INVALLINEHANDLE, "LINEERR_INVALLINEHANDLE"},
    {LINEERR_INVALMEDIAMODE, "LINEERR_INVALMEDIAMODE"},
    {LINEERR_INVALPARAM, "LINEERR_INVALPARAM"},
    {LINEERR_INVALPOINTER, "LINEERR_INVALPOINTER"},
    {LINEERR_INVALPRIVSELECT, "LINEERR_INVALPRIVSELECT"},
    {LINEERR_NODEVICE, "LINEERR_NODEVICE"},
    {LINEERR_NODRIVER, "LINEERR_NODRIVER"},
    {LINEERR_NOMEM, "LINEERR_NOMEM"},
    {LINEERR_NOTOWNER, "LINEERR_NOTOWNER"},
    {LINEERR_OPERATIONFAILED, "LINEERR_OPERATIONFAILED"},
    {LINEERR_OPERATIONUNAVAIL, "LINEERR_OPERATIONUNAVAIL"},
    {LINEERR_RESOURCEUNAVAIL, "LINEERR_RESOURCEUNAVAIL"},
    {LINEERR_STRUCTURETOOSMALL, "LINEERR_STRUCTURETOOSMALL"},
    {LINEERR_UNINITIALIZED, "LINEERR_UNINITIALIZED"},
    {LINEERR_REINIT, "LINEERR_REINIT"},
};

const char *ResultText(LONG result, char *out) {
    // 0 is success and gets no name.
    if (result == 0) {
        snprintf(out, kResultTextSize, "0");
        return out;
    }
    for (const auto &error : kLineErrors) {
        if ((DWORD)result == error.code) {
            snprintf(out, kResultTextSize, "%s (0x%08lX)", error.name, (unsigned long)error.code);
            return out;
        }
    }
    // An unlisted result is shown both as a signed decimal and as its hexadecimal bits.
    snprintf(out, kResultTextSize, "%ld (0x%08lX)", (long)result, (unsigned long)(DWORD)result);
    return out;
}

// This is a callback that discards every message, for commands that need one only to start
// telephony.
void CALLBACK IgnoreLineMessage(DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

LONG StartTelephony(LINECALLBACK callback, HLINEAPP *app, DWORD *devices, DWORD *highest,
                    int *filled) {
    // This sentinel shows whether InitializeTelephony stored a device count at all, since 0 would
    // be a real count.
    const DWORD kNotFilled = 0xFFFFFFFF; // no system has that many line devices
    *app = 0;
    *devices = kNotFilled;
    LONG result = InitializeTelephony(callback, kCheckAppName, app, devices, highest);
    *filled = *devices != kNotFilled;
    if (!*filled)
        *devices = 0; // what the program, whose count starts at 0, goes on with
    return result;
}

int SayTelephonyUnusable(FILE *out, LONG result) {
    char text[kResultTextSize];
    fprintf(out, "telephony: lineInitializeExA: %s: the telephony system cannot be used\n",
            ResultText(result, text));
    // The caller exits with this code.
    return kExitUsage;
}

const char *VersionText(DWORD version, char *out) {
    // The high word is the major version and the low word the minor, so 0x00020001 reads
    // "0x00020001 (2.1)".
    snprintf(out, kResultTextSize, "0x%08lX (%u.%u)", (unsigned long)version,
             (unsigned)HIWORD(version), (unsigned)LOWORD(version));
    return out;
}

const char *FlagsText(DWORD value, const FlagName *names, size_t count, char *out) {
    // snprintf returns the length it wanted, so used can go past the buffer. Each later write
    // first checks used < kFlagsTextSize.
    int used = snprintf(out, kFlagsTextSize, "0x%08lX", (unsigned long)value);
    const char *separator = " (";
    DWORD rest = value;
    for (size_t i = 0; i < count && used < kFlagsTextSize; i++) {
        if (!(value & names[i].bit))
            continue;
        used += snprintf(out + used, kFlagsTextSize - used, "%s%s", separator, names[i].name);
        separator = " ";
        rest &= ~names[i].bit;
    }
    // Bits without names are listed only when some bit had a name. With names {0x1 A}, 0x9 gives
    // "0x00000009 (A 0x8)", while 0x8 gives just "0x00000008".
    if (rest && value != rest && used < kFlagsTextSize)
        used += snprintf(out + used, kFlagsTextSize - used, " 0x%lX", (unsigned long)rest);
    // The parenthesis opened by the first name is closed only if one was written.
    if (value != rest && used < kFlagsTextSize)
        snprintf(out + used, kFlagsTextSize - used, ")");
    return out;
}

void JudgeLineDevice(HLINEAPP app, DWORD id, DWORD highestVersion, DeviceJudgement *judgement) {
    judgement->verdict = ExamineLineDevice(app, id, highestVersion, &judgement->facts);
    // Every field is given a value before any early return, so the judgement is complete whatever
    // the verdict.
    judgement->manufacturer[0] = '\0';
    judgement->registryStep = REGISTRY_READ;
    judgement->registryStatus = 0;
    if (judgement->verdict != DEVICE_KEY_FOUND)
        return;
    // The registry is read only for a device whose key was found. A failed read turns the verdict
    // into DEVICE_MAKER_UNREADABLE and leaves the step and status that failed.
    judgement->registryStep = ReadModemManufacturer(
        judgement->facts.keyPath, judgement->manufacturer, &judgement->registryStatus);
    judgement->verdict = judgement->registryStep == REGISTRY_READ
                             ? JudgeModemMaker(&judgement->facts, judgement->manufacturer)
                             : DEVICE_MAKER_UNREADABLE;
}

int FindDiscoveryCandidate(HLINEAPP app, DWORD devices, DWORD highest, LineDeviceFacts *chosen) {
    for (DWORD id = 0; id < devices; id++) {
        DeviceJudgement judged;
        JudgeLineDevice(app, id, highest, &judged);
        if (judged.verdict == DEVICE_CANDIDATE) {
            *chosen = judged.facts;
            // keyPath points inside judged.facts.key, and judged ends with this loop. It is moved
            // to the same offset in chosen's own key.
            chosen->keyPath = chosen->key + (judged.facts.keyPath - judged.facts.key);
            return 1;
        }
        // Only a device that was not chosen has its facts released; the chosen one's are left for
        // the caller.
        ReleaseLineDeviceFacts(&judged.facts);
        if (EndsDiscovery(judged.verdict))
            break;
    }
    return 0;
}

LONG OpenToMonitor(HLINEAPP app, const LineDeviceFacts *facts, HLINE *line) {
    *line = 0;
    // The line is opened with monitor privilege and no media modes, at the version the facts
    // record. line is zeroed first so that a failed open leaves 0.
    return lineOpenA(app, facts->id, line, facts->version, 0, 0, LINECALLPRIVILEGE_MONITOR, 0,
                     NULL);
}

const char *CapsBytes(const LineDeviceFacts *facts, DWORD size, DWORD offset) {
    // offset is checked before the subtraction, so capsSize - offset cannot wrap. For example,
    // capsSize 100, offset 90 and size 20 gives 20 > 10, which returns NULL.
    if (!facts->caps || offset > facts->capsSize || size > facts->capsSize - offset)
        return NULL;
    return (const char *)facts->caps + offset;
}

const char *LineNameText(const LineDeviceFacts *facts, char *out) {
    const LINEDEVCAPS *caps = facts->caps;
    // The name is read only when the capabilities were fetched with result 0.
    const char *name = caps && facts->capsResult == 0
                           ? CapsBytes(facts, caps->dwLineNameSize, caps->dwLineNameOffset)
                           : NULL;
    DWORD size = name ? caps->dwLineNameSize : 0;
    // Trailing terminators are trimmed. A name made only of zero bytes, or a missing one, shows as
    // "(no name)".
    while (size > 0 && name[size - 1] == '\0')
        size--;
    if (!size) {
        snprintf(out, kShownSize, "(no name)");
        return out;
    }
    return QuotedBytes(name, size, out);
}

const char *RequestsText(const RecordRequests *requests, char *out) {
    char first[kResultTextSize], last[kResultTextSize];
    int used = snprintf(
        out, kFindingSize, "%lu bytes: %s, dwNeededSize %lu", (unsigned long)requests->firstSize,
        ResultText(requests->firstResult, first), (unsigned long)requests->firstNeeded);
    // The later request is added only when more than one was made, as in "64 bytes: …,
    // dwNeededSize 300; then 300 bytes (2 requests): 0".
    if (requests->count > 1 && used < kFindingSize)
        snprintf(out + used, kFindingSize - used, "; then %lu bytes (%d requests): %s",
                 (unsigned long)requests->lastSize, requests->count,
                 ResultText(requests->lastResult, last));
    return out;
}
