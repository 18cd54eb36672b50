// Reading "Calls Received.txt" back: each line split at the fixed widths of its layout, and
// taken for a record only if LogCall's own formatting of what was read gives the line again.
// A run of NUL bytes, which a power cut can leave where records were, makes what precedes it on
// its line unreadable, and a record may begin right after it. The log is opened read-only and
// shared, so the program may go on appending to it; reading it again stops where the first
// reading ended.
#include "check/check.h"

#include <limits.h>
#include <string.h>

enum : int {
    kLogLineSize = 256, // longer lines are no records
    kTimeLength = 19,   // "MM/DD/YYYY HH:MM:SS"
    kNameStart = kTimeLength + kRecordSeparatorLength,
    kFieldStart = kNameStart + kRecordNameWidth + kRecordSeparatorLength,
    kDecisionLength = 7,
};

int OpenCallLog(CallLog *log, const char *path) {
    memset(log, 0, offsetof(CallLog, buffer));
    log->end = -1;
    log->file = OpenToRead(path);
    return log->file != NULL;
}

void RewindCallLog(CallLog *log) {
    rewind(log->file);
    FILE *file = log->file;
    long long end = log->end >= 0 ? log->end : log->offset; // a reading may have stopped early
    memset(log, 0, offsetof(CallLog, buffer));
    log->file = file;
    log->end = end;
}

void CloseCallLog(CallLog *log) {
    if (log->file)
        fclose(log->file);
    log->file = NULL;
}

const char *UnreadableText(const CallLog *log, char *out) {
    out[0] = '\0';
    if (log->unreadable == 0)
        return out;
    int used = snprintf(out, kFindingSize, "%d line%s could not be read as records (%sline %d",
                        log->unreadable, log->unreadable == 1 ? "" : "s",
                        log->unreadable == 1 ? "" : "the first is ", log->firstUnreadable);
    if (log->nulLines > 0)
        snprintf(out + used, kFindingSize - used,
                 "; %d hold%s NUL bytes, as a power cut can leave)", log->nulLines,
                 log->nulLines == 1 ? "s" : "");
    else
        snprintf(out + used, kFindingSize - used, ")");
    return out;
}

// The value of count digits at text, or -1 when they are not all digits.
static int DigitsAt(const char *text, int count) {
    int value = 0;
    for (int i = 0; i < count; i++) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

static int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return kDays[month - 1] + (month == 2 && leap);
}

static int ParseTime(const char *line, CallRecord *record) {
    if (line[2] != '/' || line[5] != '/' || line[10] != ' ' || line[13] != ':' || line[16] != ':')
        return 0;
    int month = DigitsAt(line, 2), day = DigitsAt(line + 3, 2), year = DigitsAt(line + 6, 4);
    int hour = DigitsAt(line + 11, 2), minute = DigitsAt(line + 14, 2);
    int second = DigitsAt(line + 17, 2);
    if (month < 1 || month > 12 || year < 0 || day < 1 || day > DaysInMonth(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
        return 0;
    memcpy(record->time, line, kTimeLength);
    record->time[kTimeLength] = '\0';
    record->year = year;
    record->month = month;
    record->day = day;
    record->hour = hour;
    record->when =
        ((((year * 100LL + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 + second;
    return 1;
}

// The number as the record shows it: three groups of digits, each filled with spaces on the
// left, or the label of a caller without one. A label begins with the letter that stands for
// its caller; the record's round trip through FormatCallRecord tells whether it is that label.
static int ParseNumber(const char *field, int width, CallRecord *record) {
    memcpy(record->shown, field, width);
    record->shown[width] = '\0';
    TrimWhitespace(record->shown);
    if (width == kRecordLabelWidth) {
        const char letter[] = {field[0], '\0'};
        if (!CallerNumberLabel(letter))
            return 0;
        memcpy(record->number, letter, sizeof letter);
        return 1;
    }
    size_t kept = 0;
    for (int i = 0; i < width; i++) {
        if (field[i] >= '0' && field[i] <= '9')
            record->number[kept++] = field[i];
    }
    record->number[kept] = '\0';
    return 1;
}

// Splits a line (without its line end) into *record; 1 when it is a record LogCall writes.
static int ParseRecord(const char *line, CallRecord *record) {
    size_t length = strlen(line);
    int width = (int)length - kFieldStart - kRecordSeparatorLength - kDecisionLength;
    if (width != kRecordDigitsWidth && width != kRecordLabelWidth)
        return 0;
    const char *decision = line + kFieldStart + width + kRecordSeparatorLength;
    record->blocked = strcmp(decision, "Blocked") == 0;
    if (!record->blocked && strcmp(decision, "Allowed") != 0)
        return 0;
    if (!ParseTime(line, record) || !ParseNumber(line + kFieldStart, width, record))
        return 0;
    memcpy(record->name, line + kNameStart, kLoggedNameSize - 1);
    record->name[kLoggedNameSize - 1] = '\0';
    char again[kCallRecordSize];
    FormatCallRecord(again, sizeof again, record->time, record->name, record->number, decision);
    return strncmp(again, line, length) == 0 && again[length] == '\n' && again[length + 1] == 0;
}

// The next byte of the log, or EOF at its end (or where an earlier reading ended).
static int NextByte(CallLog *log) {
    if (log->start == log->filled) {
        size_t want = sizeof log->buffer;
        if (log->end >= 0 && (long long)want > log->end - log->offset)
            want = (size_t)(log->end - log->offset);
        log->start = 0;
        log->filled = want > 0 ? fread(log->buffer, 1, want, log->file) : 0;
        if (log->filled == 0)
            return EOF;
    }
    log->offset++;
    return (unsigned char)log->buffer[log->start++];
}

// Puts back the byte NextByte gave last.
static void PutBack(CallLog *log) {
    log->start--;
    log->offset--;
}

// What one piece of the log holds.
struct LogPiece {
    char text[kLogLineSize]; // without its line end
    size_t length;
    int tooLong; // more than the buffer holds: no record
    int hasNul;  // it ends in a run of NUL bytes
};

// Reads one piece: up to a line feed, or up to the end of a run of NUL bytes (with the line
// feed right after it, if any). 0 at the end of the log.
static int ReadPiece(CallLog *log, LogPiece *piece) {
    piece->length = 0;
    piece->tooLong = 0;
    piece->hasNul = 0;
    int c = NextByte(log);
    if (c == EOF)
        return 0;
    int endsLine = 0;
    for (; c != EOF; c = NextByte(log)) {
        if (c == '\n') {
            endsLine = 1;
            break;
        }
        if (c == '\0') {
            piece->hasNul = 1;
            while ((c = NextByte(log)) == '\0') {
            }
            endsLine = c == '\n';
            if (c != EOF && !endsLine)
                PutBack(log);
            break;
        }
        if (piece->length < sizeof piece->text - 1)
            piece->text[piece->length++] = (char)c;
        else
            piece->tooLong = 1;
    }
    piece->text[piece->length] = '\0';
    if (!log->midLine && log->lineNumber < INT_MAX)
        log->lineNumber++;
    log->midLine = !endsLine;
    return 1;
}

// Counts the line of the last piece as unreadable, once however many pieces it has.
static void CountUnreadable(CallLog *log, int hasNul) {
    if (log->lastUnreadable != log->lineNumber) {
        log->unreadable++;
        if (log->firstUnreadable == 0)
            log->firstUnreadable = log->lineNumber;
        log->lastUnreadable = log->lineNumber;
    }
    if (hasNul && log->lastNulLine != log->lineNumber) {
        log->nulLines++;
        log->lastNulLine = log->lineNumber;
    }
}

int ReadCallRecord(CallLog *log, CallRecord *record) {
    LogPiece piece;
    while (ReadPiece(log, &piece)) {
        while (piece.length > 0 && piece.text[piece.length - 1] == '\r')
            piece.text[--piece.length] = '\0';
        if (piece.length == 0 && !piece.tooLong && !piece.hasNul)
            continue; // a blank line is no record, and none is lost in it
        memset(record, 0, sizeof *record);
        record->line = log->lineNumber;
        if (!piece.tooLong && !piece.hasNul && ParseRecord(piece.text, record))
            return 1;
        CountUnreadable(log, piece.hasNul);
    }
    return 0;
}
