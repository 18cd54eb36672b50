// The hidden window of the telephony DLL, which carries the queued line messages to the
// application, and the service's thread, which runs the timeline and watches for a start file.
#include "platform/tapidll/window_host.h"

#include "platform/sim/sim.h"
#include "platform/tapidll/log.h"

#include <windows.h>

namespace tapidll {

namespace {

const char kWindowClass[] = "RingwardTapiHiddenWindow";

enum : UINT {
    kLineMessage = WM_APP + 1, // one line message waits in the queue
};
enum : DWORD {
    kFilePollMs = 100,
    kLongestWaitMs = 60000, // the clock is read again at least this often
};

WindowHost *theHost = nullptr; // the one host; its window procedure finds it here

} // namespace

// Says which step of the start the system refused, and with which error.
static bool Refused(const char *function) {
    LogLine(std::string(function) + " failed with error " + std::to_string(GetLastError()));
    return false;
}

bool WindowHost::Start(HINSTANCE module, sim::LineService *lineService) {
    service = lineService;
    theHost = this;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassA(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return Refused("RegisterClassA");
    window =
        CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    if (!window)
        return Refused("CreateWindowExA");
    wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!wake)
        return Refused("CreateEventA");
    // It waits for the service's lock, which the caller holds until its entry is done. It runs
    // until the process ends: the DLL is linked into its programs, never unloaded before.
    HANDLE thread = CreateThread(nullptr, 0, ServiceThread, this, 0, nullptr);
    if (!thread)
        return Refused("CreateThread");
    CloseHandle(thread);
    return true;
}

uint64_t WindowHost::NowMs() {
    return sim::NowMs();
}

void WindowHost::Deliver(LINECALLBACK callback, DWORD hDevice, DWORD msg, DWORD_PTR instance,
                         DWORD_PTR param1, DWORD_PTR param2, DWORD_PTR param3) {
    waiting.push_back(Message{callback, hDevice, msg, instance, {param1, param2, param3}});
    if (!window || !PostMessageA(window, kLineMessage, 0, 0))
        waiting.pop_back(); // no window to carry it: the message is lost, as it would be
}

void WindowHost::WakeAt(uint64_t ms) {
    wakes.insert(ms);
    SetEvent(wake);
}

void WindowHost::Note(const std::string &text) {
    LogLine(text);
}

void WindowHost::At(uint64_t ms, std::function<void()> action) {
    actions.insert({ms, std::move(action)});
    SetEvent(wake);
}

void WindowHost::WhenFileExists(const std::string &path, std::function<void()> action) {
    watchedFile = path;
    fileAction = std::move(action);
    SetEvent(wake);
}

DWORD WINAPI WindowHost::ServiceThread(LPVOID host) {
    static_cast<WindowHost *>(host)->RunTimeline();
    return 0;
}

// A turn of the timeline: what is due, then a wait until the next thing is, or until something
// new is asked for.
void WindowHost::RunTimeline() {
    for (;;) {
        DWORD wait;
        {
            sim::ServiceEntry entry;
            CheckFile();
            RunDue();
            wait = WaitMs();
        }
        WaitForSingleObject(wake, wait);
    }
}

DWORD WindowHost::WaitMs() {
    uint64_t due = UINT64_MAX;
    if (!actions.empty())
        due = actions.begin()->first;
    if (!wakes.empty() && *wakes.begin() < due)
        due = *wakes.begin();
    DWORD wait = INFINITE;
    if (due != UINT64_MAX) {
        uint64_t now = NowMs();
        uint64_t left = due <= now ? 0 : due - now;
        wait = left < kLongestWaitMs ? (DWORD)left : (DWORD)kLongestWaitMs;
    }
    if (!watchedFile.empty() && wait > kFilePollMs)
        wait = kFilePollMs;
    return wait;
}

// One message per posted notice, in the order they were queued. A callback that runs a message
// loop of its own (a message box) receives the next ones from inside it, as with the real one.
void WindowHost::DeliverNext() {
    Message m = {};
    {
        sim::ServiceEntry entry;
        if (waiting.empty())
            return;
        m = waiting.front();
        waiting.pop_front();
    }
    if (m.callback)
        m.callback(m.hDevice, m.msg, m.instance, m.params[0], m.params[1], m.params[2]);
}

void WindowHost::RunDue() {
    uint64_t now = NowMs();
    while (!actions.empty() && actions.begin()->first <= now) {
        std::function<void()> action = std::move(actions.begin()->second);
        actions.erase(actions.begin());
        action();
    }
    wakes.erase(wakes.begin(), wakes.upper_bound(now));
    if (service)
        service->RunDue();
}

void WindowHost::CheckFile() {
    if (watchedFile.empty() || GetFileAttributesA(watchedFile.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    LogLine("start file " + watchedFile + " found");
    watchedFile.clear();
    std::function<void()> action = std::move(fileAction);
    fileAction = nullptr;
    if (action)
        action();
}

LRESULT CALLBACK WindowHost::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowHost *host = theHost;
    if (host && window == host->window && message == kLineMessage) {
        host->DeliverNext();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace tapidll
