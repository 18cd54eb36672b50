// The WAVE message player: plays one RIFF WAVE file, whole and synchronously, on a wave-out
// device; and the same judgement without playing, for a message checked ahead of its call.
#ifndef RINGWARD_PLAYER_H
#define RINGWARD_PLAYER_H

#include "platform/platform.h"
#include "playback/wave_file.h"

// The player's words for a format that the device does not play, even through the mapper.
extern const char kUnsupportedFormatText[];
// What precedes a message file's name on its own line in a report that names it: "file path: ".
extern const char kFilePathLabel[];

// Plays fileName on wave-out device deviceId and returns when the last sample has been played.
// Returns the handle under which the device was open (already closed), or 0 on failure; the
// failure has been reported where the user needs to hear of it.
DWORD_PTR PlayWaveMessage(WORD deviceId, const char *fileName);

// Why a message would not play on a device.
enum WaveMessageProblem {
    WAVE_MESSAGE_PLAYS,      // read, and its format plays on the device, converted or not
    WAVE_MESSAGE_UNOPENED,   // the file does not open: openError
    WAVE_MESSAGE_UNREADABLE, // the player's reading refuses it: read
    WAVE_MESSAGE_REFUSED,    // neither the device nor the wave mapper plays its format: refusal
};

enum : DWORD { kFormatKeptSize = 40 }; // a WAVEFORMATEXTENSIBLE, enough to name any format

// What CheckWaveMessage found on its way.
struct WaveMessageCheck {
    UINT openError;               // the platform's code for a file that did not open
    WaveRead read;                // how the reading ended
    MMRESULT refusal;             // what the device's format query gave
    BYTE format[kFormatKeptSize]; // the format record's first bytes, zeros after its end
    DWORD formatSize;
    DWORD dataSize; // the samples' bytes
};

// Judges fileName on device deviceId (the id the player gets, or WAVE_MAPPER) as the player
// would find it at a call, without playing it: opens the file, reads its format record and
// checks that its samples lie within the file and that a block for them can be had (the block
// is given back at once; the samples are not read), closes the file, and asks the device
// whether it plays the format, with the wave mapper's help, just as the player asks. It
// reports nothing and holds nothing when it returns.
WaveMessageProblem CheckWaveMessage(UINT deviceId, const char *fileName, WaveMessageCheck *check);

#endif
