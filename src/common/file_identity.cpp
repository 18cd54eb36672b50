// What the system says of an open file, read into a FileIdentity (see file_identity.h).
#include "common/file_identity.h"

int IdentityOf(HANDLE file, FileIdentity *identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info))
        return 0;
    identity->volume = info.dwVolumeSerialNumber;
    identity->indexHigh = info.nFileIndexHigh;
    identity->indexLow = info.nFileIndexLow;
    return 1;
}

int SameIdentity(const FileIdentity *a, const FileIdentity *b) {
    return a->volume == b->volume && a->indexHigh == b->indexHigh && a->indexLow == b->indexLow;
}
