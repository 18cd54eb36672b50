// The checker's findings: collected as the lists and messages are read, then printed one a line,
// "file:line: text", in the order of the files and their lines, so that a user can go down a
// file and mend it. Findings of a kind that can come once a line are kept up to a number per
// file and the rest counted, so that a file of a million bad lines costs neither the memory nor
// the screen. Also the quoting of a text for the terminal.
#include "check/check.h"
#include "common/shown.h"

#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

enum : int {
    kShownOfKind = 100, // findings of one kind kept per file
    kKindSlots = 64,    // kinds counted per check; more kinds than that are all kept
};

struct Finding {
    FindingFile where;
    int line;
    int order; // when it was found: the tie-breaker
    int isNote;
    int weight; // the findings it stands for: more than 1 on the line that counts the rest
    char *text;
};

// How many findings of one kind one file had, and the line of the last one kept.
struct KindCount {
    FindingFile where;
    const char *kind;
    const char *fileName;
    int isNote;
    int count;
    int lastKeptLine;
};

struct Findings {
    FILE *out; // where a finding goes at once when there is no room to keep it
    Finding *items;
    int count;
    int capacity;
    KindCount kinds[kKindSlots];
    int kindCount;
};

Findings *NewFindings(FILE *out) {
    Findings *findings = (Findings *)calloc(1, sizeof(Findings));
    if (findings)
        findings->out = out;
    return findings;
}

// Keeps one line of output; a finding that cannot be kept is printed at once instead, so that
// nothing found goes unsaid.
static void Keep(Findings *findings, FindingFile where, int line, int isNote, int weight,
                 const char *text) {
    if (findings->count == findings->capacity) {
        int capacity = findings->capacity ? 2 * findings->capacity : 64;
        Finding *items = (Finding *)realloc(findings->items, capacity * sizeof(Finding));
        if (!items) {
            fprintf(findings->out, "%s\n", text);
            return;
        }
        findings->items = items;
        findings->capacity = capacity;
    }
    size_t size = strlen(text) + 1;
    char *copy = (char *)calloc(size, 1);
    if (!copy) {
        fprintf(findings->out, "%s\n", text);
        return;
    }
    memcpy(copy, text, size);
    findings->items[findings->count] = Finding{where, line, findings->count, isNote, weight, copy};
    findings->count++;
}

static void Add(Findings *findings, FindingFile where, const char *fileName, int line, int isNote,
                const char *format, va_list args) {
    char text[kFindingSize];
    int used = line > 0 ? snprintf(text, sizeof text, "%s:%d: ", fileName, line)
                        : snprintf(text, sizeof text, "%s: ", fileName);
    if (isNote)
        used += snprintf(text + used, sizeof text - used, "note: ");
    vsnprintf(text + used, sizeof text - used, format, args);
    Keep(findings, where, line, isNote, 1, text);
}

// The count of kind in where; null when every slot holds another kind.
static KindCount *CountOf(Findings *findings, FindingFile where, const char *kind) {
    for (int i = 0; i < findings->kindCount; i++)
        if (findings->kinds[i].where == where && findings->kinds[i].kind == kind)
            return &findings->kinds[i];
    if (findings->kindCount == kKindSlots)
        return NULL;
    KindCount *fresh = &findings->kinds[findings->kindCount++];
    memset(fresh, 0, sizeof *fresh);
    fresh->where = where;
    fresh->kind = kind;
    return fresh;
}

void AddFindingOfKind(Findings *findings, FindingFile where, const char *fileName, int line,
                      const char *kind, int isNote, const char *text) {
    KindCount *count = CountOf(findings, where, kind);
    if (count) {
        count->fileName = fileName;
        count->isNote = isNote;
        if (++count->count > kShownOfKind)
            return;
        count->lastKeptLine = line;
    }
    if (isNote)
        AddNote(findings, where, fileName, line, "%s", text);
    else
        AddFinding(findings, where, fileName, line, "%s", text);
}

// One line after a file's findings for each kind that had more than were kept.
static void KeepCountsOfTheRest(Findings *findings) {
    for (int i = 0; i < findings->kindCount; i++) {
        const KindCount *kind = &findings->kinds[i];
        int rest = kind->count - kShownOfKind;
        if (rest <= 0)
            continue;
        char text[kFindingSize];
        snprintf(text, sizeof text, "%s: %s%d more %s like the one at line %d, not shown",
                 kind->fileName, kind->isNote ? "note: " : "", rest,
                 kind->isNote ? (rest == 1 ? "note" : "notes")
                              : (rest == 1 ? "finding" : "findings"),
                 kind->lastKeptLine);
        Keep(findings, kind->where, INT_MAX, kind->isNote, rest, text);
    }
}

void AddFinding(Findings *findings, FindingFile where, const char *fileName, int line,
                const char *format, ...) {
    va_list args;
    va_start(args, format);
    Add(findings, where, fileName, line, 0, format, args);
    va_end(args);
}

void AddNote(Findings *findings, FindingFile where, const char *fileName, int line,
             const char *format, ...) {
    va_list args;
    va_start(args, format);
    Add(findings, where, fileName, line, 1, format, args);
    va_end(args);
}

static int CompareFindings(const void *a, const void *b) {
    const Finding *x = (const Finding *)a, *y = (const Finding *)b;
    if (x->where != y->where)
        return x->where < y->where ? -1 : 1;
    if (x->line != y->line)
        return x->line < y->line ? -1 : 1;
    return x->order < y->order ? -1 : x->order > y->order;
}

int PrintFindings(Findings *findings, FILE *out, int *notes) {
    int count = 0;
    *notes = 0;
    KeepCountsOfTheRest(findings);
    if (findings->count > 0)
        qsort(findings->items, findings->count, sizeof(Finding), CompareFindings);
    for (int i = 0; i < findings->count; i++) {
        fprintf(out, "%s\n", findings->items[i].text);
        if (findings->items[i].isNote)
            *notes += findings->items[i].weight;
        else
            count += findings->items[i].weight;
        free(findings->items[i].text);
    }
    free(findings->items);
    free(findings);
    return count;
}

const char *QuotedBytes(const char *bytes, size_t size, char *out) {
    out[0] = '"';
    ShowBytes(bytes, size, SHOW_QUOTED, out + 1, kShownSize - 2);
    strcat(out, "\"");
    return out;
}

const char *Quoted(const char *text, char *out) {
    return QuotedBytes(text, strlen(text), out);
}
