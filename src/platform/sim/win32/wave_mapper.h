// The simulated wave mapper: which format records a device or the mapper takes, the device
// format the mapper converts a message into, and the conversion of its samples, with the codecs
// every Windows has (G.711 u-law and A-law, IMA ADPCM, Microsoft ADPCM, GSM 6.10) and the PCM
// converter. docs/multimedia.md says which reference page or observed behaviour each rule follows.
#ifndef RINGWARD_SIM_WAVE_MAPPER_H
#define RINGWARD_SIM_WAVE_MAPPER_H

#include "platform/sim/multimedia.h"

#include <string>

namespace sim {

const size_t kPcmRecordSize = 16;    // WAVEFORMAT and wBitsPerSample
const size_t kFormatHeaderSize = 18; // WAVEFORMATEX up to and with cbSize

// What a format record describes, once understood: plain samples or a codec's blocks.
struct WaveSource {
    enum Kind { PCM, MULAW, ALAW, IMA_ADPCM, MS_ADPCM, GSM610 } kind;
    WORD channels;
    DWORD rate;
    WORD bits;            // PCM: the container's bits, a multiple of 8
    WORD blockAlign;      // the codecs': the bytes of one block
    WORD samplesPerBlock; // and the samples of each channel it gives
};

// Reads a format record as a device and the mapper take it. MMSYSERR_NOERROR with *source
// set, or the platform's answer to a record that no device and no codec takes.
MMRESULT ReadWaveSource(const std::string &record, WaveSource *source);

// The PCM format record, 16 bytes, of a native format.
std::string PcmRecord(const NativeFormat &format);

// 1 when the device plays source as it is: plain PCM of one of its own formats.
bool PlaysAsItIs(const WaveOutDevice &device, const WaveSource &source);

// The device's own format that the mapper converts source into; false when there is none.
bool ChooseMappedFormat(const WaveOutDevice &device, const WaveSource &source,
                        NativeFormat *target);

// The bytes of source, decoded and converted into target. Only whole frames and whole blocks
// are converted; a codec's trailing piece of a block is left out, as the codecs leave it.
std::string ConvertSamples(const WaveSource &source, const NativeFormat &target, const char *bytes,
                           size_t size);

} // namespace sim

#endif
