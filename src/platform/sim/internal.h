// Pieces of the simulated machine that only its own files share.
#ifndef RINGWARD_SIM_INTERNAL_H
#define RINGWARD_SIM_INTERNAL_H

#include "platform/platform.h"
#include "platform/sim/machine/journal.h"

#include <functional>
#include <string>
#include <time.h>

namespace sim {

// An injected failure of a function that returns a handle or a BOOL: the result is the error
// code it reports through the last error.
template <typename T> T FailWith(int64_t error) {
    SetLastError((DWORD)error);
    Finish(0);
    return (T)0;
}

// Each part of the machine brings itself back to its state at boot; Reset calls them all.
void ResetClock();
void ResetMessages();
void ResetJournal();
void ResetKernel();
void ResetFileHandles();
void ResetTelephony();
void ResetMemory();
void ResetMmio();
void ResetWaveOut();
void ResetRegistry();
void ResetWindows();
void ResetThreadQueue();
void ResetKernelObjects();

// One numbering for the handles of kernel objects, files and named objects alike
// (win32/kernel32_files.cpp); and the closing of a named object's handle, false when it is none
// (win32/kernel32_objects.cpp).
uintptr_t NewKernelHandle();
bool CloseNamedObject(HANDLE handle);

// The thread's queue as GetMessageA reads it. A message to the thread itself waits in turn
// with the others; TakeQueuedMessage hands it out in *toThread with *task empty, and any other
// message as the task that dispatching it runs. False when nothing waits.
void PostThreadQueueMessage(const MSG &msg);
bool TakeQueuedMessage(std::function<void()> *task, MSG *toThread);
// The program's own timers (SetTimer) against everything else on the clock: the devices, the
// services, the script. A program whose only timers left are its own, each come round once
// since the last thing from outside (OutsideChanges: a timer set by anything else, or input),
// would only wake itself for ever.
int AddProgramTimer(uint64_t dueMs, std::function<void()> fn);
bool OutsideTimerPending();
uint64_t OutsideChanges();
void NoteOutsideInput();
bool OnlyProgramTimersAhead();

// Lets time pass to the next timer or waits for input; false when nothing can happen any more.
// On the simulated clock, and wherever no input can come, that is also so when only the
// program's own timers are ahead (OnlyProgramTimersAhead).
bool WaitForSomething();
// Runs the handler for a loop that can get nothing any more; false when there is none.
bool CallIdleEndHandler();
// Takes the WM_TIMER of one timer that has elapsed and dispatches it, as a loop does when no
// other message waits; false when none has.
bool DispatchDueTimer();

// The window system, for the thread's queue: whether a window exists, the message sent to its
// procedure as DispatchMessageA sends it, and the timers that go with a destroyed window.
bool WindowExists(HWND h);
LRESULT SendToWindow(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
void KillWindowTimers(HWND h);

// The handle of the system DLL of that name the machine has ("ntdll.dll"), or 0.
uintptr_t SystemModuleHandle(const char *name);

// The run-time's files (win32/msvcrt_files.cpp), shared with the multimedia files.
// A Windows name as a path here: backslashes between folders become slashes.
std::string LocalPath(const char *name);
// Opens path with the open(2) flags given, but only if it is a regular file: a folder (EISDIR),
// a device or a FIFO (ENODEV) is refused, and opening one never blocks. The descriptor, or -1.
int OpenRegularFile(const std::string &path, int flags);
// The Windows system error code for what errno says of an open, a read or a write of path.
DWORD SystemErrorFor(int error, const std::string &path);
// A file's time as Windows gives it: 100-nanosecond intervals since 1601
// (win32/kernel32_files.cpp).
FILETIME FileTimeOf(const struct timespec &when);

// Called after the exception filter when the process dies of a fatal signal (only
// async-signal-safe work: the terminal display restores the terminal with it).
void SetFatalSignalHook(void (*hook)());
// Ends the process at once with code, as the system ends one: no handler of its own runs,
// only the fatal-signal hook (the terminal is restored).
[[noreturn]] void TerminateProcessNow(int code);

} // namespace sim

#endif
