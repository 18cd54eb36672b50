// Wave-out devices of the simulated machine: the table of devices and their native formats, the
// formats they take (themselves, or converted by the wave mapper, wave_mapper.cpp), and playback
// that takes the data's own time on the machine's clock. Every buffer played is kept as the
// device played it, converted samples in the device's format, so that checks can hear what a
// caller heard, unless a long run lets them go.
#include "platform/sim/internal.h"
#include "platform/sim/machine/journal.h"
#include "platform/sim/multimedia.h"
#include "platform/sim/records.h"
#include "platform/sim/sim.h"
#include "platform/sim/win32/wave_mapper.h"

#include <deque>
#include <fstream>
#include <map>

namespace sim {

namespace {

const uintptr_t kFirstWaveHandle = 0x2001;
const DWORD kCallbackTypeMask = 0x00070000;
const DWORD kMsPerSecond = 1000;

// What a device plays once it is open: the record in its own format, and whether the wave
// mapper converts the buffers written, from what.
struct Playback {
    std::string format;
    bool mapped;
    WaveSource source;
};

struct OpenDevice {
    UINT deviceId;
    Playback playback;
    std::string file;
    std::deque<WAVEHDR *> queue; // written and not yet done; the first one is playing
    int timer;                   // the end of the first one
    size_t playing;              // its entry in played
    std::string converted;       // the first one's samples as the mapper converted them
};
struct WaveState {
    std::vector<WaveOutDevice> devices = DefaultWaveOutDevices();
    std::map<uintptr_t, OpenDevice> open;
    uintptr_t nextHandle = kFirstWaveHandle;
    std::vector<PlayedBuffer> played;
    bool keepPlayed = true;
};
WaveState &W() {
    static WaveState state;
    return state;
}

OpenDevice *Find(HWAVEOUT hwo) {
    auto it = W().open.find((uintptr_t)hwo);
    return it == W().open.end() ? nullptr : &it->second;
}

// The bytes a device reads of a format record: 16 for PCM, else 18 and the cbSize extra bytes.
std::string ReadFormatRecord(LPCWAVEFORMATEX pwfx) {
    const char *bytes = (const char *)pwfx;
    if (pwfx->wFormatTag == WAVE_FORMAT_PCM)
        return std::string(bytes, kPcmRecordSize);
    return std::string(bytes, kFormatHeaderSize + pwfx->cbSize);
}

WAVEFORMATEX Fields(const std::string &record) {
    WAVEFORMATEX fields = {};
    memcpy(&fields, record.data(), std::min(record.size(), sizeof fields));
    if (fields.wFormatTag == WAVE_FORMAT_PCM)
        fields.cbSize = 0;
    return fields;
}

// The device format a mapped buffer is converted into: the PCM record it was opened with.
NativeFormat DeviceFormatOf(const OpenDevice &device) {
    WAVEFORMATEX f = Fields(device.playback.format);
    return NativeFormat{f.wFormatTag, f.nChannels, f.nSamplesPerSec, f.wBitsPerSample};
}

// A device's own format other than PCM is played as it is; its timing needs these two fields.
bool PlaysNatively(const WaveOutDevice &device, const WAVEFORMATEX &f) {
    for (const NativeFormat &native : device.nativeFormats)
        if (native.formatTag != WAVE_FORMAT_PCM && native.formatTag == f.wFormatTag &&
            native.channels == f.nChannels && native.samplesPerSec == f.nSamplesPerSec &&
            native.bitsPerSample == f.wBitsPerSample)
            return f.nAvgBytesPerSec > 0 && f.nBlockAlign > 0;
    return false;
}

// The device an id stands for; WAVE_MAPPER plays on the preferred one.
MMRESULT ResolveDevice(UINT id, UINT *index) {
    const std::vector<WaveOutDevice> &devices = W().devices;
    if (id == WAVE_MAPPER) {
        if (devices.empty())
            return MMSYSERR_BADDEVICEID;
        *index = 0;
        for (UINT i = 0; i < devices.size(); i++)
            if (devices[i].preferred) {
                *index = i;
                break;
            }
        return MMSYSERR_NOERROR;
    }
    if (id >= devices.size())
        return MMSYSERR_BADDEVICEID;
    *index = id;
    return MMSYSERR_NOERROR;
}

// What the device plays of the record: itself, converted by the mapper (when allowed), or
// nothing, and why.
MMRESULT CheckFormat(UINT index, const std::string &record, bool mapperAllowed,
                     Playback *playback) {
    const WaveOutDevice &device = W().devices[index];
    *playback = Playback{record, false, WaveSource{}};
    if (PlaysNatively(device, Fields(record)))
        return MMSYSERR_NOERROR;
    MMRESULT status = ReadWaveSource(record, &playback->source);
    if (status != MMSYSERR_NOERROR)
        return status;
    WORD tag = Fields(record).wFormatTag;
    if (tag == WAVE_FORMAT_PCM && PlaysAsItIs(device, playback->source)) {
        const WaveSource &s = playback->source;
        playback->format = PcmRecord({WAVE_FORMAT_PCM, s.channels, s.rate, s.bits});
        return MMSYSERR_NOERROR;
    }
    NativeFormat target;
    if (!mapperAllowed || !ChooseMappedFormat(device, playback->source, &target))
        return WAVERR_BADFORMAT;
    playback->format = PcmRecord(target);
    playback->mapped = true;
    return MMSYSERR_NOERROR;
}

bool DeviceInUse(UINT index) {
    for (const auto &entry : W().open)
        if (entry.second.deviceId == index)
            return true;
    return false;
}

// Only polling is offered: no callback of any kind is ever made.
MMRESULT CheckCallback(DWORD_PTR callback, DWORD flags) {
    DWORD type = flags & kCallbackTypeMask;
    if (type != CALLBACK_NULL && type != CALLBACK_FUNCTION)
        return MMSYSERR_NOTSUPPORTED;
    return callback == 0 ? MMSYSERR_NOERROR : MMSYSERR_NOTSUPPORTED;
}

uint64_t DurationMs(const OpenDevice &device, size_t bytes) {
    uint64_t perSecond = Fields(device.playback.format).nAvgBytesPerSec;
    return ((uint64_t)bytes * kMsPerSecond + perSecond - 1) / perSecond;
}

std::string Seconds(uint64_t ms) {
    char text[32];
    snprintf(text, sizeof text, "%.1f s", (double)ms / kMsPerSecond);
    return text;
}

std::string Label(const OpenDevice &device) {
    return device.file.empty() ? "a buffer" : device.file;
}

void FinishFirst(uintptr_t handle);

// The length of the first buffer in the device's own format.
size_t PlayingLength(const OpenDevice &device) {
    return device.playback.mapped ? device.converted.size() : device.queue.front()->dwBufferLength;
}

void StartFirst(uintptr_t handle) {
    OpenDevice &device = W().open[handle];
    WAVEHDR *header = device.queue.front();
    if (device.playback.mapped)
        device.converted = ConvertSamples(device.playback.source, DeviceFormatOf(device),
                                          header->lpData, header->dwBufferLength);
    uint64_t duration = DurationMs(device, PlayingLength(device));
    device.playing = W().played.size();
    W().played.push_back(PlayedBuffer{device.deviceId, device.playback.format, "",
                                      device.playback.mapped, device.file, NowMs(), 0, false});
    device.timer = AddTimer(NowMs() + duration, [handle] { FinishFirst(handle); });
    Note("playing " + Label(device) + " on device " + std::to_string(device.deviceId) + " (" +
         W().devices[device.deviceId].name + "), " + Seconds(duration));
}

// Hands the first buffer back: what the device took of it is recorded (the samples only when
// they are kept: a long message would cost its size again), and the header is done.
void ReturnFirst(OpenDevice &device, size_t bytesPlayed, bool complete) {
    WAVEHDR *header = device.queue.front();
    PlayedBuffer &record = W().played[device.playing];
    const char *played = device.playback.mapped ? device.converted.data() : header->lpData;
    if (W().keepPlayed)
        record.samples.assign(played, bytesPlayed);
    device.converted.clear();
    record.endMs = NowMs();
    record.complete = complete;
    header->dwFlags = (header->dwFlags | WHDR_DONE) & ~(DWORD)WHDR_INQUEUE;
    device.queue.pop_front();
    device.timer = 0;
}

// Unless they are kept, the records go once no device plays: none of them is filled in any more.
void DropFinishedRecords() {
    if (W().keepPlayed)
        return;
    for (const auto &entry : W().open)
        if (!entry.second.queue.empty())
            return;
    W().played.clear();
}

void FinishFirst(uintptr_t handle) {
    OpenDevice &device = W().open[handle];
    ReturnFirst(device, PlayingLength(device), true);
    Note(Label(device) + " played");
    if (!device.queue.empty())
        StartFirst(handle);
    DropFinishedRecords();
}

// Stops the device at once: the buffer playing keeps the whole blocks played until now.
void StopPlaying(OpenDevice &device) {
    if (device.queue.empty())
        return;
    CancelTimer(device.timer);
    WAVEFORMATEX f = Fields(device.playback.format);
    uint64_t elapsed = NowMs() - W().played[device.playing].startMs;
    uint64_t bytes = elapsed * f.nAvgBytesPerSec / kMsPerSecond;
    bytes -= bytes % f.nBlockAlign;
    ReturnFirst(device, (size_t)std::min<uint64_t>(bytes, PlayingLength(device)), false);
    Note("playback of " + Label(device) + " stopped after " + Seconds(elapsed));
    for (WAVEHDR *header : device.queue)
        header->dwFlags = (header->dwFlags | WHDR_DONE) & ~(DWORD)WHDR_INQUEUE;
    device.queue.clear();
    DropFinishedRecords();
}

MMRESULT OpenDeviceFor(LPHWAVEOUT phwo, UINT index, Playback playback) {
    if (!phwo)
        return MMSYSERR_INVALPARAM;
    if (DeviceInUse(index))
        return MMSYSERR_ALLOCATED;
    uintptr_t handle = W().nextHandle++;
    W().open[handle] =
        OpenDevice{index, std::move(playback), LastMultimediaFileOpened(), {}, 0, 0, ""};
    *phwo = (HWAVEOUT)handle;
    return MMSYSERR_NOERROR;
}

MMRESULT CheckHeader(LPWAVEHDR pwh, UINT cbwh) {
    return pwh && cbwh >= sizeof(WAVEHDR) ? MMSYSERR_NOERROR : MMSYSERR_INVALPARAM;
}

} // namespace

std::vector<WaveOutDevice> DefaultWaveOutDevices() {
    WaveOutDevice modem{
        "Modem voice", {{WAVE_FORMAT_PCM, 1, 8000, 16}, {WAVE_FORMAT_PCM, 1, 8000, 8}}, false};
    WaveOutDevice speakers{"Speakers", {}, true};
    for (DWORD rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000})
        for (WORD channels : {1, 2})
            for (WORD bits : {8, 16})
                speakers.nativeFormats.push_back({WAVE_FORMAT_PCM, channels, rate, bits});
    return {modem, speakers};
}

void SetWaveOutDevices(const std::vector<WaveOutDevice> &devices) {
    W().devices = devices;
}

const std::vector<WaveOutDevice> &WaveOutDevices() {
    return W().devices;
}

const std::vector<PlayedBuffer> &PlayedBuffers() {
    return W().played;
}

void ClearPlayedBuffers() {
    W().played.clear();
}

void KeepPlayedBuffers(bool keep) {
    W().keepPlayed = keep;
    DropFinishedRecords();
}

bool PlayedBuffersKept() {
    return W().keepPlayed;
}

size_t OpenWaveOutHandles() {
    return W().open.size();
}

static void AppendLittleEndian(std::string *out, DWORD value) {
    for (int i = 0; i < 4; i++)
        out->push_back((char)(value >> (8 * i) & 0xFF));
}

static void AppendChunk(std::string *out, const char *id, const std::string &body) {
    out->append(id, 4);
    AppendLittleEndian(out, (DWORD)body.size());
    out->append(body);
    if (body.size() % 2)
        out->push_back('\0');
}

std::string PlayedBufferAsWave(const PlayedBuffer &buffer) {
    std::string chunks = "WAVE";
    AppendChunk(&chunks, "fmt ", buffer.format);
    AppendChunk(&chunks, "data", buffer.samples);
    std::string file;
    AppendChunk(&file, "RIFF", chunks);
    return file;
}

int WritePlayedMessages(const std::string &folder) {
    int written = 0;
    for (const PlayedBuffer &buffer : W().played) {
        std::string name = buffer.file.empty() ? "buffer.wav" : buffer.file;
        name = name.substr(name.rfind('/') + 1);
        std::string path = folder + "/" + std::to_string(written + 1) + "-" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << PlayedBufferAsWave(buffer);
        out.close();
        if (!out)
            return -1;
        written++;
    }
    return written;
}

void ResetWaveOut() {
    for (auto &entry : W().open)
        if (entry.second.timer)
            CancelTimer(entry.second.timer);
    W().open.clear();
    W().played.clear();
    W().devices = DefaultWaveOutDevices();
    W().nextHandle = kFirstWaveHandle;
    W().keepPlayed = true;
}

} // namespace sim

// ---- The platform functions -----------------------------------------------------------------

UINT WINAPI waveOutGetNumDevs(void) {
    int64_t result;
    if (sim::Enter("waveOutGetNumDevs", {}, NULL, &result))
        return (UINT)sim::Finish(result);
    return (UINT)sim::Finish((int64_t)sim::W().devices.size());
}

MMRESULT WINAPI waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx,
                            DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen) {
    int64_t result;
    if (sim::Enter("waveOutOpen",
                   {sim::Ptr(phwo), uDeviceID, sim::Ptr(pwfx), dwCallback, dwInstance, fdwOpen},
                   NULL, &result))
        return (MMRESULT)sim::Finish(result);
    bool query = fdwOpen & WAVE_FORMAT_QUERY;
    UINT index = 0;
    MMRESULT status = pwfx ? MMSYSERR_NOERROR : (MMRESULT)MMSYSERR_INVALPARAM;
    if (status == MMSYSERR_NOERROR && !query)
        status = sim::CheckCallback(dwCallback, fdwOpen);
    if (status == MMSYSERR_NOERROR)
        status = sim::ResolveDevice(uDeviceID, &index);
    if (status != MMSYSERR_NOERROR)
        return (MMRESULT)sim::Finish(status);
    bool mapperAllowed = uDeviceID == WAVE_MAPPER || (fdwOpen & WAVE_MAPPED);
    sim::Playback playback;
    status = sim::CheckFormat(index, sim::ReadFormatRecord(pwfx), mapperAllowed, &playback);
    if (status == MMSYSERR_NOERROR && !query)
        status = sim::OpenDeviceFor(phwo, index, std::move(playback));
    return (MMRESULT)sim::Finish(status);
}

MMRESULT WINAPI waveOutClose(HWAVEOUT hwo) {
    int64_t result;
    if (sim::Enter("waveOutClose", {(uintptr_t)hwo}, NULL, &result))
        return (MMRESULT)sim::Finish(result);
    sim::OpenDevice *device = sim::Find(hwo);
    if (!device)
        return (MMRESULT)sim::Finish(MMSYSERR_INVALHANDLE);
    if (!device->queue.empty())
        return (MMRESULT)sim::Finish(WAVERR_STILLPLAYING);
    sim::W().open.erase((uintptr_t)hwo);
    return (MMRESULT)sim::Finish(MMSYSERR_NOERROR);
}

MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    int64_t result;
    if (sim::Enter("waveOutPrepareHeader", {(uintptr_t)hwo, sim::Ptr(pwh), cbwh}, NULL, &result))
        return (MMRESULT)sim::Finish(result);
    if (!sim::Find(hwo))
        return (MMRESULT)sim::Finish(MMSYSERR_INVALHANDLE);
    MMRESULT status = sim::CheckHeader(pwh, cbwh);
    if (status == MMSYSERR_NOERROR && !pwh->lpData && pwh->dwBufferLength > 0)
        status = MMSYSERR_INVALPARAM;
    if (status == MMSYSERR_NOERROR)
        pwh->dwFlags |= WHDR_PREPARED;
    return (MMRESULT)sim::Finish(status);
}

MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    int64_t result;
    if (sim::Enter("waveOutUnprepareHeader", {(uintptr_t)hwo, sim::Ptr(pwh), cbwh}, NULL, &result))
        return (MMRESULT)sim::Finish(result);
    if (!sim::Find(hwo))
        return (MMRESULT)sim::Finish(MMSYSERR_INVALHANDLE);
    MMRESULT status = sim::CheckHeader(pwh, cbwh);
    if (status == MMSYSERR_NOERROR && (pwh->dwFlags & WHDR_INQUEUE))
        status = WAVERR_STILLPLAYING;
    if (status == MMSYSERR_NOERROR)
        pwh->dwFlags &= ~(DWORD)WHDR_PREPARED;
    return (MMRESULT)sim::Finish(status);
}

MMRESULT WINAPI waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    int64_t result;
    if (sim::Enter("waveOutWrite", {(uintptr_t)hwo, sim::Ptr(pwh), cbwh}, NULL, &result))
        return (MMRESULT)sim::Finish(result);
    sim::OpenDevice *device = sim::Find(hwo);
    if (!device)
        return (MMRESULT)sim::Finish(MMSYSERR_INVALHANDLE);
    MMRESULT status = sim::CheckHeader(pwh, cbwh);
    if (status == MMSYSERR_NOERROR && !(pwh->dwFlags & WHDR_PREPARED))
        status = WAVERR_UNPREPARED;
    if (status == MMSYSERR_NOERROR && (pwh->dwFlags & WHDR_INQUEUE))
        status = WAVERR_STILLPLAYING;
    if (status != MMSYSERR_NOERROR)
        return (MMRESULT)sim::Finish(status);
    pwh->dwFlags = (pwh->dwFlags & ~(DWORD)WHDR_DONE) | WHDR_INQUEUE;
    device->queue.push_back(pwh);
    if (device->queue.size() == 1)
        sim::StartFirst((uintptr_t)hwo);
    return (MMRESULT)sim::Finish(MMSYSERR_NOERROR);
}

MMRESULT WINAPI waveOutReset(HWAVEOUT hwo) {
    int64_t result;
    if (sim::Enter("waveOutReset", {(uintptr_t)hwo}, NULL, &result))
        return (MMRESULT)sim::Finish(result);
    sim::OpenDevice *device = sim::Find(hwo);
    if (!device)
        return (MMRESULT)sim::Finish(MMSYSERR_INVALHANDLE);
    sim::StopPlaying(*device);
    return (MMRESULT)sim::Finish(MMSYSERR_NOERROR);
}
