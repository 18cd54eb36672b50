// ringward-check modem [--try-open]: every line device in the order modem discovery examines
// them, with what the telephony system says of each (its name, the version negotiated, the
// first capability request and what it left, the modes, the key text as delivered, the
// modem's maker) and the verdict discovery reaches, judged by discovery's own examination.
// It opens no line unless asked to, and then each candidate only as discovery would, closing it
// at once; the registry is only read.
#include "check/check.h"

#include <string.h>

static const FlagName kBearerModes[] = {
    {LINEBEARERMODE_VOICE, "VOICE"}, {0x2, "SPEECH"},          {0x4, "MULTIUSE"},
    {LINEBEARERMODE_DATA, "DATA"},   {0x10, "ALTSPEECHDATA"},  {0x20, "NONCALLSIGNALING"},
    {0x40, "PASSTHROUGH"},           {0x80, "RESTRICTEDDATA"},
};
static const FlagName kMediaModes[] = {
    {0x2, "UNKNOWN"},
    {LINEMEDIAMODE_INTERACTIVEVOICE, "INTERACTIVEVOICE"},
    {LINEMEDIAMODE_AUTOMATEDVOICE, "AUTOMATEDVOICE"},
    {LINEMEDIAMODE_DATAMODEM, "DATAMODEM"},
    {0x20, "G3FAX"},
    {0x40, "TDD"},
    {0x80, "G4FAX"},
    {0x100, "DIGITALDATA"},
};
static const FlagName kLineFeatures[] = {
    {0x1, "DEVSPECIFIC"},      {0x2, "DEVSPECIFICFEAT"},
    {0x4, "FORWARD"},          {LINEFEATURE_MAKECALL, "MAKECALL"},
    {0x10, "SETMEDIACONTROL"}, {0x20, "SETTERMINAL"},
    {0x40, "SETDEVSTATUS"},    {0x80, "FORWARDFWD"},
    {0x100, "FORWARDDND"},
};

// Where discovery stands after the devices so far.
struct Discovery {
    int ended;     // it stops before the next device: it failed, or opened one
    DWORD endedAt; // the device it stopped at
    DWORD chosen;  // the device it would open, kNoLine while none
    int tryOpen;
};

// Prints the heading line for one device: its id, then its name as LineNameText renders it into a
// local buffer.
static void SayName(FILE *out, const LineDeviceFacts *facts) {
    char shown[kShownSize];
    fprintf(out, "device %lu: %s\n", (unsigned long)facts->id, LineNameText(facts, shown));
}

static void SayCapabilities(FILE *out, const LineDeviceFacts *facts) {
    char text[kResultTextSize], requests[kFindingSize];
    // When no version was agreed, only the negotiation result is printed and nothing else in the
    // facts is reported.
    if (facts->negotiateResult != 0) {
        fprintf(out, "  version:      none agreed: %s\n", ResultText(facts->negotiateResult, text));
        return;
    }
    fprintf(out, "  version:      %s negotiated\n", VersionText(facts->version, text));
    // Gathers the fixed size asked for first, that request's result and the size it said it
    // needed, the number of requests made, and the final size and result, so RequestsText can
    // describe how the capability record was fetched.
    RecordRequests asked = {kLineDevCapsFixedSize, facts->firstCapsResult, facts->firstNeededSize,
                            facts->capsRequests,   facts->capsSize,        facts->capsResult};
    if (!facts->caps)
        fprintf(out, "  capabilities: no memory for the record\n");
    else
        fprintf(out, "  capabilities: %s\n", RequestsText(&asked, requests));
    // The modes come from fields of the record, so they are printed only when a record exists and
    // its last request succeeded.
    if (!facts->caps || facts->capsResult != 0)
        return;
    char bearer[kFlagsTextSize], media[kFlagsTextSize], features[kFlagsTextSize];
    fprintf(
        out, "  modes:        bearer %s, media %s, line features %s\n",
        FlagsText(facts->caps->dwBearerModes, kBearerModes, COUNT_OF(kBearerModes), bearer),
        FlagsText(facts->caps->dwMediaModes, kMediaModes, COUNT_OF(kMediaModes), media),
        FlagsText(facts->caps->dwLineFeatures, kLineFeatures, COUNT_OF(kLineFeatures), features));
}

// The device-specific block as delivered: its two words, then the key text up to its NUL, with
// the "SYSTEM" part in whatever letters it has. Returns that text's "system" in the case the
// key has it (its letters in spelling), from there on terminated in keyText; or null.
static const char *SayKeyBlock(FILE *out, const LineDeviceFacts *facts, char *spelling,
                               char keyText[kKeyBufferSize]) {
    const LINEDEVCAPS *caps = facts->caps;
    if (!caps || facts->capsResult != 0)
        return NULL;
    DWORD size = caps->dwDevSpecificSize, offset = caps->dwDevSpecificOffset;
    // A null from CapsBytes is reported as the block lying outside the record of capsSize bytes.
    const char *block = CapsBytes(facts, size, offset);
    if (!block) {
        fprintf(out, "  key block:    %lu bytes at %lu: outside the record of %lu bytes\n",
                (unsigned long)size, (unsigned long)offset, (unsigned long)facts->capsSize);
        return NULL;
    }
    // A block of at most kKeyTextStart bytes has no text after its start, so only its size and
    // offset are printed.
    if (size <= (DWORD)kKeyTextStart) {
        fprintf(out, "  key block:    %lu bytes at %lu: no key text\n", (unsigned long)size,
                (unsigned long)offset);
        return NULL;
    }
    DWORD words[2];
    memcpy(words, block, sizeof words);
    const char *text = block + kKeyTextStart;
    // The text ends at its first NUL inside the block; with none, every remaining byte counts and
    // " (no NUL)" is added. For example, a block of kKeyTextStart + 10 bytes with a NUL at the
    // text's sixth byte gives length 5.
    const char *end = (const char *)memchr(text, '\0', size - kKeyTextStart);
    size_t length = end ? (size_t)(end - text) : size - kKeyTextStart;
    char shown[kShownSize];
    fprintf(out, "  key block:    %lu bytes at %lu: words 0x%08lX 0x%08lX, text %s%s\n",
            (unsigned long)size, (unsigned long)offset, (unsigned long)words[0],
            (unsigned long)words[1], QuotedBytes(text, length, shown),
            length == size - kKeyTextStart ? " (no NUL)" : "");
    static const char kSystem[] = "SYSTEM";
    // The copy is cut to kKeyBufferSize - 1 bytes so keyText always ends in a NUL, and a "SYSTEM"
    // beyond the cut is not found.
    size_t kept = length < kKeyBufferSize - 1 ? length : kKeyBufferSize - 1;
    memcpy(keyText, text, kept);
    keyText[kept] = '\0';
    // The search ignores case, unlike the program's own. The pointer returned points into keyText,
    // so the caller's keyText must outlive every use of it.
    const char *found = StrStrNoCase(keyText, kSystem);
    if (!found)
        return NULL;
    // Exactly the six letters as the key writes them, plus a NUL. The caller's spelling buffer
    // holds 8 bytes.
    memcpy(spelling, found, sizeof kSystem - 1);
    spelling[sizeof kSystem - 1] = '\0';
    return found;
}

// Both tables are indexed by a DeviceJudgement's registryStep. The first names the registry call
// that failed; the second gives the tag printed with the unreadable-maker verdict.
static const char *const kRegistryCalls[] = {"", "RegOpenKeyExA", "RegQueryValueExA",
                                             "RegCloseKey"};
static const char *const kRegistryTags[] = {"", "SBD 300", "SBD 320", "SBD 340"};

// Prints the failing registry call and its status when the step is not REGISTRY_READ. Otherwise it
// prints the maker, but only when the facts carry a key path; with neither, nothing is printed.
static void SayMaker(FILE *out, const DeviceJudgement *judged) {
    char shown[kShownSize];
    if (judged->registryStep != REGISTRY_READ)
        fprintf(out, "  manufacturer: not read: %s returned %ld\n",
                kRegistryCalls[judged->registryStep], (long)judged->registryStatus);
    else if (judged->facts.keyPath)
        fprintf(out, "  manufacturer: %s\n", Quoted(judged->manufacturer, shown));
}

// A key whose "SYSTEM" is written in other letters: the registry ignores the case, so the maker
// can be read all the same; the program never gets that far.
static void SayMakerBeyondDiscovery(FILE *out, const char *keyPath) {
    char maker[kManufacturerSize], shown[kShownSize];
    LONG status;
    // The key path used is the text from the found "SYSTEM" onward inside keyText, not the whole
    // key text.
    RegistryStep step = ReadModemManufacturer(keyPath, maker, &status);
    if (step == REGISTRY_READ)
        fprintf(out, "  manufacturer: %s (read by this check; the program never reads it)\n",
                Quoted(maker, shown));
    else
        fprintf(out, "  manufacturer: not read: %s returned %ld\n", kRegistryCalls[step],
                (long)status);
}

enum : int { kMissingBitsSize = 64 };

static void MissingVoiceBits(const LINEDEVCAPS *caps, char *out) {
    // Each requirement adds its words only when its bit is clear, each with a leading space so it
    // reads after "missing:". For example, only AUTOMATEDVOICE clear gives " media
    // AUTOMATEDVOICE". All three missing still fit kMissingBitsSize.
    snprintf(out, kMissingBitsSize, "%s%s%s",
             caps->dwBearerModes & LINEBEARERMODE_VOICE ? "" : " bearer VOICE",
             caps->dwMediaModes & LINEMEDIAMODE_AUTOMATEDVOICE ? "" : " media AUTOMATEDVOICE",
             caps->dwLineFeatures & LINEFEATURE_MAKECALL ? "" : " feature MAKECALL");
}

// The report with which discovery ends at a device with this verdict; null when it goes on.
static const char *EndingReport(DeviceVerdict verdict) {
    // Only these three verdicts stop discovery; every other verdict returns null and discovery
    // goes on to the next device.
    switch (verdict) {
    case DEVICE_NEGOTIATION_FAILED:
        return "IVM 320";
    case DEVICE_NO_MEMORY:
        return "IVM 340";
    case DEVICE_CAPS_FAILED:
        return "IVM 360";
    default:
        return NULL;
    }
}

// The verdict in words: what discovery does with the device, and the report it makes.
static void VerdictText(const DeviceJudgement *judged, const char *spelling, int openFailed,
                        char *out) {
    const LineDeviceFacts *facts = &judged->facts;
    char shown[kShownSize], bits[kMissingBitsSize];
    // Verdicts that end discovery are handled first, so the switch below sees only those where
    // discovery goes on.
    if (const char *report = EndingReport(judged->verdict)) {
        snprintf(out, kFindingSize, "discovery ends here with \"%s\"; the program ends", report);
        return;
    }
    switch (judged->verdict) {
    case DEVICE_REMOVED:
        snprintf(out, kFindingSize,
                 "passed over without a report: the device was removed (its id stays taken until "
                 "the telephony system restarts)");
        break;
    case DEVICE_CAPS_UNAVAILABLE:
        snprintf(out, kFindingSize,
                 "passed over without a report: its capabilities are "
                 "unavailable (in use or unusable)");
        break;
    case DEVICE_KEY_TOO_LONG:
        snprintf(out, kFindingSize,
                 "passed over with \"IVM 380\": its device-specific block has %lu bytes",
                 (unsigned long)facts->caps->dwDevSpecificSize);
        break;
    case DEVICE_NO_SYSTEM:
        // A spelling is present only when SayKeyBlock found "SYSTEM" in some case, which the
        // message reports as letters the program does not look for. Without one, the text holds no
        // "SYSTEM" at all.
        if (spelling)
            snprintf(out, kFindingSize,
                     "passed over without a report: its key has \"%s\", and the program looks "
                     "for \"SYSTEM\" in capitals only",
                     spelling);
        else
            snprintf(out, kFindingSize,
                     "passed over without a report: no modem key (no \"SYSTEM\" in its text)");
        break;
    case DEVICE_MAKER_UNREADABLE:
        snprintf(out, kFindingSize,
                 "passed over with \"%s\" and \"IVM 520\": the maker cannot be read",
                 kRegistryTags[judged->registryStep]);
        break;
    case DEVICE_NOT_CHIPSET_MAKER:
        snprintf(out, kFindingSize,
                 "passed over without a report: the maker %s is not LSI, Agere or Lucent",
                 Quoted(judged->manufacturer, shown));
        break;
    case DEVICE_NO_VOICE:
        MissingVoiceBits(facts->caps, bits);
        snprintf(out, kFindingSize, "passed over without a report: no voice (missing:%s)", bits);
        break;
    // The verdicts left over get one of two texts, chosen by openFailed: a line that was tried and
    // did not open is passed over with "IVM 560", otherwise the device is the one discovery opens.
    default:
        snprintf(out, kFindingSize, "%s",
                 openFailed ? "passed over with \"IVM 560\": its line does not open"
                            : "a candidate: discovery opens its line");
        break;
    }
}

// Exposes EndingReport's rule: true exactly for the verdicts that have an ending report.
int EndsDiscovery(DeviceVerdict verdict) {
    return EndingReport(verdict) != NULL;
}

// Opens a candidate as discovery does and closes it at once. 1 when it opened.
static int TryOpen(FILE *out, HLINEAPP app, const LineDeviceFacts *facts) {
    HLINE line = 0;
    char text[kResultTextSize];
    LONG result = OpenModemLine(app, facts, &line);
    if (result == 0) {
        // The line is closed as soon as it opens, so the check leaves no line held; the close
        // result is printed.
        LONG closed = lineClose(line);
        fprintf(out, "  open:         opened as discovery opens it, and closed: %s\n",
                ResultText(closed, text));
        return 1;
    }
    // LINEERR_ALLOCATED is singled out as busy, meaning the line is held by another program.
    fprintf(out, "  open:         %s: %s (the program reports \"IVM 560\" and tries the next)\n",
            ResultText(result, text),
            result == (LONG)LINEERR_ALLOCATED ? "busy: another program holds it" : "open failed");
    return 0;
}

static void CheckDevice(FILE *out, HLINEAPP app, DWORD id, DWORD highestVersion,
                        Discovery *discovery) {
    DeviceJudgement judged;
    // Judging comes first. Printing then reads from judged.facts, and the facts are released only
    // at the end, after the verdict text has been built.
    JudgeLineDevice(app, id, highestVersion, &judged);
    SayName(out, &judged.facts);
    SayCapabilities(out, &judged.facts);
    char spelling[8];
    char keyText[kKeyBufferSize];
    const char *otherKey = SayKeyBlock(out, &judged.facts, spelling, keyText);
    SayMaker(out, &judged);
    // The registry is read beyond discovery only for a no-SYSTEM verdict whose key text holds
    // "SYSTEM" in other letters.
    if (judged.verdict == DEVICE_NO_SYSTEM && otherKey)
        SayMakerBeyondDiscovery(out, otherKey);
    // An open is attempted only for a candidate under --try-open. The && keeps TryOpen from being
    // called otherwise, leaving opened at 0.
    int tried = judged.verdict == DEVICE_CANDIDATE && discovery->tryOpen;
    int opened = tried && TryOpen(out, app, &judged.facts);

    char verdict[kFindingSize];
    // spelling is filled only when SayKeyBlock found a match, so it is passed only then.
    VerdictText(&judged, otherKey ? spelling : NULL, tried && !opened, verdict);
    // After discovery has stopped, later devices are still judged and printed, but marked as never
    // reached by the program.
    if (discovery->ended)
        fprintf(out,
                "  verdict:      never examined by the program, which stops at device %lu; "
                "on its own: %s\n",
                (unsigned long)discovery->endedAt, verdict);
    else
        fprintf(out, "  verdict:      %s\n", verdict);
    // Discovery stops at the first device that ends it with a report, or at a candidate that
    // opens. Without --try-open a candidate is taken to open; with it, only an actual open counts.
    // For example, if candidate 0 fails to open and candidate 1 opens, endedAt and chosen both
    // become 1.
    if (!discovery->ended &&
        (EndsDiscovery(judged.verdict) ||
         (judged.verdict == DEVICE_CANDIDATE && (!discovery->tryOpen || opened)))) {
        // Because of the !ended test, endedAt keeps the first stopping device. chosen is set only
        // when that device is a candidate, so it stays kNoLine when a failing verdict ended
        // discovery.
        discovery->ended = 1;
        discovery->endedAt = id;
        if (judged.verdict == DEVICE_CANDIDATE)
            discovery->chosen = id;
    }
    ReleaseLineDeviceFacts(&judged.facts);
}

static void SaySummary(FILE *out, const Discovery *discovery) {
    // The summary has four outcomes: a candidate known to open, a candidate not tried, discovery
    // ended by a failing verdict, and no device stopping it.
    if (discovery->chosen != kNoLine && discovery->tryOpen)
        fprintf(out, "the program opens device %lu\n", (unsigned long)discovery->chosen);
    else if (discovery->chosen != kNoLine)
        fprintf(out, "the program tries device %lu first (--try-open tells whether it opens)\n",
                (unsigned long)discovery->chosen);
    else if (discovery->ended)
        fprintf(out, "no usable modem: discovery ends at device %lu, and the program ends\n",
                (unsigned long)discovery->endedAt);
    else
        fprintf(out, "no usable modem: the program reports \"IVM 580\" and ends\n");
}

int CheckModem(int tryOpen, FILE *out) {
    PrintReportHeading(out, tryOpen ? "modem --try-open" : "modem");
    HLINEAPP app = 0;
    DWORD devices = 0, highest = 0;
    char text[kResultTextSize], version[kResultTextSize];
    int filled;
    LONG result = StartTelephony(IgnoreLineMessage, &app, &devices, &highest, &filled);
    // When telephony cannot start, the check's result is whatever SayTelephonyUnusable returns,
    // and no device is examined.
    if (result != 0)
        return SayTelephonyUnusable(out, result);
    // filled is 0 when initialisation succeeded but filled in nothing. The message then states
    // that the program goes on with 0 devices and that the printed version is only the one asked
    // for.
    if (filled)
        fprintf(out, "telephony: %lu line device%s, versions up to %s\n", (unsigned long)devices,
                devices == 1 ? "" : "s", VersionText(highest, version));
    else
        fprintf(out,
                "telephony: lineInitializeExA returned 0 but filled in nothing: no count of line "
                "devices (the program goes on with 0) and no version (%s is only the one asked "
                "for)\n",
                VersionText(highest, version));
    // Discovery begins not ended and with nothing chosen; tryOpen carries the --try-open switch
    // into CheckDevice.
    Discovery discovery = {0, 0, kNoLine, tryOpen};
    // Devices are examined by id from 0 upward, the order in which modem discovery examines them.
    for (DWORD id = 0; id < devices; id++)
        CheckDevice(out, app, id, highest, &discovery);
    SaySummary(out, &discovery);
    result = app ? lineShutdown(app) : 0; // no usage was given to release
    if (result != 0)
        fprintf(out, "telephony: lineShutdown: %s\n", ResultText(result, text));
    // The exit code is kExitClean only when some device was chosen, whether or not it was actually
    // opened.
    return discovery.chosen != kNoLine ? kExitClean : kExitNoModem;
}
