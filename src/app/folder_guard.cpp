// One program per working folder. The first program of a folder creates a named file mapping
// whose name is made from the folder's identity, and keeps it for as long as it runs; once its
// dialog is up it writes its window's handle into it. A later start in the same folder finds
// the mapping already there: it restores that window and brings it to the front, and ends
// before it opens a log, a list or the line. The window's title cannot tell the programs of two
// folders apart (two modems, two lines); the folder's name can.
#include "app/instance.h"

#include "common/file_identity.h"
#include "common/state.h"

#include <stdio.h>

enum : int {
    kFolderPathSize = 261, // MAX_PATH and the NUL: as far as the ANSI functions go
    kMappingNameSize = 48, // "Local\Ringward-" and at most 24 hex digits
};

// What the first program of a folder tells later starts. Every process that shares the
// mapping sees it; a handle is widened to 64 bits whatever the build.
struct RunningProgram {
    ULONGLONG mainWindow; // 0 until its start-up has succeeded
};

// FNV-1a over the path as Windows compares folder names: letters in either case alike, and a
// trailing backslash ("C:\" aside) left out.
static ULONGLONG FolderHash(const char *path, size_t length) {
    if (length > 3 && path[length - 1] == '\\')
        length--;
    ULONGLONG hash = 14695981039346656037ull;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)path[i];
        if (c >= 'a' && c <= 'z')
            c = (unsigned char)(c - 'a' + 'A');
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

// Restored if minimised, and in front. The other program's thread may be busy (a message
// playing): it is not waited for.
static void BringToFront(HWND window) {
    ShowWindowAsync(window, SW_RESTORE);
    SetForegroundWindow(window);
}

// The mapping's name: the folder's identity when the system tells one, so that every spelling
// of it (another letter case, its 8.3 short name, a link or a mapped drive) is the one folder;
// otherwise (a network share may number nothing) its full path. 0 when the folder has neither.
static int MappingName(char *name, size_t size) {
    HANDLE folder = CreateFileA(".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (folder != INVALID_HANDLE_VALUE) {
        FileIdentity id;
        int known = IdentityOf(folder, &id) && (id.indexHigh | id.indexLow) != 0;
        CloseHandle(folder);
        if (known) {
            snprintf(name, size, "Local\\Ringward-%08lX%08lX%08lX", (unsigned long)id.volume,
                     (unsigned long)id.indexHigh, (unsigned long)id.indexLow);
            return 1;
        }
    }
    char path[kFolderPathSize];
    DWORD length = GetCurrentDirectoryA(sizeof path, path);
    if (length == 0 || length >= sizeof path)
        return 0;
    snprintf(name, size, "Local\\Ringward-%016llX", (unsigned long long)FolderHash(path, length));
    return 1;
}

int ClaimWorkingFolder(void) {
    char name[kMappingNameSize];
    if (!MappingName(name, sizeof name))
        return 1; // no name for the folder: the program starts unguarded rather than not at all
    SetLastError(ERROR_SUCCESS);
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0,
                                        sizeof(RunningProgram), name);
    if (!mapping)
        return 1;
    bool another = GetLastError() == ERROR_ALREADY_EXISTS;
    RunningProgram *record = (RunningProgram *)MapViewOfFile(
        mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(RunningProgram));
    if (!another) {
        // Mapping and view stay for the life of the process; the system releases both.
        g_state.runningProgram = record;
        return 1;
    }
    if (record && record->mainWindow)
        BringToFront((HWND)(ULONG_PTR)record->mainWindow);
    return 0;
}

void PublishMainWindow(HWND window) {
    if (g_state.runningProgram)
        g_state.runningProgram->mainWindow = (ULONGLONG)(ULONG_PTR)window;
}
