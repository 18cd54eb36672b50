// The machine's processes meet in a folder of the user's own. A named object is a file there,
// "object-" and a hash of its name: each process that holds the object holds a shared lock on
// the file, so the object lives exactly as long as some process holds it. One lock file makes
// the opening and the last closing of objects one at a time. A process's mailbox is a FIFO
// there, "windows-PID", which it keeps open for reading (and, so that it never reads an end,
// for writing); a request is one record written at once. A process that dies lets go of its
// locks and its mailbox's reading end: the next opening of an object removes what it left.
#include "platform/sim/machine/processes.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

const char kFolderName[] = "ringward-sim";
const char kLockName[] = "objects.lock";

int mailbox = -1;
std::string mailboxPath;

// A folder that is ours alone: made if missing, and then no link, owned by us, open to no other.
bool IsOwnFolder(const std::string &path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

// FNV-1a: names of any length and bytes become a file name of one form.
uint64_t NameHash(const std::string &name) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

std::string ObjectPath(const std::string &folder, const std::string &name) {
    char file[32];
    snprintf(file, sizeof file, "object-%016llx", (unsigned long long)NameHash(name));
    return folder + "/" + file;
}

// Holds the lock that makes opening and last closing one at a time; -1 when it cannot.
int LockObjects(const std::string &folder) {
    int fd =
        open((folder + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 && flock(fd, LOCK_EX) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void Unlock(int lock) {
    flock(lock, LOCK_UN);
    close(lock);
}

// Whether any process holds the object whose file fd is (its own descriptions count as well).
// Nobody does when the exclusive lock can be taken; it is then ours until the caller changes it.
bool IsHeld(int fd) {
    return flock(fd, LOCK_EX | LOCK_NB) != 0;
}

// An object file that no process holds.
bool IsStaleObject(const std::string &path) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    bool stale = fd >= 0 && !IsHeld(fd);
    if (fd >= 0)
        close(fd);
    return stale;
}

// A mailbox that nobody reads: opening it to write finds no reader.
bool IsStaleMailbox(const std::string &path) {
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        close(fd);
    return fd < 0 && errno == ENXIO;
}

// Removes what processes that died left behind: objects they held, mailboxes they read.
void RemoveStaleFiles(const std::string &folder) {
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (struct dirent *entry = readdir(dir)) {
        std::string path = folder + "/" + entry->d_name;
        bool object = strncmp(entry->d_name, "object-", 7) == 0;
        bool mailbox = strncmp(entry->d_name, "windows-", 8) == 0 &&
                       strspn(entry->d_name + 8, "0123456789") == strlen(entry->d_name + 8);
        if ((object && IsStaleObject(path)) || (mailbox && IsStaleMailbox(path)))
            unlink(path.c_str());
    }
    closedir(dir);
}

std::string MailboxPathOf(const std::string &folder, int pid) {
    return folder + "/windows-" + std::to_string(pid);
}

void RemoveMailbox() {
    if (!mailboxPath.empty())
        unlink(mailboxPath.c_str());
}

} // namespace

std::string SharedFolder() {
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    std::string base = runtime && runtime[0] == '/'
                           ? std::string(runtime) + "/" + kFolderName
                           : std::string("/tmp/") + kFolderName + "-" + std::to_string(getuid());
    return IsOwnFolder(base) ? base : "";
}

int OpenSharedObject(const std::string &name, size_t *size, bool *existed, DWORD *error) {
    std::string folder = SharedFolder();
    int lock = folder.empty() ? -1 : LockObjects(folder);
    if (lock < 0) {
        *error = ERROR_ACCESS_DENIED;
        return -1;
    }
    RemoveStaleFiles(folder);
    std::string path = ObjectPath(folder, name);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool ok = fd >= 0;
    if (ok) {
        *existed = IsHeld(fd);
        // A new object starts as zero bytes of the size asked for; a held one keeps its own.
        if (!*existed)
            ok = ftruncate(fd, 0) == 0 && ftruncate(fd, (off_t)*size) == 0;
        struct stat st;
        ok = ok && flock(fd, LOCK_SH) == 0 && fstat(fd, &st) == 0;
        if (ok)
            *size = (size_t)st.st_size;
    }
    if (!ok) {
        *error = errno == ENOSPC ? ERROR_DISK_FULL : ERROR_NOT_ENOUGH_MEMORY;
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    Unlock(lock);
    return fd;
}

void CloseSharedObject(int fd, const std::string &name) {
    std::string folder = SharedFolder();
    int lock = folder.empty() ? -1 : LockObjects(folder);
    close(fd);
    if (lock < 0)
        return;
    std::string path = ObjectPath(folder, name);
    if (IsStaleObject(path))
        unlink(path.c_str());
    Unlock(lock);
}

int ProcessOfWindow(uint64_t window) {
    return (int)(window >> 32);
}

uint64_t WindowHandleTag() {
    return sizeof(uintptr_t) >= sizeof(uint64_t) ? (uint64_t)getpid() << 32 : 0;
}

bool OpenMailbox() {
    if (mailbox >= 0)
        return true;
    std::string folder = SharedFolder();
    if (folder.empty())
        return false;
    // Made under another name and opened before it takes its own, so that it is never found
    // without its reader; it replaces one left by a process of the same number that is gone.
    std::string path = MailboxPathOf(folder, (int)getpid());
    std::string fresh = path + ".new";
    unlink(fresh.c_str());
    if (mkfifo(fresh.c_str(), 0600) != 0)
        return false;
    mailbox = open(fresh.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (mailbox < 0 || rename(fresh.c_str(), path.c_str()) != 0) {
        if (mailbox >= 0)
            close(mailbox);
        mailbox = -1;
        unlink(fresh.c_str());
        return false;
    }
    mailboxPath = path;
    atexit(RemoveMailbox);
    return true;
}

int MailboxFd() {
    return mailbox;
}

bool SendWindowRequest(const WindowRequest &request) {
    std::string folder = SharedFolder();
    int pid = ProcessOfWindow(request.window);
    if (folder.empty() || pid <= 0)
        return false;
    // Without a reader the open fails (ENXIO): the process is gone or does not listen.
    int fd = open(MailboxPathOf(folder, pid).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool sent = write(fd, &request, sizeof request) == (ssize_t)sizeof request;
    close(fd);
    return sent;
}

bool TakeWindowRequest(WindowRequest *request) {
    if (mailbox < 0)
        return false;
    return read(mailbox, request, sizeof *request) == (ssize_t)sizeof *request;
}

} // namespace sim
