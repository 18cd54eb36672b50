// The Win32 home of the telephony service inside the DLL, as the real service is built: a thread
// of its own runs the service's timeline (and the script's timed lines) and posts each line
// message to a hidden message-only window on the thread that registered with the API, whose
// window procedure hands it to the application's callback. So the line moves on while the
// application is busy (playing a message, showing a box), and its messages wait in the
// application's queue until its message loop takes them, one at a time, in order, also inside
// message boxes and dialogs.
//
// The service's state is shared by the two threads: every entry into it (an API function, a turn
// of the timeline, the taking of a queued message) holds the service's lock (EnterService), and
// the application's callback runs without it.
#ifndef RINGWARD_TAPIDLL_WINDOW_HOST_H
#define RINGWARD_TAPIDLL_WINDOW_HOST_H

#include "platform/sim/machine/line_service.h"

#include <deque>
#include <functional>
#include <map>
#include <set>

namespace tapidll {

class WindowHost : public sim::LineHost {
  public:
    // Creates the window on the calling thread and starts the service's thread; false when the
    // system refuses either.
    bool Start(HINSTANCE module, sim::LineService *service);

    // With the service's lock held, as everything below.
    uint64_t NowMs() override;
    void Deliver(LINECALLBACK callback, DWORD hDevice, DWORD msg, DWORD_PTR instance,
                 DWORD_PTR param1, DWORD_PTR param2, DWORD_PTR param3) override;
    void WakeAt(uint64_t ms) override;
    void Note(const std::string &text) override;

    // Runs action on the service's thread once the clock reaches ms.
    void At(uint64_t ms, std::function<void()> action);
    // Runs action there once the file at path exists, looking for it every tenth of a second.
    void WhenFileExists(const std::string &path, std::function<void()> action);

  private:
    struct Message {
        LINECALLBACK callback;
        DWORD hDevice;
        DWORD msg;
        DWORD_PTR instance;
        DWORD_PTR params[3];
    };

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static DWORD WINAPI ServiceThread(LPVOID host);
    void RunTimeline();
    DWORD WaitMs();
    void DeliverNext();
    void RunDue();
    void CheckFile();

    HWND window = nullptr;
    HANDLE wake = nullptr; // set when something new is due
    sim::LineService *service = nullptr;
    std::deque<Message> waiting;
    std::multimap<uint64_t, std::function<void()>> actions;
    std::multiset<uint64_t> wakes; // when the service asked to run its timeline
    std::string watchedFile;
    std::function<void()> fileAction;
};

} // namespace tapidll

#endif
