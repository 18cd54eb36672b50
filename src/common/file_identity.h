// A file or folder as the system knows it once opened: its volume's serial number and its index
// on that volume. Every name that leads to it (another letter case, an 8.3 short name, a link,
// "Block.txt." for "Block.txt") gives the same identity, so the program and the checker tell
// files apart by this, never by their names.
#ifndef RINGWARD_FILE_IDENTITY_H
#define RINGWARD_FILE_IDENTITY_H

#include "platform/platform.h"

struct FileIdentity {
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
};

// The identity of the file open as file; 0, with the reason as the last error, when the system
// cannot tell it.
int IdentityOf(HANDLE file, FileIdentity *identity);

int SameIdentity(const FileIdentity *a, const FileIdentity *b);

#endif
