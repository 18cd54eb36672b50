// The telephony service of the DLL: the portable line service on its own thread and the hidden
// window (window_host.h), the lock every entry into it holds, its line devices and timed events
// from a script file, and the clock the journal stamps calls with.
//
// Environment:
//   RINGWARD_TAPI_SCRIPT  a script of the simulated machine (calls, hang-ups, raw messages,
//                         failures, devices); without it one Agere voice modem and no calls.
//                         Registry lines are left to the real registry, user actions to the
//                         desktop, wave-device lines to the real sound devices.
//   RINGWARD_TAPI_START   when set, the script's times count from the moment this file exists;
//                         otherwise from the program's registration with the API.
//   RINGWARD_TAPI_LOG     a file to which the devices' notes and every call are appended.
#include "platform/sim/machine/journal.h"
#include "platform/sim/front/script.h"
#include "platform/sim/sim.h"
#include "platform/tapidll/log.h"
#include "platform/tapidll/window_host.h"

#include <windows.h>

#include <memory>

HINSTANCE tapidllModule = nullptr; // set by DllMain

namespace {

enum : DWORD { kPathSize = MAX_PATH };

// "wave/out" answers the sound system's first wave-out device, which is what a test machine
// plays through.
const DWORD kDefaultWaveOut = 0;

const ULONGLONG startTick = GetTickCount64();

// The service's lock: taken by the program's thread in every API function and by the service's
// thread in every turn of its timeline. Made before DllMain runs, with the DLL's other statics.
struct ServiceLock {
    CRITICAL_SECTION section;
    ServiceLock() { InitializeCriticalSection(&section); }
} serviceLock;

std::string Environment(const char *name) {
    char value[kPathSize];
    DWORD length = GetEnvironmentVariableA(name, value, kPathSize);
    if (length == 0 || length >= kPathSize)
        return "";
    return value;
}

tapidll::WindowHost &Host() {
    static tapidll::WindowHost host;
    return host;
}

// The DLL plays the line's words on the service's thread; what is for the desktop (the user's
// clicks and keys) it passes over with a line in its log.
class DllScriptHost : public sim::ScriptHost {
  public:
    unsigned Kind() const override { return sim::HOST_LINE; }
    sim::LineService &Line() override { return sim::TheLineService(); }
    uint64_t NowMs() override { return sim::NowMs(); }
    void At(uint64_t ms, std::function<void()> action) override {
        Host().At(ms, std::move(action));
    }
    void PassOver(const sim::ScriptEvent &event) override {
        tapidll::LogLine("script line " + std::to_string(event.line) + ": \"" + event.word->name +
                         "\" is for the desktop to do; passed over");
    }
    void Tell(const std::string &text) override { tapidll::LogLine(text); }
};

void PlayOnDll(const sim::Script &script) {
    static DllScriptHost host;
    sim::PlayScript(script, host);
}

// A script that cannot be read leaves the machine without line devices, so that the program
// reports that no modem was found, and says why in the log and in a box of its own.
bool ReadScript(const std::string &path, sim::Script *script) {
    std::string error;
    if (sim::LoadScriptFile(path, script, &error))
        return true;
    tapidll::LogLine("script not used: " + error);
    MessageBoxA(nullptr, ("Script not used: " + error).c_str(), "Telephony test service",
                MB_ICONERROR);
    return false;
}

void SetUp(sim::LineService &service) {
    if (!Host().Start(tapidllModule, &service))
        tapidll::LogLine("the hidden window or the service's thread could not be made: the line "
                         "stands still or says nothing");
    std::string path = Environment("RINGWARD_TAPI_SCRIPT");
    auto script = std::make_shared<sim::Script>();
    if (!path.empty() && !ReadScript(path, script.get())) {
        service.Devices().clear();
        return;
    }
    if (script->machine.standard)
        service.Devices().push_back(sim::VoiceModemDevice(sim::kDefaultModemKey, kDefaultWaveOut));
    for (const sim::LineDeviceConfig &device : script->machine.devices)
        service.Devices().push_back(device);
    tapidll::LogLine("service up with " + std::to_string(service.Devices().size()) +
                     " line device(s)" + (path.empty() ? "" : ", script " + path));
    if (!script->machine.registry.empty())
        tapidll::LogLine("the script's registry lines are passed over: the values come from the "
                         "real registry");

    std::string startFile = Environment("RINGWARD_TAPI_START");
    if (startFile.empty()) {
        PlayOnDll(*script);
        return;
    }
    Host().WhenFileExists(startFile, [script] { PlayOnDll(*script); });
}

} // namespace

namespace sim {

uint64_t NowMs() {
    return (uint64_t)(GetTickCount64() - startTick);
}

// Comes up with the first telephony call, on the thread that made it: the one that registers
// with the API, whose message loop then carries the line messages. That call holds the lock.
LineService &TheLineService() {
    static LineService service(&Host());
    static bool started = false;
    if (!started) {
        started = true;
        SetUp(service);
    }
    return service;
}

void EnterService() {
    EnterCriticalSection(&serviceLock.section);
}

// The calls the entry made go to the log before anything the other thread does next, so that
// the log stays in order.
void LeaveService() {
    tapidll::LogNewCalls();
    LeaveCriticalSection(&serviceLock.section);
}

} // namespace sim
