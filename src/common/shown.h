// A text from outside the program (a caller's number or name, a line of a list or a log, a
// file's name) as a terminal may be shown it: printable ASCII only, so that no byte of it can
// move the cursor, clear the screen, start a line of its own or, as a C1 control in UTF-8
// (0xC2 0x9B), begin an escape sequence. The one definition the checker and the Linux
// program's notes and boxes share.
#ifndef RINGWARD_SHOWN_H
#define RINGWARD_SHOWN_H

#include <stddef.h>

// What is escaped beyond the bytes outside printable ASCII.
enum : int {
    SHOW_BYTES_ONLY = 0,     // a path: its backslashes are Windows' separators
    SHOW_BACKSLASH = 1,      // "\" as "\\", so that every escape reads as one
    SHOW_QUOTE = 2,          // '"' as "\"", for a text between double quotes
    SHOW_NAMED_CONTROLS = 4, // line feed, carriage return and tab as "\n", "\r" and "\t"
    SHOW_QUOTED = SHOW_BACKSLASH | SHOW_QUOTE,
};

// Writes the size bytes at text into out (outSize bytes, at least 1), NUL-terminated, as a
// terminal may show them: printable ASCII (0x20 to 0x7E) as it is, but for the escapes asked
// for, and every other byte as "\xHH". Stops before a byte whose form does not fit; returns how
// many bytes of text were shown. Four bytes of out for each of text, and one more, suffice.
size_t ShowBytes(const char *text, size_t size, int escapes, char *out, size_t outSize);

#endif
