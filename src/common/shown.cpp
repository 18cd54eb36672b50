// Texts from outside the program turned into what a terminal may show (shown.h).
#include "common/shown.h"

#include <string.h>

// Sizes the buffer each byte's form is built in; "\xHH" is the longest form.
enum : int { kLongestForm = 4 }; // "\xHH"

// The form of one byte in form; returns its length.
static size_t FormOf(unsigned char byte, int escapes, char *form) {
    static const char kHex[] = "0123456789ABCDEF";
    static const char kNamed[][2] = {{'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}};
    // Both bytes are printable ASCII, so they must be tested before the printable case or they
    // would pass through unescaped.
    if ((byte == '\\' && (escapes & SHOW_BACKSLASH)) || (byte == '"' && (escapes & SHOW_QUOTE))) {
        form[0] = '\\';
        form[1] = (char)byte;
        return 2;
    }
    if (byte >= 0x20 && byte <= 0x7E) {
        form[0] = (char)byte;
        return 1;
    }
    for (size_t i = 0; (escapes & SHOW_NAMED_CONTROLS) && i < sizeof kNamed / sizeof *kNamed; i++) {
        if (byte == (unsigned char)kNamed[i][0]) {
            form[0] = '\\';
            form[1] = kNamed[i][1];
            return 2;
        }
    }
    form[0] = '\\';
    form[1] = 'x';
    form[2] = kHex[byte >> 4];
    form[3] = kHex[byte & 0xF];
    return kLongestForm;
}

size_t ShowBytes(const char *text, size_t size, int escapes, char *out, size_t outSize) {
    size_t used = 0, shown = 0;
    for (; shown < size; shown++) {
        char form[kLongestForm];
        size_t length = FormOf((unsigned char)text[shown], escapes, form);
        // ">=" keeps one byte of out for the NUL: with outSize 5 and used 2, a form of 4 gives 6
        // >= 5, so the byte is left out and is not counted in shown.
        if (used + length >= outSize)
            break;
        memcpy(out + used, form, length);
        used += length;
    }
    // used stays below outSize, so the NUL always fits when outSize is at least 1.
    out[used] = '\0';
    return shown;
}
