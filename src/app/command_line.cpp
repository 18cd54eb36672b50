// The program's command line: switches only. "/screen" (or "-screen", in any letter case)
// switches screening on once start-up has succeeded, as the Startup shortcut asks; anything else
// is named in a box and nothing is opened.
#include "app/instance.h"

#include "common/state.h"
#include "diag/errhan.h"

#include <stdio.h>
#include <string.h>

enum : int {
    kTokenSize = 256,       // a switch read from the line; longer ones are cut
    kSwitchShownChars = 40, // of an unknown switch, the most its box shows
    kSwitchBoxSize = 160,
};

static const UINT kBoxStyle = MB_ICONERROR | MB_SETFOREGROUND;

struct Switch {
    const char *name; // without its "/" or "-"
    int *setting;     // set to 1 by the switch
    const char *meaning;
};

static const Switch kSwitches[] = {
    {"screen", &g_state.screenAtStart, "start screening calls once the program has started"},
};

static bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The next blank-separated word at *line into token, its double quotes taken out; false at the
// end of the line.
static bool NextToken(const char **line, char *token) {
    const char *p = *line;
    while (IsBlank(*p))
        p++;
    if (!*p)
        return false;
    size_t n = 0;
    bool quoted = false;
    for (; *p && (quoted || !IsBlank(*p)); p++) {
        if (*p == '"')
            quoted = !quoted;
        else if (n + 1 < (size_t)kTokenSize)
            token[n++] = *p;
    }
    token[n] = '\0';
    *line = p;
    return true;
}

static bool SameLetters(const char *a, const char *b) {
    for (; *a && *b; a++, b++) {
        char x = *a >= 'A' && *a <= 'Z' ? (char)(*a - 'A' + 'a') : *a;
        char y = *b >= 'A' && *b <= 'Z' ? (char)(*b - 'A' + 'a') : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

static const Switch *FindSwitch(const char *token) {
    if (token[0] != '/' && token[0] != '-')
        return NULL;
    for (const Switch &s : kSwitches)
        if (SameLetters(token + 1, s.name))
            return &s;
    return NULL;
}

// The box for an unknown switch: it, cut to kSwitchShownChars, and the known ones.
static void FormatUnknownSwitch(char *out, size_t size, const char *unknown) {
    char shown[kSwitchShownChars + 4];
    size_t length = strlen(unknown);
    snprintf(shown, sizeof shown, "%.*s%s", (int)kSwitchShownChars, unknown,
             length > (size_t)kSwitchShownChars ? "..." : "");
    int used = snprintf(out, size, "Unknown switch \"%s\".  Known switches:", shown);
    for (const Switch &s : kSwitches)
        if (used >= 0 && (size_t)used < size)
            used += snprintf(out + used, size - (size_t)used, "\n/%s  %s", s.name, s.meaning);
}

int AcceptCommandLine(const char *commandLine) {
    char token[kTokenSize];
    const char *line = commandLine ? commandLine : "";
    while (NextToken(&line, token)) {
        const Switch *known = FindSwitch(token);
        if (known) {
            *known->setting = 1;
            continue;
        }
        char text[kSwitchBoxSize];
        FormatUnknownSwitch(text, sizeof text, token);
        MessageBoxA(NULL, text, kDisplayName, kBoxStyle);
        return 0;
    }
    return 1;
}
