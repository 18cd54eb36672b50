// The main dialog's status line, and what it watches: the calls of the day as the line callback
// decides them, the list files edited on disk, and the reload of the lists that the user asks
// for, which waits while a call is followed. Plain procedures over the state record.
#ifndef RINGWARD_STATUS_H
#define RINGWARD_STATUS_H

#include "platform/platform.h"
#include "screening/screening.h"

enum : UINT {
    // Posted to the main dialog once a followed call is over: the time to look at the lists.
    kBetweenCallsMessage = WM_APP + 1,
};

enum : int {
    kStatusLines = 4,      // the controls IDC_STATUS1 to IDC_STATUS4, top to bottom
    kStatusTextSize = 256, // one line of the status line: room for its longest text, which the
                           // window cuts at its edge
    kStatusNameChars = 16, // of a caller's name, the most the line shows: what its line holds
                           // beside a call of another day and a ten-digit number
};

// The line callback's part: a call is decided (counted for the day and shown), and a followed
// call has been released (the dialog is told, after the callback has returned).
void NoteCallDecided(Verdict verdict);
void NoteCallReleased(void);

// The lines as they read now, top to bottom, each short enough for the window in every ordinary
// case: whatever needs the user (the line down, lists edited or not reloaded) on a line of its
// own when there is something; screening and the calls of the day; the last call; the modem.
// Lines left over are empty.
void FormatStatusLines(char lines[kStatusLines][kStatusTextSize]);
// Writes them into the main dialog, when there is one.
void ShowStatus(void);

// Between calls, runs a reload that has waited for the end of a call, then notes which list
// files have been edited since they were loaded; then shows the status line.
void CheckLists(void);
// The system menu's "Reload lists": at once, or once the followed call is over.
void RequestListReload(void);

#endif
