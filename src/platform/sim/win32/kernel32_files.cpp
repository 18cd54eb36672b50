// Files by handle on the simulated machine, over the real files: CreateFileA, ReadFile,
// GetFileInformationByHandle, CloseHandle, MoveFileExA and DeleteFileA, each a journalled call
// whose text is the file's name. A file's identity is its stat(2) identity: the device, folded
// to 32 bits, stands for the volume serial number and the inode for the file index, so that
// hard and symbolic links name one file as they do on Windows. Share modes are not modelled
// (nothing here holds a file against another opener); like fopen, CreateFileA opens regular
// files only, and a folder only with FILE_FLAG_BACKUP_SEMANTICS, as Windows does.
#include "platform/sim/internal.h"
#include "platform/sim/machine/journal.h"
#include "platform/sim/sim.h"

#include <errno.h>
#include <fcntl.h>
#include <map>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FileHandle {
    int fd;
    bool readable;
};

const uintptr_t kFirstHandle = 0x104; // handles are multiples of four, as Windows gives them
uintptr_t nextHandle = kFirstHandle;

std::map<HANDLE, FileHandle> &Handles() {
    static std::map<HANDLE, FileHandle> *handles = new std::map<HANDLE, FileHandle>;
    return *handles;
}

// A failed call: its system error as the last error, FALSE (0) in the journal.
BOOL FailedWith(DWORD error) {
    SetLastError(error);
    sim::Finish(0);
    return FALSE;
}

HANDLE FailedOpen(DWORD error) {
    SetLastError(error);
    sim::Finish(-1);
    return INVALID_HANDLE_VALUE;
}

// The open(2) flags of a creation disposition; -1 for one that Windows does not know.
int DispositionFlags(DWORD disposition) {
    switch (disposition) {
    case CREATE_NEW:
        return O_CREAT | O_EXCL;
    case CREATE_ALWAYS:
        return O_CREAT | O_TRUNC;
    case OPEN_EXISTING:
        return 0;
    case OPEN_ALWAYS:
        return O_CREAT;
    case TRUNCATE_EXISTING:
        return O_TRUNC;
    default:
        return -1;
    }
}

// The open(2) flags of an access. Without any, the file is opened for its information only.
int AccessFlags(DWORD access, DWORD disposition) {
    bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
    if (read && write)
        return O_RDWR;
    if (write)
        return O_WRONLY;
    if (!read && disposition == OPEN_EXISTING)
        return O_PATH;
    return O_RDONLY;
}

// Refuses what is neither a regular file nor, when asked for, a folder; the error, or 0.
DWORD KindError(int fd, DWORD flagsAndAttributes) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return ERROR_ACCESS_DENIED;
    if (S_ISREG(st.st_mode))
        return 0;
    if (S_ISDIR(st.st_mode) && (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS))
        return 0;
    return ERROR_ACCESS_DENIED;
}

} // namespace

namespace sim {

void ResetFileHandles() {
    for (auto &entry : Handles())
        close(entry.second.fd);
    Handles().clear();
    nextHandle = kFirstHandle;
}

FILETIME FileTimeOf(const struct timespec &when) {
    const uint64_t kUnixEpoch = 116444736000000000ULL; // 1970-01-01 in 100 ns since 1601
    uint64_t ticks = kUnixEpoch + (uint64_t)when.tv_sec * 10000000ULL + when.tv_nsec / 100;
    return FILETIME{(DWORD)ticks, (DWORD)(ticks >> 32)};
}

uintptr_t NewKernelHandle() {
    uintptr_t handle = nextHandle;
    nextHandle += 4;
    return handle;
}

} // namespace sim

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    int64_t injected;
    if (sim::Enter("CreateFileA", {dwDesiredAccess, dwShareMode, dwCreationDisposition}, lpFileName,
                   &injected))
        return FailedOpen((DWORD)injected);
    (void)lpSecurityAttributes;
    (void)hTemplateFile;
    std::string path = sim::LocalPath(lpFileName);
    int disposition = DispositionFlags(dwCreationDisposition);
    if (disposition < 0)
        return FailedOpen(ERROR_INVALID_PARAMETER);
    if (path.empty())
        return FailedOpen(ERROR_PATH_NOT_FOUND);
    // Without blocking: a FIFO would wait here for its other end.
    int flags = AccessFlags(dwDesiredAccess, dwCreationDisposition) | disposition;
    int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return FailedOpen(errno == EEXIST ? ERROR_FILE_EXISTS : sim::SystemErrorFor(errno, path));
    if (DWORD error = KindError(fd, dwFlagsAndAttributes)) {
        close(fd);
        return FailedOpen(error);
    }
    if (!(flags & O_PATH))
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    HANDLE handle = (HANDLE)sim::NewKernelHandle();
    Handles()[handle] = FileHandle{fd, (dwDesiredAccess & GENERIC_READ) != 0};
    sim::Finish((int64_t)(uintptr_t)handle);
    return handle;
}

BOOL WINAPI GetFileInformationByHandle(HANDLE hFile,
                                       LPBY_HANDLE_FILE_INFORMATION lpFileInformation) {
    int64_t injected;
    if (sim::Enter("GetFileInformationByHandle", {(uint64_t)(uintptr_t)hFile}, NULL, &injected))
        return FailedWith((DWORD)injected);
    auto found = Handles().find(hFile);
    struct stat st;
    if (found == Handles().end())
        return FailedWith(ERROR_INVALID_HANDLE);
    if (!lpFileInformation)
        return FailedWith(ERROR_INVALID_PARAMETER);
    if (fstat(found->second.fd, &st) != 0)
        return FailedWith(ERROR_ACCESS_DENIED);
    BY_HANDLE_FILE_INFORMATION &info = *lpFileInformation;
    info.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    // Linux keeps no creation time here: the last change stands for it.
    info.ftCreationTime = sim::FileTimeOf(st.st_ctim);
    info.ftLastAccessTime = sim::FileTimeOf(st.st_atim);
    info.ftLastWriteTime = sim::FileTimeOf(st.st_mtim);
    uint64_t device = (uint64_t)st.st_dev, index = (uint64_t)st.st_ino;
    info.dwVolumeSerialNumber = (DWORD)(device ^ (device >> 32));
    info.nFileSizeHigh = (DWORD)((uint64_t)st.st_size >> 32);
    info.nFileSizeLow = (DWORD)st.st_size;
    info.nNumberOfLinks = (DWORD)st.st_nlink;
    info.nFileIndexHigh = (DWORD)(index >> 32);
    info.nFileIndexLow = (DWORD)index;
    sim::Finish(1);
    return TRUE;
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                     LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
    int64_t injected;
    if (sim::Enter("ReadFile", {(uint64_t)(uintptr_t)hFile, nNumberOfBytesToRead}, NULL, &injected))
        return FailedWith((DWORD)injected);
    auto found = Handles().find(hFile);
    if (found == Handles().end())
        return FailedWith(ERROR_INVALID_HANDLE);
    if (!lpNumberOfBytesRead || lpOverlapped) // only the synchronous form is modelled
        return FailedWith(ERROR_INVALID_PARAMETER);
    *lpNumberOfBytesRead = 0;
    if (!found->second.readable)
        return FailedWith(ERROR_ACCESS_DENIED);
    ssize_t got;
    do
        got = read(found->second.fd, lpBuffer, nNumberOfBytesToRead);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return FailedWith(errno == EISDIR ? ERROR_INVALID_FUNCTION : ERROR_READ_FAULT);
    *lpNumberOfBytesRead = (DWORD)got;
    sim::Finish(1);
    return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE hObject) {
    int64_t injected;
    if (sim::Enter("CloseHandle", {(uint64_t)(uintptr_t)hObject}, NULL, &injected))
        return FailedWith((DWORD)injected);
    auto found = Handles().find(hObject);
    if (found == Handles().end()) {
        if (!sim::CloseNamedObject(hObject))
            return FailedWith(ERROR_INVALID_HANDLE);
        sim::Finish(1);
        return TRUE;
    }
    close(found->second.fd);
    Handles().erase(found);
    sim::Finish(1);
    return TRUE;
}

BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    int64_t injected;
    if (sim::Enter("MoveFileExA", {dwFlags}, lpNewFileName, &injected))
        return FailedWith((DWORD)injected);
    // Copying across volumes and moving at the next boot are not modelled.
    if (!lpExistingFileName || !lpNewFileName ||
        (dwFlags & ~(DWORD)(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)))
        return FailedWith(ERROR_INVALID_PARAMETER);
    std::string from = sim::LocalPath(lpExistingFileName), to = sim::LocalPath(lpNewFileName);
    struct stat st;
    if (from.empty() || lstat(from.c_str(), &st) != 0)
        return FailedWith(sim::SystemErrorFor(from.empty() ? ENOENT : errno, from));
    int moved;
    if (dwFlags & MOVEFILE_REPLACE_EXISTING) {
        moved = rename(from.c_str(), to.c_str());
    } else {
        moved = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) { // a file system without it
            if (lstat(to.c_str(), &st) == 0) {
                errno = EEXIST;
            } else {
                moved = rename(from.c_str(), to.c_str());
            }
        }
    }
    if (moved != 0) {
        DWORD error = errno == EEXIST  ? ERROR_ALREADY_EXISTS
                      : errno == EXDEV ? ERROR_NOT_SAME_DEVICE
                                       : sim::SystemErrorFor(errno, to);
        return FailedWith(error);
    }
    sim::Finish(1);
    return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
    int64_t injected;
    if (sim::Enter("DeleteFileA", {}, lpFileName, &injected))
        return FailedWith((DWORD)injected);
    std::string path = sim::LocalPath(lpFileName);
    if (path.empty() || unlink(path.c_str()) != 0)
        return FailedWith(sim::SystemErrorFor(path.empty() ? ENOENT : errno, path));
    sim::Finish(1);
    return TRUE;
}
