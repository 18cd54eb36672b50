// The player's reading of a message file: the RIFF "WAVE" chunk found from the start of the
// file, the "fmt " chunk inside it read whole as the device's format record, and the "data"
// chunk after it read whole into memory. Each failure is named, and leaves nothing held. The
// file's length is taken first, so that a chunk claiming more than the file holds is told
// apart from one too large for memory, before a block is asked for it. Also the words for each
// reason, and the names that Windows opens as devices, which are never to be read.
#include "playback/wave_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum : DWORD {
    kPcmRecordSize = 16,    // what a device reads of a PCM format record
    kFormatHeaderSize = 18, // a WAVEFORMATEX up to cbSize, which announces the bytes after it
};

HMMIO OpenWaveFile(const char *fileName, UINT *error) {
    char device[kDeviceNameSize];
    if (IsWindowsDeviceName(fileName, device)) { // a port opened for reading can wait for ever
        *error = MMIOERR_CANNOTOPEN;
        return NULL;
    }
    MMIOINFO info;
    memset(&info, 0, sizeof info); // the open leaves its error code in it
    HMMIO file = mmioOpenA((LPSTR)fileName, &info, MMIO_ALLOCBUF | MMIO_READ);
    *error = file ? 0 : info.wErrorRet;
    return file;
}

// The file's length, found by seeking to its end and back to its start; -1 when a seek fails.
// The seek gives a LONG, so every chunk within that length can be read with one mmioRead.
static LONG FileLength(HMMIO file) {
    LONG length = mmioSeek(file, 0, SEEK_END);
    if (length < 0 || mmioSeek(file, 0, SEEK_SET) != 0)
        return -1;
    return length;
}

static int ChunkFits(const MMCKINFO *chunk, LONG fileLength) {
    return (unsigned long long)chunk->dwDataOffset + chunk->cksize <=
           (unsigned long long)fileLength;
}

// Reads size bytes of the chunk body the file stands in into a new zero-filled block, or says
// why there is none.
static WaveRead ReadChunkBody(HMMIO file, DWORD size, char **body) {
    *body = NULL;
    char *block = (char *)calloc(size, 1);
    if (!block)
        return WAVE_NO_MEMORY;
    if (mmioRead(file, block, (LONG)size) != (LONG)size) {
        free(block);
        return WAVE_READ_FAILED; // the file holds the bytes: the chunk fits in it
    }
    *body = block;
    return WAVE_READ_OK;
}

static WORD ReadWord(const char *bytes) {
    WORD value;
    memcpy(&value, bytes, sizeof value);
    return value;
}

// The device reads a whole format record: 16 bytes for PCM, otherwise 18 and the extra bytes
// that cbSize announces. A shorter chunk would have it read past the block.
static int FormatRecordFits(const char *format, DWORD size) {
    if (size < sizeof(WORD))
        return 0;
    if (ReadWord(format) == WAVE_FORMAT_PCM)
        return size >= kPcmRecordSize;
    if (size < kFormatHeaderSize)
        return 0;
    return size >= kFormatHeaderSize + ReadWord(format + offsetof(WAVEFORMATEX, cbSize));
}

// Finds the chunk id inside the RIFF chunk, from where the file stands; 1 when there is one.
static int FindChunk(HMMIO file, const MMCKINFO *riff, FOURCC id, MMCKINFO *chunk) {
    memset(chunk, 0, sizeof *chunk);
    chunk->ckid = id;
    return mmioDescend(file, chunk, riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR;
}

// Finds and reads the "fmt " chunk of the RIFF chunk.
static WaveRead ReadFormat(HMMIO file, const MMCKINFO *riff, LONG length, WaveMessage *message) {
    MMCKINFO chunk;
    if (!FindChunk(file, riff, mmioFOURCC('f', 'm', 't', ' '), &chunk))
        return WAVE_NO_FORMAT;
    if (!ChunkFits(&chunk, length))
        return WAVE_TRUNCATED;
    char *format;
    WaveRead read = ReadChunkBody(file, chunk.cksize, &format);
    if (read != WAVE_READ_OK)
        return read;
    if (!FormatRecordFits(format, chunk.cksize)) {
        free(format);
        return WAVE_SHORT_FORMAT;
    }
    mmioAscend(file, &chunk, 0); // not judged: the "data" search starts wherever it leaves us
    message->format = format;
    message->formatSize = chunk.cksize;
    return WAVE_READ_OK;
}

// Finds the "data" chunk that follows the "fmt " chunk and stays at its first byte.
static WaveRead FindData(HMMIO file, const MMCKINFO *riff, LONG length, WaveMessage *message) {
    MMCKINFO chunk;
    if (!FindChunk(file, riff, mmioFOURCC('d', 'a', 't', 'a'), &chunk))
        return WAVE_NO_DATA;
    if (chunk.cksize == 0)
        return WAVE_EMPTY_DATA;
    if (!ChunkFits(&chunk, length))
        return WAVE_TRUNCATED;
    message->dataSize = chunk.cksize;
    return WAVE_READ_OK;
}

WaveRead ReadWaveFormat(HMMIO file, WaveMessage *message) {
    memset(message, 0, sizeof *message);
    LONG length = FileLength(file);
    if (length < 0)
        return WAVE_READ_FAILED;
    MMCKINFO riff;
    memset(&riff, 0, sizeof riff);
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(file, &riff, NULL, MMIO_FINDRIFF) != MMSYSERR_NOERROR)
        return WAVE_NO_RIFF;
    WaveRead read = ReadFormat(file, &riff, length, message);
    if (read != WAVE_READ_OK)
        return read;
    read = FindData(file, &riff, length, message);
    if (read != WAVE_READ_OK) {
        free(message->format);
        memset(message, 0, sizeof *message);
    }
    return read;
}

WaveRead ReadWaveMessage(HMMIO file, WaveMessage *message) {
    WaveRead read = ReadWaveFormat(file, message);
    if (read != WAVE_READ_OK)
        return read;
    read = ReadChunkBody(file, message->dataSize, &message->data);
    if (read != WAVE_READ_OK) {
        free(message->format);
        memset(message, 0, sizeof *message);
    }
    return read;
}

void FreeWaveMessage(WaveMessage *message) {
    free(message->data);
    free(message->format);
}

const char *WaveReadWords(WaveRead read) {
    switch (read) {
    case WAVE_NO_RIFF:
        return "is not a WAVE file (no RIFF \"WAVE\" chunk)";
    case WAVE_NO_FORMAT:
        return "is not a WAVE file the player reads: it has no \"fmt \" chunk";
    case WAVE_SHORT_FORMAT:
        return "is not a WAVE file the player reads: its \"fmt \" chunk is too short for its "
               "format";
    case WAVE_NO_DATA:
        return "is not a WAVE file the player reads: no \"data\" chunk follows its \"fmt \" "
               "chunk";
    case WAVE_EMPTY_DATA:
        return "holds no samples (its \"data\" chunk is empty)";
    case WAVE_TRUNCATED:
        return "is cut short: a chunk announces more bytes than the file holds";
    case WAVE_READ_FAILED:
        return "cannot be read: seeking or reading in it failed";
    default:
        return "is too large to be read into memory";
    }
}

int IsWindowsDeviceName(const char *fileName, char *device) {
    static const char *const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    static const char kPortNumbers[] = "0123456789\xB9\xB2\xB3";
    size_t end = strlen(fileName), start = 0;
    while (end > 0 && fileName[end - 1] == ':')
        end--;
    for (size_t i = 0; i < end; i++)
        if (fileName[i] == '/' || fileName[i] == '\\' ||
            (fileName[i] == ':' && fileName[i + 1] != '.'))
            start = i + 1;
    const char *base = fileName + start;
    const char *dot = strchr(base, '.');
    size_t length = dot ? (size_t)(dot - base) : strlen(base);
    if (length > end - start)
        length = end - start;
    if (length > 0 && base[length - 1] == ':')
        length--;
    while (length > 0 && base[length - 1] == ' ')
        length--;
    if (length < 3 || length >= kDeviceNameSize)
        return 0;
    for (size_t i = 0; i < length; i++) {
        char c = base[i];
        device[i] = c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
    }
    device[length] = '\0';
    for (const char *name : kDevices)
        if (strcmp(device, name) == 0)
            return 1;
    return length == 4 && (!strncmp(device, "COM", 3) || !strncmp(device, "LPT", 3)) &&
           strchr(kPortNumbers, device[3]);
}
