// Playing scripts on the simulated machine: the machine description, and the machine as a host
// of the script's words, whose timed lines run as the clock's timers.
#include "platform/sim/front/script_runner.h"

#include "platform/sim/multimedia.h"
#include "platform/sim/registry.h"
#include "platform/sim/sim.h"
#include "platform/sim/telephony.h"

namespace sim {

static const char kDefaultMaker[] = "Agere Systems";

void LoadDefaultMachine() {
    TheLineService().Devices() = {VoiceModemDevice(kDefaultModemKey, 0)};
    SetRegistryString(kDefaultModemKey, "Manufacturer", kDefaultMaker);
    SetWaveOutDevices(DefaultWaveOutDevices());
}

static WaveOutDevice ToWaveDevice(const WaveDeviceDescription &described) {
    WaveOutDevice device;
    device.name = described.name;
    device.preferred = described.preferred;
    for (const std::vector<uint32_t> &f : described.formats)
        device.nativeFormats.push_back({(WORD)f[0], (WORD)f[1], f[2], (WORD)f[3]});
    return device;
}

void LoadMachine(const MachineDescription &described) {
    if (described.standard)
        LoadDefaultMachine();
    else
        TheLineService().Devices().clear();
    for (const LineDeviceConfig &device : described.devices)
        TheLineService().Devices().push_back(device);
    for (const RegistryText &value : described.registry)
        SetRegistryString(value.key, value.name, value.text);
    if (!described.waveDevices.empty()) {
        std::vector<WaveOutDevice> devices;
        for (const WaveDeviceDescription &w : described.waveDevices)
            devices.push_back(ToWaveDevice(w));
        SetWaveOutDevices(devices);
    }
}

// The Linux machine plays every word: the line, the machine's devices and its window system.
class MachineHost : public ScriptHost {
  public:
    unsigned Kind() const override { return HOST_MACHINE; }
    LineService &Line() override { return TheLineService(); }
    uint64_t NowMs() override { return sim::NowMs(); }
    void At(uint64_t ms, std::function<void()> action) override { AddTimer(ms, std::move(action)); }
    void PassOver(const ScriptEvent &) override {}
};

void ScheduleScript(const Script &script) {
    static MachineHost host;
    PlayScript(script, host);
}

const ScriptEvent *FirstEventNotFor(const Script &script, unsigned hosts) {
    for (const ScriptEvent &event : script.events)
        if (!(event.word->hosts & hosts))
            return &event;
    return nullptr;
}

} // namespace sim
