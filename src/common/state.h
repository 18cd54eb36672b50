// ScreeningState: the one process-wide record of the program's state, and the shared helper
// TrimWhitespace. Everything starts at zero; which routine writes which field is noted below.
#ifndef RINGWARD_STATE_H
#define RINGWARD_STATE_H

#include "platform/platform.h"

class CWnd;
struct RunningProgram; // the working folder's record of its running program (application)

enum : int {
    kListSlots = 200,      // entries per number list
    kEntrySize = 32,       // a stored list entry: at most 31 characters and its NUL
    kMessageNameSize = 48, // a message file name: at most 47 characters and its NUL
    kCallerTextSize = 256, // caller number and name: at most 255 characters and the NUL
    kManufacturerSize = 64,
};

// The failed writes of one log (diagnostics): the place and the system error of a failure that
// waits to be reported, and whether a report was made with no write of that log succeeding since.
struct LogWrites {
    const char *pendingTag; // null: nothing waits
    DWORD pendingError;
    int reported;
};

// How far the newest call has come with no other line message in between (line callback): a
// call that rings and ends without any caller ID is recognised by reaching kRangOut.
enum CallProgress : int {
    kNothingFollowed = 0,
    kAnnounced = 1, // a new call has just been announced
    kOffered = 2,   // that call was offered
    kRangOut = 3,   // that call went idle right after being offered
};

// A list file as it was when it was last loaded: whether it was there, its size and the time
// of its last write (the lists' watch).
struct ListStamp {
    int present;
    DWORD sizeHigh;
    DWORD sizeLow;
    FILETIME written;
};

// Which list files have changed on disk since they were loaded (bits of listsChanged).
enum : int { kAcceptListChanged = 1, kBlockListChanged = 2 };

// The calls decided on one day, for the main dialog's status line (line callback, dialog).
struct CallTally {
    int day;         // the local date they were decided on, as yyyymmdd; 0 before the first
    int screened;    // calls decided that day
    int blocked;     // of which blocked
    __time64_t last; // when the last call was decided; 0 when none has been
    int lastBlocked; // 1 when it was blocked
    char lastNumber[kCallerTextSize];
    char lastName[kCallerTextSize];
};

struct ScreeningState {
    int screening;       // 1 while the Start/Stop button reads "Stop screening calls" (dialog)
    int shutdownStarted; // latch of ShutdownAndExit; cleared once at start-up

    HLINEAPP hLineApp;                    // telephony usage (modem discovery; released by shutdown)
    HLINE hLine;                          // the open line (modem discovery, line callback)
    HCALL hCall;                          // the newest call (line callback; released by shutdown)
    DWORD numDevs;                        // line devices reported by the telephony API
    char manufacturer[kManufacturerSize]; // "Manufacturer" of the modem examined last
    // API version agreed for the open line (modem discovery): it sizes the call information.
    DWORD lineVersion;
    DWORD apiVersion; // the highest version the telephony API offered (modem discovery)
    DWORD lineDevice; // device id of the open line (modem discovery)
    int lineDown;     // 1 from the loss of the line until it is open again (line handler)
    int lineDownTold; // a failure to open it again was reported in this outage (line handler)

    // Call tracking of the line callback.
    CallProgress callProgress;
    int callInfoHandled;  // 1 from the first caller-ID message until a drop clears it
    LONG answerRequestId; // pending lineAnswer request, 0 = none
    LONG dropRequestId;   // pending lineDrop request, 0 = none
    HCALL dropCall;       // the call that drop is for, released by its reply
    int callOver;         // the newest call was reported idle or disconnected
    LONG answerHeld;      // a failed answer's outcome, judged at the call's next state; 0 = none

    char callerNumber[kCallerTextSize]; // normalised number of the current caller
    char callerName[kCallerTextSize];   // delivered name, commas replaced
    char messageFile[kMessageNameSize]; // message named by the block entry that matched last

    char acceptList[kListSlots][kEntrySize];
    int acceptCount;
    char blockList[kListSlots][kEntrySize];
    char blockMessages[kListSlots][kMessageNameSize];
    int blockCount;
    FILE *acceptFile; // open only while the list loaders read
    FILE *blockFile;

    FILE *eventLog; // "EventLog.txt"; null when closed
    FILE *callsLog; // "Calls Received.txt"; null when closed
    LogWrites eventLogWrites;
    LogWrites callsLogWrites;

    CWnd *startStopButton; // control 1000 of the main dialog
    HWND mainWindow;       // the main dialog's window, owner of the dialog's own message boxes

    int screenAtStart;         // the command line asks for screening once start-up succeeds
    __time64_t screeningSince; // when screening was last switched on (dialog)
    CallTally tally;
    // The lists as loaded, and what has become of them since (lists' watch, dialog).
    ListStamp acceptStamp;
    ListStamp blockStamp;
    int listsChanged;  // kAcceptListChanged and kBlockListChanged bits
    int reloadPending; // a reload waits for the followed call to end
    int reloadFailed;  // the last reload could not read "Block.txt": the lists before it stay
    RunningProgram *runningProgram; // while this program is the working folder's first
};

extern ScreeningState g_state;

// Removes spaces, tabs, CRs and LFs from both ends of text, in place; returns text.
char *TrimWhitespace(char *text);

#endif
