// The files the commands write, and the rule that keeps them off the program's own (see
// output_file.h). Files are told apart by what the system says of them once opened (the
// volume's serial number and the file's index), never by their names: a hard or symbolic link,
// "Block.txt." or "Block.txt " (Windows drops the dots and spaces), a short name such as
// "ACCE~1.TXT" or another spelling of a path all open the one file. A new file is made beside
// the target, held while it is written, and renamed into place: the target's own bytes are
// never written, so a link to another file never carries the page into it.
#include "check/output_file.h"

#include "common/file_identity.h"

#include <string.h>

enum : int {
    kTemporaryTries = 100, // "ringward-check-1.tmp" to "ringward-check-100.tmp"
    kMarkerLimit = 256,
};

static const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Where the rest of path begins after its drive ("C:"), if it has one.
static size_t DriveLength(const char *path) {
    char c = path[0];
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':' ? 2 : 0;
}

// The length of the folder part of path, up to and with its last '/' or '\', or its drive.
static size_t FolderLength(const char *path) {
    size_t length = DriveLength(path);
    for (size_t i = length; path[i]; i++)
        if (path[i] == '/' || path[i] == '\\')
            length = i + 1;
    return length;
}

// Letters A to Z alike in either case, for length bytes.
static int EqualNoCase(const char *a, const char *b, size_t length) {
    for (size_t i = 0; i < length; i++) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? (char)(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? (char)(b[i] - 'A' + 'a') : b[i];
        if (x != y)
            return 0;
    }
    return 1;
}

// Whether the last part of path, read as Windows reads a name (in any case, without trailing
// dots and spaces), names a list, a log or a message ("*.wav"), here or not.
static int NamedAsProgramFile(const char *path) {
    static const char *const kNames[] = {kAcceptFileName, kBlockFileName, kCallsLogName,
                                         kEventLogName};
    const char *base = path + FolderLength(path);
    size_t length = strlen(base);
    while (length > 0 && (base[length - 1] == '.' || base[length - 1] == ' '))
        length--;
    if (length >= 4 && EqualNoCase(base + length - 4, ".wav", 4))
        return 1;
    for (const char *name : kNames)
        if (strlen(name) == length && EqualNoCase(base, name, length))
            return 1;
    return 0;
}

// path opened as it is, shared with every other opener; access 0 opens it for its identity
// only. INVALID_HANDLE_VALUE, with the reason as the last error, when it cannot be opened.
static HANDLE OpenAsItIs(const char *path, DWORD access) {
    return CreateFileA(path, access, kShareAll, NULL, OPEN_EXISTING, 0, NULL);
}

// Whether path opens the file of identity; what cannot be opened is not it.
static int IsFile(const char *path, const FileIdentity *identity) {
    HANDLE file = OpenAsItIs(path, 0);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    FileIdentity other;
    int same = IdentityOf(file, &other) && SameIdentity(&other, identity);
    CloseHandle(file);
    return same;
}

// "is the program's list Block.txt", of the file at path.
static const char *Say(char *out, const char *role, const char *path, const char *more) {
    char shown[kShownPathSize];
    snprintf(out, kFindingSize, "is %s %s%s", role, ShownPath(path, shown), more);
    return out;
}

// Which file of the program's, in the folder whose paths begin with prefix ("" for the current
// one), identity is: a list, a log, a standard message or a message its block list names. Says
// so in out; null when it is none of them.
static const char *ProgramFileIn(const char *prefix, const FileIdentity *identity, char *out) {
    static const struct {
        const char *name;
        const char *role;
    } kFiles[] = {
        {kAcceptFileName, "the program's list"},    {kBlockFileName, "the program's list"},
        {kCallsLogName, "the program's log"},       {kEventLogName, "the program's log"},
        {kZapMessageName, "the program's message"}, {kAnonMessageName, "the program's message"},
    };
    char path[kPathSize], folder[kPathSize];
    for (const auto &file : kFiles) {
        if (snprintf(path, sizeof path, "%s%s", prefix, file.name) < kPathSize &&
            IsFile(path, identity))
            return Say(out, file.role, path, "");
    }
    // The folder as the list reader joins names to it: "logs/." for "logs/", "C:." for "C:".
    if (snprintf(folder, sizeof folder, "%s%s", prefix, prefix[0] ? "." : "") >= kPathSize)
        return NULL;
    Lists lists;
    ReadLists(folder, &lists, NULL);
    for (int i = 0; i < g_state.blockCount; i++) {
        const char *message = g_state.blockMessages[i];
        if (message[0] && snprintf(path, sizeof path, "%s%s", prefix, message) < kPathSize &&
            IsFile(path, identity))
            return Say(out, "the message", path, " that a list names");
    }
    return NULL;
}

// The file of the program's, or the log read, that identity is; null when none.
static const char *ProgramFile(const FileIdentity *identity, const char *readLog, char *out) {
    if (readLog && IsFile(readLog, identity))
        return "is the log being read";
    const char *found = ProgramFileIn("", identity, out);
    if (found || !readLog || FolderLength(readLog) == 0)
        return found;
    char prefix[kPathSize];
    snprintf(prefix, sizeof prefix, "%.*s", (int)FolderLength(readLog), readLog);
    return ProgramFileIn(prefix, identity, out);
}

// Whether the open file begins with marker.
static int BeginsWith(HANDLE file, const char *marker) {
    char start[kMarkerLimit];
    DWORD wanted = (DWORD)strlen(marker), have = 0;
    if (wanted > sizeof start)
        return 0;
    while (have < wanted) {
        DWORD got;
        if (!ReadFile(file, start + have, wanted - have, &got, NULL) || got == 0)
            return 0;
        have += got;
    }
    return memcmp(start, marker, wanted) == 0;
}

// OutputRefusal, telling in *exists whether the target is there.
static const char *Judge(const char *target, const char *marker, const char *readLog, char *out,
                         int *exists) {
    *exists = 0;
    if (strchr(target + DriveLength(target), ':'))
        return "has a colon after its drive, which on Windows names a stream of another file";
    if (NamedAsProgramFile(target))
        return "is one of the program's files";
    DWORD attributes = GetFileAttributesA(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "is a folder";
    HANDLE file = OpenAsItIs(target, GENERIC_READ);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return NULL;
        if (error == ERROR_PATH_NOT_FOUND)
            return "is in a folder that is not there";
        snprintf(out, kFindingSize, "cannot be examined (system error %lu)", (unsigned long)error);
        return out;
    }
    *exists = 1;
    FileIdentity identity;
    const char *refusal = NULL;
    if (!IdentityOf(file, &identity)) {
        snprintf(out, kFindingSize, "is no file (system error %lu)", (unsigned long)GetLastError());
        refusal = out;
    } else {
        refusal = ProgramFile(&identity, readLog, out);
    }
    if (!refusal && !BeginsWith(file, marker))
        refusal = "is a file that ringward-check did not write, and it replaces only its own";
    CloseHandle(file);
    return refusal;
}

const char *OutputRefusal(const char *target, const char *marker, const char *readLog, char *out) {
    int exists;
    return Judge(target, marker, readLog, out, &exists);
}

// Takes the new file away.
static void Discard(OutputFile *file) {
    if (file->hold != INVALID_HANDLE_VALUE)
        CloseHandle(file->hold);
    DeleteFileA(file->temporary);
}

int OpenOutputFile(OutputFile *file, const char *target, const char *marker, const char *readLog) {
    char why[kFindingSize];
    memset(file, 0, sizeof *file);
    file->hold = INVALID_HANDLE_VALUE;
    if (Judge(target, marker, readLog, why, &file->replaces) ||
        snprintf(file->target, sizeof file->target, "%s", target) >= kPathSize)
        return 0;
    int folder = (int)FolderLength(target);
    for (int n = 1; n <= kTemporaryTries && file->hold == INVALID_HANDLE_VALUE; n++) {
        if (snprintf(file->temporary, sizeof file->temporary, "%.*sringward-check-%d.tmp", folder,
                     target, n) >= kPathSize)
            return 0;
        // Without FILE_SHARE_DELETE nobody can rename or delete it while it is held.
        file->hold = CreateFileA(file->temporary, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file->hold == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return 0;
    }
    if (file->hold == INVALID_HANDLE_VALUE)
        return 0;
    file->stream = fopen(file->temporary, "wb");
    if (!file->stream) {
        Discard(file);
        return 0;
    }
    return 1;
}

int CloseOutputFile(OutputFile *file, int written) {
    int whole = fclose(file->stream) == 0 && written;
    CloseHandle(file->hold);
    file->hold = INVALID_HANDLE_VALUE;
    DWORD flags = file->replaces ? MOVEFILE_REPLACE_EXISTING : 0; // nothing that came meanwhile
    if (whole && MoveFileExA(file->temporary, file->target, flags))
        return 1;
    Discard(file);
    return 0;
}
