// CheckMessageFiles: the messages that the lists can choose, judged at start-up as the player
// will meet them at a call. A message that would fail there ends the program ("MLC 760") when
// the first caller who should hear it is blocked; here it is only reported, so that the user
// learns of it before that caller.
//
// Each report's box runs a message loop in which line messages are handled (and calls screened,
// when screening was switched on at start), so nothing is held while one is shown: the judgement
// of a file is over before its report is made, and the lists are read afresh after each report.
#include "app/message_check.h"

#include "common/state.h"
#include "diag/errhan.h"
#include "playback/player.h"
#include "screening/screening.h"

#include <stdio.h>
#include <string.h>

enum : int {
    kStandardMessages = 2, // "ZapMessage.wav" and "AnonCallerMessage.wav"
    kFirstLineSize = 160,  // a report's first line: what is wrong with the message
};

static const char kNoWaveDeviceText[] =
    "W - Could not get the line's wave device; messages were checked on the wave mapper.";
static const char kDeviceNameText[] = "W - Message file is named after a Windows device.";
static const char kMissingText[] = "W - Message file is missing.";
static const char kUnopenedText[] = "W - Message file cannot be opened.";
static const char kUnreadableFormat[] = "W - Message file %s.";
static const char kRefusedFormat[] = "W - %s";
static const char kConsequenceFormat[] =
    "A blocked caller who should hear it ends the program (%s).";

// The device a call plays on: the line's "wave/out" device, narrowed as the player narrows it.
// A line that does not tell is reported once, and the wave mapper is asked in its place; so is
// it while the line is down (after a reload), which the status line says already.
static UINT MessageDevice(void) {
    DWORD deviceId = 0;
    LONG result = 0;
    if (g_state.lineDown || g_state.hLine == 0)
        return WAVE_MAPPER;
    if (ReadWaveOutId(g_state.hLine, &deviceId, &result) == WAVE_ID_READ)
        return (WORD)deviceId;
    ErrHan(&result, cond::F, "CMF 300", kNoWaveDeviceText);
    return WAVE_MAPPER;
}

// One report: what is wrong, then, as the player's own report has it, the file's name on a line
// of its own, and what it means for the callers.
static void ReportMessage(LONG value, const char *tag, const char *what, const char *fileName) {
    char consequence[kFirstLineSize], message[kReportSize];
    snprintf(consequence, sizeof consequence, kConsequenceFormat, kPlayFailureTag);
    snprintf(message, sizeof message, "%s\n%s%s\n%s", what, kFilePathLabel, fileName, consequence);
    ErrHan(&value, cond::F, tag, message);
}

static bool IsMissing(UINT openError) {
    return openError == MMIOERR_FILENOTFOUND || openError == MMIOERR_PATHNOTFOUND;
}

// Judges one message and reports what would keep it from playing.
static void CheckMessageFile(UINT waveDevice, const char *fileName) {
    char device[kDeviceNameSize], what[kFirstLineSize];
    if (IsWindowsDeviceName(fileName, device)) { // never opened: reading a port can wait for ever
        ReportMessage(0, "CMF 320", kDeviceNameText, fileName);
        return;
    }
    WaveMessageCheck check;
    switch (CheckWaveMessage(waveDevice, fileName, &check)) {
    case WAVE_MESSAGE_PLAYS:
        return;
    case WAVE_MESSAGE_UNOPENED:
        if (IsMissing(check.openError))
            ReportMessage((LONG)check.openError, "CMF 340", kMissingText, fileName);
        else
            ReportMessage((LONG)check.openError, "CMF 360", kUnopenedText, fileName);
        return;
    case WAVE_MESSAGE_UNREADABLE:
        snprintf(what, sizeof what, kUnreadableFormat, WaveReadWords(check.read));
        ReportMessage(0, "CMF 380", what, fileName);
        return;
    case WAVE_MESSAGE_REFUSED:
        snprintf(what, sizeof what, kRefusedFormat, kUnsupportedFormatText);
        ReportMessage((LONG)check.refusal, "CMF 400", what, fileName);
        return;
    }
}

// The nth message the lists can choose: the two standard ones, then each block entry's own
// (empty for an entry that names none).
static const char *ListedMessage(int n) {
    if (n == 0)
        return kZapMessageName;
    if (n == 1)
        return kAnonMessageName;
    return g_state.blockMessages[n - kStandardMessages];
}

static bool NamedBefore(int n) {
    for (int i = 0; i < n; i++)
        if (strcmp(ListedMessage(i), ListedMessage(n)) == 0)
            return true;
    return false;
}

void CheckMessageFiles(void) {
    UINT device = MessageDevice();
    for (int n = 0; n < kStandardMessages + g_state.blockCount; n++)
        if (ListedMessage(n)[0] != '\0' && !NamedBefore(n))
            CheckMessageFile(device, ListedMessage(n));
}
