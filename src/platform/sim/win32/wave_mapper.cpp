// The simulated wave mapper and the codecs behind it. A record is first understood (the checks
// that make the platform refuse it whatever the device), then either played as it is or
// converted into one of the device's own PCM formats: a codec decodes it to 16-bit samples at
// its rate and channel count, and the PCM converter brings those to the device's width,
// channels and rate. Samples pass through as 32-bit values, full scale, so that a narrower
// width keeps the top bits of a wider one.
#include "platform/sim/win32/wave_mapper.h"

#include <algorithm>
#include <string.h>
#include <vector>

namespace sim {

namespace {

enum : WORD {
    kTagAdpcm = 0x0002,
    kTagAlaw = 0x0006,
    kTagMulaw = 0x0007,
    kTagImaAdpcm = 0x0011,
    kTagGsm610 = 0x0031,
    kTagExtensible = 0xFFFE,
};

const WORD kExtensibleExtraSize = 22; // WAVEFORMATEXTENSIBLE beyond WAVEFORMATEX
const size_t kValidBitsOffset = 18;   // WAVEFORMATEXTENSIBLE.Samples
const size_t kSubFormatOffset = 24;   // WAVEFORMATEXTENSIBLE.SubFormat
const WORD kMostPcmBits = 32;
const DWORD kLowestConvertedRate = 1000; // the PCM converter's range: the model's own bound
const DWORD kHighestConvertedRate = 384000;
const DWORD kG711Rates[] = {8000, 11025, 22050, 44100};
const WORD kGsmBlockAlign = 65;
const WORD kGsmSamplesPerBlock = 320;
const WORD kImaHeaderSize = 4;     // per channel: a sample, a step index, a spare byte
const WORD kMsAdpcmHeaderSize = 7; // per channel: predictor, delta, two samples
const WORD kMsAdpcmExtraSize = 32; // wSamplesPerBlock, wNumCoef and seven coefficient pairs
const int64_t kMostMsAdpcmDelta = 0x7FFFFFFF / 768;

// KSDATAFORMAT_SUBTYPE_PCM.
const unsigned char kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
const short kMsAdpcmCoefficients[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                          {240, 0}, {460, -208}, {392, -232}};
const int kMsAdpcmAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                    768, 614, 512, 409, 307, 230, 230, 230};
const int kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const int kImaIndexChanges[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

WORD Word(const std::string &record, size_t offset) {
    if (record.size() < offset + 2)
        return 0;
    return (WORD)((unsigned char)record[offset] | (unsigned char)record[offset + 1] << 8);
}

short Short(const char *bytes) {
    return (short)(WORD)((unsigned char)bytes[0] | (unsigned char)bytes[1] << 8);
}

// ---- Understanding a record ---------------------------------------------------------------------

// Plain PCM: the platform takes the sample size rounded up to whole bytes and works out the
// block size and byte rate itself, whatever the record says of them.
MMRESULT ReadPcm(const WAVEFORMATEX &f, WaveSource *source) {
    if (f.nSamplesPerSec == 0)
        return MMSYSERR_INVALPARAM;
    WORD bits = (WORD)((f.wBitsPerSample + 7) / 8 * 8);
    if (f.nChannels == 0 || bits == 0 || bits > kMostPcmBits)
        return WAVERR_BADFORMAT;
    *source = WaveSource{WaveSource::PCM, f.nChannels, f.nSamplesPerSec, bits, 0, 0};
    return MMSYSERR_NOERROR;
}

// WAVE_FORMAT_EXTENSIBLE must agree with itself; of its subformats only PCM is taken.
MMRESULT ReadExtensible(const WAVEFORMATEX &f, const std::string &record, WaveSource *source) {
    if (f.cbSize < kExtensibleExtraSize || f.nChannels == 0 || f.nSamplesPerSec == 0)
        return MMSYSERR_INVALPARAM;
    if (f.nBlockAlign != (DWORD)f.nChannels * f.wBitsPerSample / 8 ||
        f.nAvgBytesPerSec != (uint64_t)f.nSamplesPerSec * f.nBlockAlign ||
        Word(record, kValidBitsOffset) > f.wBitsPerSample)
        return MMSYSERR_INVALPARAM;
    if (memcmp(record.data() + kSubFormatOffset, kPcmSubFormat, sizeof kPcmSubFormat) != 0 ||
        f.wBitsPerSample % 8 != 0 || f.wBitsPerSample == 0 || f.wBitsPerSample > kMostPcmBits)
        return WAVERR_BADFORMAT;
    *source = WaveSource{WaveSource::PCM, f.nChannels, f.nSamplesPerSec, f.wBitsPerSample, 0, 0};
    return MMSYSERR_NOERROR;
}

bool IsG711Rate(DWORD rate) {
    for (DWORD known : kG711Rates)
        if (rate == known)
            return true;
    return false;
}

// The codecs take mono or stereo at a rate above 0, and each its own block layout.
bool CodecTakes(const WAVEFORMATEX &f, WORD bits) {
    return (f.nChannels == 1 || f.nChannels == 2) && f.nSamplesPerSec > 0 &&
           f.wBitsPerSample == bits;
}

bool ImaBlocksAgree(const WAVEFORMATEX &f, WORD samplesPerBlock) {
    DWORD header = (DWORD)kImaHeaderSize * f.nChannels;
    if (f.nBlockAlign <= header || (f.nBlockAlign - header) % header != 0)
        return false;
    return samplesPerBlock == (f.nBlockAlign - header) * 2 / f.nChannels + 1;
}

bool MsAdpcmBlocksAgree(const WAVEFORMATEX &f, const std::string &record, WORD samplesPerBlock) {
    if (f.cbSize < kMsAdpcmExtraSize || Word(record, 20) != 7)
        return false;
    for (size_t i = 0; i < 7; i++)
        if ((short)Word(record, 22 + 4 * i) != kMsAdpcmCoefficients[i][0] ||
            (short)Word(record, 24 + 4 * i) != kMsAdpcmCoefficients[i][1])
            return false;
    return f.nBlockAlign >= kMsAdpcmHeaderSize * f.nChannels &&
           samplesPerBlock == f.nBlockAlign * 2 / f.nChannels - 12;
}

MMRESULT ReadCodec(const WAVEFORMATEX &f, const std::string &record, WaveSource *source) {
    WORD perBlock = f.cbSize >= 2 ? Word(record, kFormatHeaderSize) : 0;
    WaveSource found{WaveSource::PCM, f.nChannels, f.nSamplesPerSec, 16, f.nBlockAlign, perBlock};
    bool takes = false;
    switch (f.wFormatTag) {
    case kTagMulaw:
    case kTagAlaw:
        takes = CodecTakes(f, 8) && IsG711Rate(f.nSamplesPerSec);
        found.kind = f.wFormatTag == kTagMulaw ? WaveSource::MULAW : WaveSource::ALAW;
        found.blockAlign = f.nChannels;
        found.samplesPerBlock = 1;
        break;
    case kTagImaAdpcm:
        takes = CodecTakes(f, 4) && f.cbSize >= 2 && ImaBlocksAgree(f, perBlock);
        found.kind = WaveSource::IMA_ADPCM;
        break;
    case kTagAdpcm:
        takes = CodecTakes(f, 4) && MsAdpcmBlocksAgree(f, record, perBlock);
        found.kind = WaveSource::MS_ADPCM;
        break;
    case kTagGsm610:
        takes = CodecTakes(f, 0) && f.nChannels == 1 && f.nBlockAlign == kGsmBlockAlign &&
                f.cbSize >= 2 && perBlock == kGsmSamplesPerBlock;
        found.kind = WaveSource::GSM610;
        break;
    default:
        break;
    }
    if (!takes)
        return WAVERR_BADFORMAT;
    *source = found;
    return MMSYSERR_NOERROR;
}

// ---- Decoding into frames of 32-bit samples -----------------------------------------------------

typedef std::vector<int32_t> Samples; // interleaved, full scale

int32_t Full16(int value) {
    return (int32_t)value * 65536;
}

// A frame of plain PCM: each sample into the top bytes; 8-bit samples are unsigned.
void DecodePcmFrame(const WaveSource &s, const char *frame, int32_t *out) {
    size_t width = s.bits / 8;
    for (WORD c = 0; c < s.channels; c++) {
        const unsigned char *b = (const unsigned char *)frame + c * width;
        uint32_t raw = 0;
        for (size_t k = 0; k < width; k++)
            raw |= (uint32_t)b[k] << (8 * (k + 4 - width));
        out[c] = width == 1 ? (int32_t)(raw ^ 0x80000000u) : (int32_t)raw;
    }
}

// G.711: the segment and the four bits within it, as the recommendation defines them.
int DecodeMulaw(unsigned char code) {
    code = (unsigned char)~code;
    int magnitude = (((code & 0x0F) << 3) + 0x84) << ((code & 0x70) >> 4);
    return code & 0x80 ? 0x84 - magnitude : magnitude - 0x84;
}

int DecodeAlaw(unsigned char code) {
    code ^= 0x55;
    int magnitude = (code & 0x0F) << 4;
    int segment = (code & 0x70) >> 4;
    magnitude += segment == 0 ? 8 : 0x108;
    if (segment > 1)
        magnitude <<= segment - 1;
    return code & 0x80 ? magnitude : -magnitude;
}

void DecodeG711Frame(const WaveSource &s, const char *frame, int32_t *out) {
    for (WORD c = 0; c < s.channels; c++) {
        unsigned char code = (unsigned char)frame[c];
        out[c] = Full16(s.kind == WaveSource::MULAW ? DecodeMulaw(code) : DecodeAlaw(code));
    }
}

int Clamp16(int value) {
    return value < -32768 ? -32768 : value > 32767 ? 32767 : value;
}

// One IMA ADPCM channel's state, moved on by one four-bit code.
int ImaStep(int code, int *sample, int *index) {
    int step = kImaSteps[*index];
    int difference = step >> 3;
    if (code & 1)
        difference += step >> 2;
    if (code & 2)
        difference += step >> 1;
    if (code & 4)
        difference += step;
    *sample = Clamp16(code & 8 ? *sample - difference : *sample + difference);
    *index += kImaIndexChanges[code & 7];
    *index = *index < 0 ? 0 : *index > 88 ? 88 : *index;
    return *sample;
}

// A block: each channel's header (its first sample and step index), then groups of four bytes
// per channel, eight samples each, the low four bits first.
void DecodeImaBlock(const WaveSource &s, const char *block, int32_t *out) {
    WORD ch = s.channels;
    for (WORD c = 0; c < ch; c++) {
        const char *header = block + kImaHeaderSize * c;
        int sample = Short(header), index = (unsigned char)header[2];
        index = index > 88 ? 88 : index;
        out[c] = Full16(sample);
        const char *data = block + kImaHeaderSize * ch + 4 * c;
        for (int frame = 1; frame < s.samplesPerBlock; frame += 8, data += 4 * ch)
            for (int k = 0; k < 8; k++) {
                int code = (unsigned char)data[k / 2] >> (k % 2 * 4) & 0x0F;
                out[(size_t)(frame + k) * ch + c] = Full16(ImaStep(code, &sample, &index));
            }
    }
}

// x / 256 rounded down, as the codec's shifts round.
int64_t FloorDiv256(int64_t value) {
    return value >= 0 ? value / 256 : -((-value + 255) / 256);
}

// A block: predictors, deltas, then the second and the first sample of each channel, which are
// played first; then a code per channel per frame, the high four bits first. A predictor beyond
// the seven leaves the block silent.
void DecodeMsAdpcmBlock(const WaveSource &s, const char *block, int32_t *out) {
    WORD ch = s.channels;
    int predictor[2], delta[2], first[2], second[2];
    for (WORD c = 0; c < ch; c++) {
        predictor[c] = (unsigned char)block[c];
        delta[c] = Short(block + ch + 2 * c);
        first[c] = Short(block + 3 * ch + 2 * c);
        second[c] = Short(block + 5 * ch + 2 * c);
        if (predictor[c] > 6)
            return;
        out[c] = Full16(second[c]);
        out[ch + c] = Full16(first[c]);
    }
    const unsigned char *codes = (const unsigned char *)block + kMsAdpcmHeaderSize * ch;
    for (size_t i = 2 * ch; i < (size_t)s.samplesPerBlock * ch; i++) {
        size_t c = i % ch;
        int code = i % 2 == 0 ? codes[(i - 2 * ch) / 2] >> 4 : codes[(i - 2 * ch) / 2] & 0x0F;
        const short *k = kMsAdpcmCoefficients[predictor[c]];
        int64_t predicted = FloorDiv256((int64_t)first[c] * k[0] + (int64_t)second[c] * k[1]);
        int sample = Clamp16((int)(predicted + (code >= 8 ? code - 16 : code) * (int64_t)delta[c]));
        second[c] = first[c];
        first[c] = sample;
        // Codes that keep growing the delta stop at a bound, so that it stays an int.
        int64_t next = FloorDiv256((int64_t)kMsAdpcmAdaptation[code] * delta[c]);
        delta[c] = (int)(next < 16 ? 16 : next > kMostMsAdpcmDelta ? kMostMsAdpcmDelta : next);
        out[i] = Full16(sample);
    }
}

// GSM 6.10 is not decoded: each block gives its length of silence.
void DecodeSilentBlock(const WaveSource &, const char *, int32_t *) {}

typedef void (*BlockDecoder)(const WaveSource &s, const char *block, int32_t *out);

// Every format as blocks of interleaved frames: plain PCM and G.711 a frame per block, the
// ADPCM codecs and GSM 6.10 their own. Whole blocks only.
void Decode(const WaveSource &s, const char *bytes, size_t size, Samples *out) {
    size_t blockSize = s.blockAlign, frames = s.samplesPerBlock;
    BlockDecoder decode = DecodeSilentBlock;
    switch (s.kind) {
    case WaveSource::PCM:
        blockSize = (size_t)s.bits / 8 * s.channels;
        frames = 1;
        decode = DecodePcmFrame;
        break;
    case WaveSource::MULAW:
    case WaveSource::ALAW:
        decode = DecodeG711Frame;
        break;
    case WaveSource::IMA_ADPCM:
        decode = DecodeImaBlock;
        break;
    case WaveSource::MS_ADPCM:
        decode = DecodeMsAdpcmBlock;
        break;
    case WaveSource::GSM610:
        break;
    }
    size_t blocks = size / blockSize, perBlock = frames * s.channels;
    out->assign(blocks * perBlock, 0);
    for (size_t b = 0; b < blocks; b++)
        decode(s, bytes + b * blockSize, out->data() + b * perBlock);
}

// ---- The PCM converter --------------------------------------------------------------------------

// Many channels into one: their mean; otherwise each channel its own, the last repeated.
Samples MapChannels(const Samples &in, WORD from, WORD to) {
    size_t frames = in.size() / from;
    Samples out(frames * to);
    for (size_t f = 0; f < frames; f++) {
        const int32_t *frame = &in[f * from];
        if (to == 1) {
            int64_t sum = 0;
            for (WORD c = 0; c < from; c++)
                sum += frame[c];
            out[f] = (int32_t)(sum / from);
            continue;
        }
        for (WORD c = 0; c < to; c++)
            out[f * to + c] = frame[c < from ? c : from - 1];
    }
    return out;
}

// Each frame of the new rate takes the frame of the old one at or before its time.
Samples Resample(const Samples &in, WORD channels, DWORD from, DWORD to) {
    if (from == to)
        return in;
    uint64_t frames = (uint64_t)(in.size() / channels) * to / from;
    Samples out(frames * channels);
    for (uint64_t f = 0; f < frames; f++) {
        uint64_t source = f * from / to;
        for (WORD c = 0; c < channels; c++)
            out[f * channels + c] = in[source * channels + c];
    }
    return out;
}

std::string Encode(const Samples &in, WORD bits) {
    size_t width = bits / 8;
    std::string out(in.size() * width, '\0');
    for (size_t i = 0; i < in.size(); i++) {
        uint32_t raw = (uint32_t)in[i] ^ (width == 1 ? 0x80000000u : 0);
        for (size_t k = 0; k < width; k++)
            out[i * width + k] = (char)(raw >> (8 * (k + 4 - width)));
    }
    return out;
}

// How far a native format is from the source: its rate first, then its channels.
int Distance(const NativeFormat &format, const WaveSource &s) {
    return (format.samplesPerSec != s.rate ? 2 : 0) + (format.channels != s.channels ? 1 : 0);
}

bool IsPcmFormat(const NativeFormat &format) {
    return format.formatTag == WAVE_FORMAT_PCM && format.channels > 0 && format.samplesPerSec > 0 &&
           format.bitsPerSample % 8 == 0 && format.bitsPerSample > 0 &&
           format.bitsPerSample <= kMostPcmBits;
}

} // namespace

MMRESULT ReadWaveSource(const std::string &record, WaveSource *source) {
    WAVEFORMATEX f = {};
    memcpy(&f, record.data(), std::min(record.size(), sizeof f));
    if (f.wFormatTag == WAVE_FORMAT_PCM)
        return ReadPcm(f, source);
    if (f.wFormatTag == kTagExtensible)
        return ReadExtensible(f, record, source);
    return ReadCodec(f, record, source);
}

std::string PcmRecord(const NativeFormat &format) {
    WORD blockAlign = (WORD)(format.channels * format.bitsPerSample / 8);
    WAVEFORMATEX f = {WAVE_FORMAT_PCM,
                      format.channels,
                      format.samplesPerSec,
                      format.samplesPerSec * blockAlign,
                      blockAlign,
                      format.bitsPerSample,
                      0};
    return std::string((const char *)&f, kPcmRecordSize);
}

bool PlaysAsItIs(const WaveOutDevice &device, const WaveSource &source) {
    for (const NativeFormat &native : device.nativeFormats)
        if (source.kind == WaveSource::PCM && native.formatTag == WAVE_FORMAT_PCM &&
            native.channels == source.channels && native.samplesPerSec == source.rate &&
            native.bitsPerSample == source.bits)
            return true;
    return false;
}

bool ChooseMappedFormat(const WaveOutDevice &device, const WaveSource &source,
                        NativeFormat *target) {
    bool found = false;
    for (const NativeFormat &native : device.nativeFormats) {
        if (!IsPcmFormat(native) ||
            (found && Distance(native, source) >= Distance(*target, source)))
            continue;
        *target = native;
        found = true;
    }
    if (found && target->samplesPerSec != source.rate &&
        (source.rate < kLowestConvertedRate || source.rate > kHighestConvertedRate))
        return false;
    return found;
}

std::string ConvertSamples(const WaveSource &source, const NativeFormat &target, const char *bytes,
                           size_t size) {
    Samples decoded;
    Decode(source, bytes, size, &decoded);
    Samples mapped = MapChannels(decoded, source.channels, target.channels);
    return Encode(Resample(mapped, target.channels, source.rate, target.samplesPerSec),
                  target.bitsPerSample);
}

} // namespace sim
