// Named objects of the simulated kernel: file mappings backed by the paging file, shared by
// every process of the machine that opens one by its name (machine/processes.cpp), their views,
// and the working folder. CloseHandle (kernel32_files.cpp) closes them too; a process's handles
// are closed when it ends, as Windows closes them.
#include "platform/sim/internal.h"
#include "platform/sim/machine/journal.h"
#include "platform/sim/machine/processes.h"

#include <errno.h>
#include <map>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#undef free // getcwd's block is the C library's

namespace sim {

namespace {

enum : size_t { kMaxObjectName = 260 }; // MAX_PATH

struct Mapping {
    int fd;
    std::string name;
    size_t size;
    bool writable;
};

struct ObjectState {
    std::map<uintptr_t, Mapping> mappings;
    std::map<uintptr_t, size_t> views; // address and length
    bool closeAtExit = false;
};
ObjectState &O() {
    static ObjectState state;
    return state;
}

void CloseEverything() {
    for (auto &view : O().views)
        munmap((void *)view.first, view.second);
    for (auto &mapping : O().mappings)
        CloseSharedObject(mapping.second.fd, mapping.second.name);
    O().views.clear();
    O().mappings.clear();
}

// The names Windows takes for an object: at most MAX_PATH characters, and no backslash but
// the one after a "Global" or "Local" namespace.
bool IsObjectName(const char *name) {
    size_t length = strlen(name);
    if (length == 0 || length > kMaxObjectName)
        return false;
    const char *rest = name;
    if (strncmp(name, "Global\\", 7) == 0 || strncmp(name, "Local\\", 6) == 0)
        rest = strchr(name, '\\') + 1;
    return strchr(rest, '\\') == NULL;
}

} // namespace

void ResetKernelObjects() {
    CloseEverything();
}

// The object goes when the last process lets go of it; its views stay until they are unmapped,
// as on Windows.
bool CloseNamedObject(HANDLE handle) {
    auto it = O().mappings.find((uintptr_t)handle);
    if (it == O().mappings.end())
        return false;
    CloseSharedObject(it->second.fd, it->second.name);
    O().mappings.erase(it);
    return true;
}

} // namespace sim

using sim::Enter;
using sim::FailWith;
using sim::Finish;

HANDLE WINAPI CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes,
                                 DWORD flProtect, DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow,
                                 LPCSTR lpName) {
    int64_t r;
    if (Enter("CreateFileMappingA",
              {(uint64_t)(uintptr_t)hFile, sim::Ptr(lpFileMappingAttributes), flProtect,
               dwMaximumSizeHigh, dwMaximumSizeLow},
              lpName, &r))
        return FailWith<HANDLE>(r);
    // Only what the paging file backs, by name, up to a size a 32-bit process could map.
    DWORD error = ERROR_SUCCESS;
    if (hFile != INVALID_HANDLE_VALUE)
        error = ERROR_INVALID_HANDLE;
    else if ((flProtect != PAGE_READWRITE && flProtect != PAGE_READONLY) ||
             dwMaximumSizeHigh != 0 || dwMaximumSizeLow == 0 || !lpName ||
             !sim::IsObjectName(lpName))
        error = ERROR_INVALID_PARAMETER;
    size_t size = dwMaximumSizeLow;
    bool existed = false;
    int fd = error == ERROR_SUCCESS ? sim::OpenSharedObject(lpName, &size, &existed, &error) : -1;
    if (fd < 0) {
        SetLastError(error);
        return (HANDLE)(uintptr_t)Finish(0);
    }
    uintptr_t handle = sim::NewKernelHandle();
    sim::O().mappings[handle] = sim::Mapping{fd, lpName, size, flProtect == PAGE_READWRITE};
    if (!sim::O().closeAtExit) {
        atexit(sim::CloseEverything);
        sim::O().closeAtExit = true;
    }
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return (HANDLE)(uintptr_t)Finish((int64_t)handle);
}

LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess,
                            DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                            SIZE_T dwNumberOfBytesToMap) {
    int64_t r;
    if (Enter("MapViewOfFile",
              {(uint64_t)(uintptr_t)hFileMappingObject, dwDesiredAccess, dwFileOffsetHigh,
               dwFileOffsetLow, (uint64_t)dwNumberOfBytesToMap},
              NULL, &r))
        return FailWith<LPVOID>(r);
    auto it = sim::O().mappings.find((uintptr_t)hFileMappingObject);
    if (it == sim::O().mappings.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return (LPVOID)(uintptr_t)Finish(0);
    }
    const sim::Mapping &m = it->second;
    bool write = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
    size_t length = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : m.size;
    // Views from the object's start only: all the program maps.
    if ((write && !m.writable) || dwFileOffsetHigh || dwFileOffsetLow || length > m.size) {
        SetLastError(write && !m.writable ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
        return (LPVOID)(uintptr_t)Finish(0);
    }
    void *view =
        mmap(NULL, length, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, m.fd, 0);
    if (view == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return (LPVOID)(uintptr_t)Finish(0);
    }
    sim::O().views[(uintptr_t)view] = length;
    return (LPVOID)(uintptr_t)Finish((int64_t)(uintptr_t)view);
}

DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    int64_t r;
    if (Enter("GetCurrentDirectoryA", {nBufferLength, sim::Ptr(lpBuffer)}, NULL, &r))
        return FailWith<DWORD>(r);
    char *cwd = getcwd(NULL, 0);
    if (!cwd) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return (DWORD)Finish(0);
    }
    DWORD length = (DWORD)strlen(cwd);
    DWORD result = length + 1; // too small: the size it would take, NUL and all
    if (lpBuffer && length < nBufferLength) {
        memcpy(lpBuffer, cwd, length + 1);
        result = length;
    }
    free(cwd);
    return (DWORD)Finish(result);
}
