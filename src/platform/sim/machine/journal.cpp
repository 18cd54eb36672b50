// Journal of simulated platform calls, and the failures tests inject into them.
#include "platform/sim/machine/journal.h"

#include "platform/sim/internal.h"
#include "platform/sim/records.h"
#include "platform/sim/sim.h"

#include <assert.h>
#include <map>
#include <sstream>

namespace sim {

namespace {
// A fault waiting for one function. Enter decrements countdown on each matching call and fires
// when it reaches zero, so a countdown of 1 fails the very next matching call.
struct PendingFault {
    int countdown; // calls of the function still to pass before the fault
    int64_t result;
    std::string text; // only calls with this text argument count; empty: every call
};
// calls and finished are parallel and grow together; finished[i] says whether Finish has filled in
// calls[i].result. callCount counts every Enter, kept or not, and is the clock that failNth is
// matched against.
struct JournalState {
    std::vector<ApiCall> calls;
    std::vector<bool> finished;
    std::multimap<std::string, PendingFault> faults;
    int failNth = 0;
    int callCount = 0;
    bool keep = true;
};
JournalState &J() {
    static JournalState state;
    return state;
}

// Every journalled function, with the error it usually gives (-1 where there is no one usual
// error: the window system's, whose failures the program does not judge, and a few others).
const std::map<std::string, int64_t> &Functions() {
    // Enter asserts that its function is a key here, and TypicalError reads the value.
    static const std::map<std::string, int64_t> functions = {
        {"lineInitializeExA", (int64_t)(LONG)LINEERR_NODRIVER},
        {"lineNegotiateAPIVersion", (int64_t)(LONG)LINEERR_INCOMPATIBLEAPIVERSION},
        {"lineGetDevCapsA", (int64_t)(LONG)LINEERR_OPERATIONFAILED},
        {"lineOpenA", (int64_t)(LONG)LINEERR_ALLOCATED},
        {"lineGetCallInfoA", (int64_t)(LONG)LINEERR_OPERATIONFAILED},
        {"lineAnswer", (int64_t)(LONG)LINEERR_INVALCALLSTATE},
        {"lineGetIDA", (int64_t)(LONG)LINEERR_OPERATIONFAILED},
        {"lineDrop", (int64_t)(LONG)LINEERR_INVALCALLHANDLE},
        {"lineDeallocateCall", (int64_t)(LONG)LINEERR_INVALCALLSTATE},
        {"lineClose", (int64_t)(LONG)LINEERR_INVALLINEHANDLE},
        {"lineShutdown", (int64_t)(LONG)LINEERR_INVALAPPHANDLE},
        {"RegOpenKeyExA", ERROR_FILE_NOT_FOUND},
        {"RegQueryValueExA", ERROR_MORE_DATA},
        {"RegCloseKey", ERROR_INVALID_HANDLE},
        {"mmioOpenA", MMIOERR_FILENOTFOUND},
        {"mmioDescend", MMIOERR_CHUNKNOTFOUND},
        {"mmioRead", -1},
        {"mmioSeek", -1},
        {"mmioAscend", MMIOERR_CANNOTSEEK},
        {"mmioClose", MMIOERR_CANNOTCLOSE},
        {"waveOutGetNumDevs", -1},
        {"waveOutOpen", MMSYSERR_ALLOCATED},
        {"waveOutPrepareHeader", MMSYSERR_NOMEM},
        {"waveOutWrite", MMSYSERR_INVALHANDLE},
        {"waveOutUnprepareHeader", WAVERR_STILLPLAYING},
        {"waveOutReset", MMSYSERR_INVALHANDLE},
        {"waveOutClose", WAVERR_STILLPLAYING},
        {"calloc", 0},
        {"realloc", 0},
        {"free", -1},
        // The run-time's streams: the result is the system error the failure leaves.
        {"_read", ERROR_READ_FAULT},
        {"_write", ERROR_DISK_FULL},
        {"_commit", ERROR_IO_DEVICE},
        {"fflush", ERROR_DISK_FULL},
        // Files by handle: the error left to GetLastError.
        {"CreateFileA", ERROR_ACCESS_DENIED},
        {"GetFileInformationByHandle", ERROR_INVALID_HANDLE},
        {"ReadFile", ERROR_READ_FAULT},
        {"CloseHandle", ERROR_INVALID_HANDLE},
        {"MoveFileExA", ERROR_ACCESS_DENIED},
        {"DeleteFileA", ERROR_ACCESS_DENIED},
        {"GetModuleHandleA", -1},
        {"LoadStringA", -1},
        {"LoadIconA", -1},
        {"LoadIconW", -1},
        {"InitCommonControls", -1},
        {"DialogBoxParamA", -1},
        {"EndDialog", -1},
        {"GetDlgItem", -1},
        {"GetDlgCtrlID", -1},
        {"IsWindow", -1},
        {"GetWindowTextA", -1},
        {"SetWindowTextA", -1},
        {"SendMessageA", -1},
        {"PostMessageA", -1},
        {"DefWindowProcA", -1},
        {"IsIconic", -1},
        {"GetClientRect", -1},
        {"GetSystemMetrics", -1},
        {"GetSystemMenu", -1},
        {"AppendMenuA", -1},
        {"BeginPaint", -1},
        {"EndPaint", -1},
        {"DrawIcon", -1},
        {"ShowWindowAsync", -1},
        {"SetForegroundWindow", -1},
        // A console program's thread and the system's version: the error left to GetLastError.
        {"PostThreadMessageA", ERROR_INVALID_THREAD_ID},
        {"SetTimer", ERROR_NOT_ENOUGH_MEMORY},
        {"KillTimer", ERROR_INVALID_PARAMETER},
        {"SetConsoleCtrlHandler", ERROR_INVALID_PARAMETER},
        {"GetProcAddress", ERROR_PROC_NOT_FOUND},
        // Files, the working folder and named objects.
        {"GetFileAttributesExA", ERROR_FILE_NOT_FOUND},
        {"GetCurrentDirectoryA", ERROR_FILE_NOT_FOUND},
        {"CreateFileMappingA", ERROR_ACCESS_DENIED},
        {"MapViewOfFile", ERROR_NOT_ENOUGH_MEMORY},
    };
    return functions;
}
} // namespace

// A name not listed gives -1, the same as a listed function that has no usual error.
int64_t TypicalError(const std::string &function) {
    auto it = Functions().find(function);
    return it == Functions().end() ? -1 : it->second;
}

bool IsJournalled(const std::string &function) {
    return Functions().count(function) == 1;
}

// The call is recorded before any fault is decided, so an injected failure still shows in the
// journal. Its result is filled in by the Finish that follows.
bool Enter(const char *function, std::initializer_list<uint64_t> args, const char *text,
           int64_t *result) {
    assert(IsJournalled(function)); // scripts may name it in a "fail" line: list it above
    JournalState &j = J();
    if (j.keep) {
        j.calls.push_back(
            ApiCall{function, std::vector<uint64_t>(args), text ? text : "", 0, NowMs()});
        j.finished.push_back(false);
    }
    j.callCount++;

    // The numbered failure is checked first and returns at once, so that call does not count down
    // any named fault. For example, after FailNthCall(3) the third Enter of any function fails
    // with that function's usual error. Later calls pass, because callCount only grows past
    // failNth.
    if (j.failNth > 0 && j.callCount == j.failNth) {
        *result = TypicalError(function);
        return true;
    }
    // Every matching fault for the function counts down in insertion order until one fires. For
    // faults with nth 1 and nth 2 on the same function, the first call fires the first fault and
    // leaves the second at 2. The second call takes it to 1, and the third call fails.
    auto range = j.faults.equal_range(function);
    for (auto it = range.first; it != range.second; ++it) {
        // A null text is compared as the empty string, so a fault with text never matches a call
        // made without text.
        if (!it->second.text.empty() && it->second.text != (text ? text : ""))
            continue;
        if (--it->second.countdown == 0) {
            *result = it->second.result;
            j.faults.erase(it);
            return true;
        }
    }
    return false;
}

// The search runs from the newest entry back to the first unfinished one. A simulated function
// that calls another journalled one is therefore finished innermost first. When nothing is
// unfinished, the result is only passed through.
int64_t Finish(int64_t result) {
    JournalState &j = J();
    for (size_t i = j.calls.size(); i-- > 0;) {
        if (!j.finished[i]) {
            j.calls[i].result = result;
            j.finished[i] = true;
            break;
        }
    }
    return result;
}

const std::vector<ApiCall> &Journal() {
    return J().calls;
}

std::vector<ApiCall> CallsTo(const std::string &function) {
    std::vector<ApiCall> found;
    for (const ApiCall &call : J().calls)
        if (call.function == function)
            found.push_back(call);
    return found;
}

void ClearJournal() {
    J().calls.clear();
    J().finished.clear();
}

// Each call becomes a line like [1500] lineOpenA(1, 0, "x") = 0, with arguments in decimal. A call
// not yet finished shows the 0 it was recorded with.
std::string JournalText() {
    std::ostringstream out;
    for (const ApiCall &call : J().calls) {
        out << "[" << call.timeMs << "] " << call.function << "(";
        for (size_t i = 0; i < call.args.size(); i++)
            out << (i ? ", " : "") << call.args[i];
        if (!call.text.empty())
            out << (call.args.empty() ? "" : ", ") << '"' << call.text << '"';
        out << ") = " << call.result << "\n";
    }
    return out.str();
}

// nth becomes the countdown, so 1 fails the next matching call. result is returned as given, not
// looked up in the table.
void FailCall(const std::string &function, int64_t result, int nth, const std::string &text) {
    J().faults.insert({function, PendingFault{nth, result, text}});
}

// The count restarts here, so nth is counted from this call on. An nth of 0 never matches.
void FailNthCall(int nth) {
    J().failNth = nth;
    J().callCount = 0;
}

int CallCount() {
    return J().callCount;
}

// With keep false, calls are no longer recorded, but they are still counted and injected faults
// still fire.
void KeepJournal(bool keep) {
    J().keep = keep;
}

bool JournalKept() {
    return J().keep;
}

void ResetJournal() {
    ClearJournal();
    ClearFaults();
    J().keep = true;
}

// This also zeroes callCount, so CallCount and any later FailNthCall count from here.
void ClearFaults() {
    J().faults.clear();
    J().failNth = 0;
    J().callCount = 0;
}

} // namespace sim
