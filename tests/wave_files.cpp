// Building RIFF WAVE files for the tests.
#include "wave_files.h"

namespace test {

// Emits the low byte first by shifting each of the four bytes down, so 0x12345678 gives the bytes
// 78 56 34 12.
std::string LittleEndian32(uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; i++)
        bytes.push_back((char)(value >> (8 * i) & 0xFF));
    return bytes;
}

std::string LittleEndian16(uint16_t value) {
    // Keeps the first two bytes of the 32-bit form, which are the low 16 bits.
    return LittleEndian32(value).substr(0, 2);
}

std::string ChunkHeader(const std::string &id, uint32_t size) {
    // Takes at most four characters of id; a shorter id gives a shorter header with no padding
    // added.
    return id.substr(0, 4) + LittleEndian32(size);
}

std::string Chunk(const std::string &id, const std::string &body) {
    std::string chunk = ChunkHeader(id, (uint32_t)body.size()) + body;
    // The pad byte follows the body, but the announced size stays the body's own: a 3-byte body
    // announces 3 and makes 12 bytes in all.
    if (body.size() % 2)
        chunk.push_back('\0');
    return chunk;
}

std::string Riff(const std::string &form, const std::string &chunks) {
    // The form type sits inside the RIFF body, so the RIFF size counts it as well as every chunk
    // after it.
    return Chunk("RIFF", form + chunks);
}

std::string PcmFormat(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample) {
    // Bytes per frame: 2 channels of 16 bits give 4, while integer division makes 1 channel of 12
    // bits give 1.
    uint16_t blockAlign = (uint16_t)(channels * bitsPerSample / 8);
    return LittleEndian16(1) + LittleEndian16(channels) + LittleEndian32(samplesPerSec) +
           LittleEndian32(samplesPerSec * blockAlign) + LittleEndian16(blockAlign) +
           LittleEndian16(bitsPerSample);
}

std::string FormatRecord(uint16_t tag, uint16_t channels, uint32_t samplesPerSec,
                         uint32_t avgBytesPerSec, uint16_t blockAlign, uint16_t bitsPerSample,
                         const std::string &extra) {
    // The extra length is cast to 16 bits.
    return LittleEndian16(tag) + LittleEndian16(channels) + LittleEndian32(samplesPerSec) +
           LittleEndian32(avgBytesPerSec) + LittleEndian16(blockAlign) +
           LittleEndian16(bitsPerSample) + LittleEndian16((uint16_t)extra.size()) + extra;
}

std::string ExtensiblePcmFormat(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample,
                                uint32_t channelMask) {
    static const char kPcmSubFormat[] = "\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA"
                                        "\x00\x38\x9B\x71";
    uint16_t blockAlign = (uint16_t)(channels * bitsPerSample / 8);
    // Valid bits per sample is set equal to bitsPerSample, and it is followed by the mask and the
    // 16 subformat bytes.
    return FormatRecord(0xFFFE, channels, samplesPerSec, samplesPerSec * blockAlign, blockAlign,
                        bitsPerSample,
                        LittleEndian16(bitsPerSample) + LittleEndian32(channelMask) +
                            std::string(kPcmSubFormat, 16));
}

std::string ImaAdpcmFormat(uint16_t channels) {
    return FormatRecord(0x11, channels, 8000, 4055 * channels, (uint16_t)(256 * channels), 4,
                        LittleEndian16(505));
}

std::string MsAdpcmFormat(uint16_t channels) {
    static const int16_t kCoefficients[] = {256, 0,   512, -256, 0,    0,   192,
                                            64,  240, 0,   460,  -208, 392, -232};
    // Samples per block, then the count of coefficient pairs, then each coefficient as a 16-bit
    // two's-complement value.
    std::string extra = LittleEndian16(500) + LittleEndian16(7);
    for (int16_t c : kCoefficients)
        extra += LittleEndian16((uint16_t)c);
    return FormatRecord(0x02, channels, 8000, 4096 * channels, (uint16_t)(256 * channels), 4,
                        extra);
}

std::string Gsm610Format() {
    return FormatRecord(0x31, 1, 8000, 1625, 65, 0, LittleEndian16(320));
}

std::string Samples(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // Scrambles the seed, with the +1 making seed 0 start from state 1.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++) {
        // A linear congruential step modulo 2^32; each byte takes bits 16 to 23 of the state, not
        // its low bits.
        state = state * 1103515245u + 12345u;
        bytes[i] = (char)(state >> 16);
    }
    return bytes;
}

std::string PcmWave(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample,
                    const std::string &samples) {
    return WaveOf(PcmFormat(channels, samplesPerSec, bitsPerSample), samples);
}

std::string WaveOf(const std::string &format, const std::string &samples) {
    // The data chunk gets a pad byte when samples has an odd length.
    return Riff("WAVE", Chunk("fmt ", format) + Chunk("data", samples));
}

std::string Samples16(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values)
        bytes += LittleEndian16((uint16_t)(int16_t)v);
    return bytes;
}

} // namespace test
