// The message files, judged as the player would meet them at a call: a name that Windows takes
// for a device, a file that is missing, and whatever CheckWaveMessage, the player's own
// judgement, finds: a file that does not open, a reading that refuses it, or a format that the
// wave device does not play even through the wave mapper. Each of them ends the program.
//
// The device asked is the one the program plays on: the "wave/out" device of the line that
// modem discovery would open, asked through the telephony API as the program asks it (the line
// opened to monitor only, for that question alone). Without such a line the wave mapper is
// asked, which plays on the system's preferred device.
#include "check/check.h"

#include "common/shown.h"
#include "playback/player.h"

#include <stdlib.h>
#include <string.h>

enum : int { kPlayFailureSize = 128, kFormatWordsSize = 96 };

const char *PlayFailure(void) {
    static char text[kPlayFailureSize];
    snprintf(text, sizeof text, "a caller who should hear it ends the program (\"%s\": \"%s\")",
             kPlayFailureTag, kPlayFailureMessage);
    return text;
}

// ---- The device the program plays on ------------------------------------------------------------

// The line's wave device as the player gets it, narrowed to 16 bits; WAVE_MAPPER when the line
// does not tell.
static UINT LineWaveDevice(HLINE line) {
    DWORD wave;
    LONG result;
    return ReadWaveOutId(line, &wave, &result) == WAVE_ID_READ ? (WORD)wave : WAVE_MAPPER;
}

void LineMessagePlace(HLINE line, const char *dir, MessagePlace *place) {
    place->dir = dir;
    place->device = LineWaveDevice(line);
}

void FindMessagePlace(const char *dir, MessagePlace *place) {
    place->dir = dir;
    place->device = WAVE_MAPPER;
    HLINEAPP app;
    DWORD devices, highest;
    int filled;
    if (StartTelephony(IgnoreLineMessage, &app, &devices, &highest, &filled) != 0)
        return;
    LineDeviceFacts facts;
    if (FindDiscoveryCandidate(app, devices, highest, &facts)) {
        HLINE line;
        if (OpenToMonitor(app, &facts, &line) == 0) {
            place->device = LineWaveDevice(line);
            lineClose(line);
        }
        ReleaseLineDeviceFacts(&facts);
    }
    lineShutdown(app);
}

// ---- A format and its refusal in words ----------------------------------------------------------

static WORD WordAt(const BYTE *bytes, size_t offset) {
    WORD value;
    memcpy(&value, bytes + offset, sizeof value);
    return value;
}

static DWORD DwordAt(const BYTE *bytes, size_t offset) {
    DWORD value;
    memcpy(&value, bytes + offset, sizeof value);
    return value;
}

struct NamedCode {
    DWORD code;
    const char *name;
};

static const NamedCode kFormatNames[] = {
    {0x0002, "Microsoft ADPCM"}, {0x0003, "IEEE float"}, {0x0006, "A-law"},
    {0x0007, "u-law"},           {0x0011, "IMA ADPCM"},  {0x0031, "GSM 6.10"},
    {0x0055, "MPEG layer 3"},
};

static const NamedCode kRefusalNames[] = {
    {MMSYSERR_ERROR, "MMSYSERR_ERROR"},           {MMSYSERR_BADDEVICEID, "MMSYSERR_BADDEVICEID"},
    {MMSYSERR_NOTENABLED, "MMSYSERR_NOTENABLED"}, {MMSYSERR_ALLOCATED, "MMSYSERR_ALLOCATED"},
    {MMSYSERR_NODRIVER, "MMSYSERR_NODRIVER"},     {MMSYSERR_NOMEM, "MMSYSERR_NOMEM"},
    {MMSYSERR_INVALPARAM, "MMSYSERR_INVALPARAM"}, {WAVERR_BADFORMAT, "WAVERR_BADFORMAT"},
};

static const char *NameOf(const NamedCode *names, size_t count, DWORD code) {
    for (size_t i = 0; i < count; i++)
        if (names[i].code == code)
            return names[i].name;
    return NULL;
}

enum : WORD { kTagExtensible = 0xFFFE };
enum : size_t {
    kSubFormatOffset = 24
}; // WAVEFORMATEXTENSIBLE.SubFormat, whose first word is
   // the format tag of the samples it describes

// "8000 Hz mono 24-bit PCM (WAVE_FORMAT_EXTENSIBLE)", "u-law, 16000 Hz mono" and the like.
static const char *FormatWords(const WaveMessageCheck *check, char *out) {
    const BYTE *f = check->format;
    WORD tag = WordAt(f, offsetof(WAVEFORMATEX, wFormatTag));
    WORD channels = WordAt(f, offsetof(WAVEFORMATEX, nChannels));
    unsigned long rate = DwordAt(f, offsetof(WAVEFORMATEX, nSamplesPerSec));
    unsigned bits = WordAt(f, offsetof(WAVEFORMATEX, wBitsPerSample));
    char layout[24];
    if (channels == 1 || channels == 2)
        snprintf(layout, sizeof layout, "%s", channels == 1 ? "mono" : "stereo");
    else
        snprintf(layout, sizeof layout, "%u-channel", (unsigned)channels);
    int extensiblePcm = tag == kTagExtensible && check->formatSize >= kFormatKeptSize &&
                        WordAt(f, kSubFormatOffset) == WAVE_FORMAT_PCM;
    const char *name = NameOf(kFormatNames, COUNT_OF(kFormatNames), tag);
    if (tag == WAVE_FORMAT_PCM || extensiblePcm)
        snprintf(out, kFormatWordsSize, "%lu Hz %s %u-bit PCM%s", rate, layout, bits,
                 extensiblePcm ? " (WAVE_FORMAT_EXTENSIBLE)" : "");
    else if (tag == kTagExtensible)
        snprintf(out, kFormatWordsSize,
                 "WAVE_FORMAT_EXTENSIBLE of another kind than PCM, %lu Hz %s", rate, layout);
    else if (name)
        snprintf(out, kFormatWordsSize, "%s, %lu Hz %s", name, rate, layout);
    else
        snprintf(out, kFormatWordsSize, "in format 0x%04X, %lu Hz %s", (unsigned)tag, rate, layout);
    return out;
}

static const char *RefusalWords(MMRESULT refusal, char *out) {
    const char *name = NameOf(kRefusalNames, COUNT_OF(kRefusalNames), refusal);
    if (name)
        snprintf(out, kResultTextSize, "%s", name);
    else
        snprintf(out, kResultTextSize, "error %u", (unsigned)refusal);
    return out;
}

static const char *SayRefused(const WaveMessageCheck *check, UINT device, char *out) {
    char format[kFormatWordsSize], refusal[kResultTextSize];
    FormatWords(check, format);
    RefusalWords(check->refusal, refusal);
    if (device == WAVE_MAPPER)
        snprintf(out, kFindingSize,
                 "is %s, for which the wave mapper finds no device (%s; the player shows \"%s\"; "
                 "no voice modem's line told its wave device, so the mapper was asked)",
                 format, refusal, kUnsupportedFormatText);
    else
        snprintf(out, kFindingSize,
                 "is %s, which the voice modem's wave device (%u) does not play, even through the "
                 "wave mapper (%s; the player shows \"%s\")",
                 format, device, refusal, kUnsupportedFormatText);
    return out;
}

const char *MessageProblem(const MessagePlace *place, const char *fileName, char *out) {
    char device[kDeviceNameSize], shown[4 * kDeviceNameSize];
    if (IsWindowsDeviceName(fileName, device)) {
        ShowBytes(device, strlen(device), SHOW_BACKSLASH, shown, sizeof shown);
        snprintf(out, kFindingSize,
                 "is named after the Windows device %s, which Windows opens instead of a file",
                 shown);
        return out;
    }
    char path[kPathSize];
    DWORD attributes =
        JoinPath(path, place->dir, fileName) ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return "is missing";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return "is a folder, not a file";
    WaveMessageCheck check;
    switch (CheckWaveMessage(place->device, path, &check)) {
    case WAVE_MESSAGE_PLAYS:
        return NULL;
    case WAVE_MESSAGE_UNOPENED:
        snprintf(out, kFindingSize, "cannot be opened (multimedia error %u)", check.openError);
        return out;
    case WAVE_MESSAGE_UNREADABLE:
        return WaveReadWords(check.read);
    default:
        return SayRefused(&check, place->device, out);
    }
}
