// What a start of the program settles before its dialog: the switches of its command line, and
// whether it is the one program of its working folder.
#ifndef RINGWARD_INSTANCE_H
#define RINGWARD_INSTANCE_H

#include "platform/platform.h"

// Reads the command line (the text after the program's name): blank-separated switches, each
// "/name" or "-name" in any letter case. "/screen" sets screenAtStart. 1 when every switch is
// known; 0 after the box that names the first unknown one.
int AcceptCommandLine(const char *commandLine);

// Claims the working folder for this program through a named object derived from the folder's
// full path. 1 when this is the folder's first program, or when the folder cannot be named;
// 0 when another program runs in it, whose window has been restored and brought to the front.
int ClaimWorkingFolder(void);

// Tells later starts in this folder which window to bring to the front.
void PublishMainWindow(HWND window);

#endif
