// The number lists: "Accept Always.txt" and "Block.txt", read at start-up into the fixed tables
// of the state record, and again when the user asks for it; and the watch on their files.
#ifndef RINGWARD_LISTS_H
#define RINGWARD_LISTS_H

extern const char kAcceptFileName[]; // "Accept Always.txt"
extern const char kBlockFileName[];  // "Block.txt"
// The boxes a full table shows, formatted with the number of slots.
extern const char kAcceptLimitFormat[];
extern const char kBlockLimitFormat[];
// The report of a "Block.txt" that cannot be opened, which ends the program at start-up.
extern const char kBlockOpenFailure[];

// Fills acceptList and acceptCount. A file that cannot be opened leaves the list empty.
void LoadAcceptList(void);

// Fills blockList, blockMessages and blockCount. Returns 0 on success; -1 when the file cannot
// be opened, after reporting it.
int LoadBlockList(void);

// Notes whether each list file is there, with its size and last write, as the stamps of the
// lists about to be loaded.
void StampLists(void);

// Which list files differ on disk from their stamps: kAcceptListChanged and kBlockListChanged
// bits; a file that has come or gone counts as changed.
int ListsChangedOnDisk(void);

// Loads both lists again, stamped, with the loaders, boxes and reports of start-up, "Block.txt"
// first. 0; or -1 when "Block.txt" cannot be opened, after its report, with the lists and
// stamps of before.
int ReloadLists(void);

// Splits a writable line at its first "@": line keeps the canonical number part, messageName
// (kMessageNameSize bytes) receives the message file name, both possibly empty.
void ParseBlockEntry(char *line, char *messageName);

#endif
