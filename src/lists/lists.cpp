// Loading of the number lists, "Accept Always.txt" and "Block.txt", into the fixed tables of
// the state record: at start-up, and again on request, keeping the lists of before when
// "Block.txt" cannot be read. The reading itself (line pieces, comments, the "@",
// NormalizeNumber, the limits) is the list reader's; here are the tables, the limit messages,
// the report of a missing "Block.txt", and the stamps (size, last write) that tell a list file
// edited since it was loaded.
#include "lists/lists.h"

#include "common/state.h"
#include "diag/errhan.h"
#include "lists/list_reader.h"
#include "screening/screening.h"

#include <stdio.h>
#include <string.h>

const char kAcceptFileName[] = "Accept Always.txt";
const char kBlockFileName[] = "Block.txt";
const char kAcceptLimitFormat[] = "Limit of %d numbers to accept reached.  Continuing.";
const char kBlockLimitFormat[] = "Limit of %d numbers to block reached.  Continuing.";
const char kBlockOpenFailure[] = "F - Error opening Block.txt file.";
static const UINT kLimitBoxStyle = MB_ICONERROR | MB_SETFOREGROUND;

enum : int { kLimitTextSize = 80 };

// The limit message is the main dialog's own box, not a failure report: no log line.
static void ShowLimitMessage(const char *format) {
    char text[kLimitTextSize];
    snprintf(text, sizeof text, format, (int)kListSlots);
    MessageBoxA(g_state.mainWindow, text, kDisplayName, kLimitBoxStyle);
}

// Reads the pieces the program reads into the list's table: entries, and beside them the
// message names when messages is not null, counting them in *count as they come. Shows the
// limit message when the table fills.
static void FillList(FILE **file, ListKind kind, char (*entries)[kEntrySize],
                     char (*messages)[kMessageNameSize], int *count, const char *limitFormat) {
    ListReader reader;
    ListLine line;
    *count = 0;
    StartListReader(&reader, *file, kind);
    while (ListReaderStop(&reader) == LIST_READING && ReadListLine(&reader, &line)) {
        if (line.kind != LIST_LINE_ENTRY)
            continue;
        StoreListEntry(&line, entries, messages, count);
    }
    if (ListReaderStop(&reader) == LIST_STOP_ENTRIES)
        ShowLimitMessage(limitFormat);
    fclose(*file);
    *file = NULL;
}

void LoadAcceptList(void) {
    g_state.acceptFile = fopen(kAcceptFileName, "rb");
    if (!g_state.acceptFile)
        return;
    FillList(&g_state.acceptFile, LIST_ACCEPT, g_state.acceptList, NULL, &g_state.acceptCount,
             kAcceptLimitFormat);
}

int LoadBlockList(void) {
    g_state.blockFile = fopen(kBlockFileName, "rb");
    if (!g_state.blockFile) {
        LONG value = 0;
        ErrHan(&value, cond::F, "OID 300", kBlockOpenFailure);
        return -1;
    }
    FillList(&g_state.blockFile, LIST_BLOCK, g_state.blockList, g_state.blockMessages,
             &g_state.blockCount, kBlockLimitFormat);
    return 0;
}

void ParseBlockEntry(char *line, char *messageName) {
    messageName[0] = '\0';
    TrimWhitespace(line);
    const char *message = SplitMessagePart(line);
    if (message)
        CopyCut(messageName, kMessageNameSize, message);
    NormalizeNumber(line);
}

// ---- The files' stamps, and loading again ----

static void StampFile(const char *name, ListStamp *stamp) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    memset(stamp, 0, sizeof *stamp);
    if (!GetFileAttributesExA(name, GetFileExInfoStandard, &data))
        return;
    stamp->present = 1;
    stamp->sizeHigh = data.nFileSizeHigh;
    stamp->sizeLow = data.nFileSizeLow;
    stamp->written = data.ftLastWriteTime;
}

void StampLists(void) {
    StampFile(kAcceptFileName, &g_state.acceptStamp);
    StampFile(kBlockFileName, &g_state.blockStamp);
}

static bool SameStamp(const ListStamp *a, const ListStamp *b) {
    return a->present == b->present && a->sizeHigh == b->sizeHigh && a->sizeLow == b->sizeLow &&
           a->written.dwLowDateTime == b->written.dwLowDateTime &&
           a->written.dwHighDateTime == b->written.dwHighDateTime;
}

int ListsChangedOnDisk(void) {
    ListStamp now;
    int changed = 0;
    StampFile(kAcceptFileName, &now);
    if (!SameStamp(&now, &g_state.acceptStamp))
        changed |= kAcceptListChanged;
    StampFile(kBlockFileName, &now);
    if (!SameStamp(&now, &g_state.blockStamp))
        changed |= kBlockListChanged;
    return changed;
}

int ReloadLists(void) {
    ListStamp acceptStamp = g_state.acceptStamp, blockStamp = g_state.blockStamp;
    StampLists();
    // "Block.txt" first: when it cannot be opened, its report is made before anything has been
    // replaced, and calls meet the lists of before while its box is open, and after.
    if (LoadBlockList() != 0) {
        g_state.acceptStamp = acceptStamp;
        g_state.blockStamp = blockStamp;
        return -1;
    }
    g_state.acceptCount = 0; // an "Accept Always.txt" that has gone leaves no one accepted
    LoadAcceptList();
    return 0;
}
