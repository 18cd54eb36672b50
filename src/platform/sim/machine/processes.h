// What the processes of the simulated machine share, as the processes of one Windows session
// do: the objects they open by name, and the requests that one process's window functions send
// to another's windows. Two Linux processes of the machine (two runs of ringward in one folder)
// meet in a folder of the user's own: each named object is a file there, alive while a process
// holds it (a shared lock), and each process that listens has a mailbox there (a FIFO).
#ifndef RINGWARD_SIM_PROCESSES_H
#define RINGWARD_SIM_PROCESSES_H

#include "platform/platform.h"

#include <stdint.h>
#include <string>

namespace sim {

// The per-user folder: "$XDG_RUNTIME_DIR/ringward-sim", else "/tmp/ringward-sim-UID", made on
// first use. "" when it cannot be made, or is not a folder of the user's own closed to others.
std::string SharedFolder();

// Opens the named object, held by this process until CloseSharedObject. An object that no
// process holds is made afresh with size zero bytes (*existed false); one that another holds
// keeps its size (*existed true, and *size is its own). The descriptor of its bytes, or -1 with
// *error the Windows error.
int OpenSharedObject(const std::string &name, size_t *size, bool *existed, DWORD *error);
// Lets go of an object; the last holder's going removes it.
void CloseSharedObject(int fd, const std::string &name);

// A request to a window of another process.
enum WindowRequestKind : int32_t { kShowWindowRequest = 1, kForegroundRequest = 2 };
struct WindowRequest {
    uint64_t window;
    int32_t kind;
    int32_t arg;  // ShowWindowAsync's nCmdShow
    int32_t from; // the process that sent it
    int32_t unused;
};

// The process whose window handle this is (the machine puts it in the handle's high half), or
// 0 for a handle that names none.
int ProcessOfWindow(uint64_t window);
// The high half of this process's window handles.
uint64_t WindowHandleTag();

// This process's mailbox, made once: other processes' requests to its windows wait in it. Its
// descriptor becomes readable when one comes; -1 when there is none.
bool OpenMailbox();
int MailboxFd();
// Delivers a request into the mailbox of the process that owns request.window. False when that
// process is gone or does not listen.
bool SendWindowRequest(const WindowRequest &request);
// The next request waiting in this process's mailbox; false when none waits.
bool TakeWindowRequest(WindowRequest *request);

} // namespace sim

#endif
