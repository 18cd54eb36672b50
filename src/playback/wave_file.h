// Reading a message file as the player reads it: the RIFF "WAVE" chunk, its "fmt " record and
// the whole "data" chunk, through the platform's multimedia file I/O. Nothing is reported
// here: the player reports the failures its user must hear of, the list checker and the
// program's start-up name them, in the words given here.
#ifndef RINGWARD_WAVE_FILE_H
#define RINGWARD_WAVE_FILE_H

#include "platform/platform.h"

// What the file holds for the device: the format record and the sample data, with their sizes.
struct WaveMessage {
    char *format;
    DWORD formatSize;
    char *data;
    DWORD dataSize;
};

// Why a file gives no message to play.
enum WaveRead {
    WAVE_READ_OK,
    WAVE_NO_RIFF,      // no RIFF chunk of form type "WAVE"
    WAVE_NO_FORMAT,    // no "fmt " chunk in it
    WAVE_SHORT_FORMAT, // the "fmt " chunk is shorter than the record the device reads
    WAVE_NO_DATA,      // no "data" chunk after the "fmt " chunk
    WAVE_EMPTY_DATA,   // a "data" chunk of size 0
    WAVE_TRUNCATED,    // a chunk announces more bytes than the file holds
    WAVE_NO_MEMORY,    // no block for a chunk's body
    WAVE_READ_FAILED,  // the file holds the bytes, but seeking or reading them failed
};

// Opens fileName for reading as the player does. Null with *error set to the platform's code.
HMMIO OpenWaveFile(const char *fileName, UINT *error);

// Finds both chunks of an open file and reads the format record, not the samples: WAVE_READ_OK
// with message->format held, message->dataSize set and the file standing at the first sample,
// or the reason with nothing held. A chunk that reaches past the end of the file is refused
// before any block is taken for it.
WaveRead ReadWaveFormat(HMMIO file, WaveMessage *message);

// Reads the format record and the samples of an open file. WAVE_READ_OK with both blocks
// held by *message, or the reason with neither.
WaveRead ReadWaveMessage(HMMIO file, WaveMessage *message);

// Releases both blocks of a message that was read: the samples, then the format record.
void FreeWaveMessage(WaveMessage *message);

// Why the reading refused a file, in words that follow "The message " or a file's name: "is cut
// short: ...". One phrase for each reason but WAVE_READ_OK.
const char *WaveReadWords(WaveRead read);

enum : int { kDeviceNameSize = 8 }; // "CONOUT$" and its NUL

// Whether Windows opens fileName as a device rather than a file, whatever its extension or
// folder: CON, PRN, AUX, NUL, COM0-9 and LPT0-9 (also with a superscript 1, 2 or 3 of code page
// 1252), CONIN$ and CONOUT$, also with a colon after them ("NUL:", "NUL:.wav"). Reading such a
// "file" can wait for ever (a serial port). When it is one, its name, upper-case, goes into
// device (kDeviceNameSize bytes).
int IsWindowsDeviceName(const char *fileName, char *device);

#endif
