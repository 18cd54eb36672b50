// Every file a command writes (today the report's page), and the one rule for all of them: it
// never takes the place of a list, a log, a message the lists name or the log the command reads
// (their names, and the files as the system identifies them, which sees through links, aliases
// and short names), it replaces an existing file only when that file begins with the marker
// the command writes first (one of its own), and it is written as a new file beside its target
// and renamed into place whole.
#ifndef RINGWARD_CHECK_OUTPUT_FILE_H
#define RINGWARD_CHECK_OUTPUT_FILE_H

#include "check/check.h"

struct OutputFile {
    char target[kPathSize];
    char temporary[kPathSize]; // the new file in the target's folder
    HANDLE hold;               // holds the new file's name while it is written
    int replaces;              // the target is there (one of the command's own files)
    FILE *stream;              // where the content goes, from the marker on
};

// Why target must not be written, in words ("is the program's list Block.txt", possibly
// written into out, kFindingSize bytes); null when it may. marker: what the command writes
// first; readLog: the log the command reads, or null.
const char *OutputRefusal(const char *target, const char *marker, const char *readLog, char *out);

// Opens the new file for target when target may be written; 0 when it must not be, or the new
// file cannot be made.
int OpenOutputFile(OutputFile *file, const char *target, const char *marker, const char *readLog);
// Closes the stream; when written is 1 and all of it reached the new file, puts the new file in
// the target's place, and otherwise takes it away. 1 when the target is now the new file.
int CloseOutputFile(OutputFile *file, int written);

#endif
