// The lists as the program reads them: both files through the list reader into the state
// record's tables, and, for the check, what every line read becomes when that is not what it
// seems to say: lines that give no entry, digits that count although they look like a comment,
// letters, a year, a spreadsheet's header or scientific notation, entries too short or too long
// for callers' numbers, lost or kept leading 1s, long lines read in pieces, cut message names,
// the lines past the limits, and files saved as UTF-16, with line ends of CR alone, with a
// byte-order mark or with NUL bytes.
#include "check/check.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

enum : int {
    kSniffSize = 512,         // bytes looked at to tell how a file was saved
    kEntriesNamed = 3,        // entries named in the finding on a file read otherwise than meant
    kByteOrderMarkLength = 3, // EF BB BF
    kCallerDigits = kDigitsWithLeadingOne - 1, // a caller's number once its leading 1 is gone
    kShortestPrefix = 3,                       // an area code: shorter reaches 1 in 100 or more
    kLocalDigits = 7,                          // a number without its area code
    kFirstYear = 1900,
    kLastYear = 2099,
};

// Filled in after an entry, it gives a number that the entry matches, to name as an example.
static const char kSampleNumber[] = "8005550199";
// What a caller in North America dials before a number abroad.
static const char kInternationalPrefix[] = "011";

enum Encoding {
    ENCODING_BYTES,
    ENCODING_UTF8_BOM,
    ENCODING_UTF16_LE,
    ENCODING_UTF16_BE,
    ENCODING_CR_LINE_ENDS, // lines end in a CR alone, which ends no line for the program
};

// What judging the lines of one file needs to remember from line to line.
struct LineJudge {
    Findings *findings;
    const ListFile *list;
    Encoding encoding;
    int longLineSaid;  // the line whose pieces were last reported
    int nulLineSaid;   // the line whose NUL bytes were last reported
    int crLineSaid;    // the line whose inner CRs were last reported
    int firstTextLine; // the first line that is neither a comment nor blank; 0 before it
};

static FindingFile WhereOf(const ListFile *list) {
    return list->kind == LIST_ACCEPT ? IN_ACCEPT_LIST : IN_BLOCK_LIST;
}

static int IsDigit(char c) {
    return c >= '0' && c <= '9';
}

static int IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

static int HasLetter(const char *text) {
    for (; *text; text++)
        if (IsLetter(*text))
            return 1;
    return 0;
}

static int CountDigits(const char *text) {
    int digits = 0;
    for (; *text; text++)
        digits += IsDigit(*text);
    return digits;
}

static char FirstDigit(const char *text) {
    while (*text && !IsDigit(*text))
        text++;
    return *text;
}

// How the file was saved, from its first bytes; the file is left at its start.
static Encoding SniffEncoding(FILE *file) {
    unsigned char head[kSniffSize];
    size_t n = fread(head, 1, sizeof head, file);
    rewind(file);
    if (n >= 2 && head[0] == 0xFF && head[1] == 0xFE)
        return ENCODING_UTF16_LE;
    if (n >= 2 && head[0] == 0xFE && head[1] == 0xFF)
        return ENCODING_UTF16_BE;
    if (n >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
        return ENCODING_UTF8_BOM;
    // Without a mark: text in UTF-16 has a NUL in every other byte.
    size_t highZero = 0, lowZero = 0;
    for (size_t i = 0; i + 1 < n; i += 2) {
        highZero += head[i] != 0 && head[i + 1] == 0;
        lowZero += head[i] == 0 && head[i + 1] != 0;
    }
    if (n >= 4 && highZero * 4 >= n)
        return ENCODING_UTF16_LE;
    if (n >= 4 && lowZero * 4 >= n)
        return ENCODING_UTF16_BE;
    // A CR with text after it and no line feed anywhere near: line ends of CR alone.
    int innerCr = 0;
    for (size_t i = 0; i < n; i++) {
        if (head[i] == '\n')
            return ENCODING_BYTES;
        innerCr |= i + 1 < n && head[i] == '\r' && head[i + 1] != '\r';
    }
    return innerCr ? ENCODING_CR_LINE_ENDS : ENCODING_BYTES;
}

// Whether the program reads the file otherwise than it was meant, so that the finding on the
// whole file says what it gets, rather than findings on its lines.
static int ReadOtherwise(Encoding encoding) {
    return encoding == ENCODING_UTF16_LE || encoding == ENCODING_UTF16_BE ||
           encoding == ENCODING_CR_LINE_ENDS;
}

// Adds to a text of kFindingSize bytes, as much as fits.
static void Append(char *text, const char *format, ...) {
    size_t used = strlen(text);
    if (used + 1 >= (size_t)kFindingSize)
        return;
    va_list args;
    va_start(args, format);
    vsnprintf(text + used, kFindingSize - used, format, args);
    va_end(args);
}

// One finding of kind on the line, in words already put together.
static void Say(const LineJudge *judge, const ListLine *line, const char *kind, const char *text) {
    AddFindingOfKind(judge->findings, WhereOf(judge->list), judge->list->name, line->lineNumber,
                     kind, 0, text);
}

static void Mention(const LineJudge *judge, const ListLine *line, const char *kind,
                    const char *text) {
    AddFindingOfKind(judge->findings, WhereOf(judge->list), judge->list->name, line->lineNumber,
                     kind, 1, text);
}

// A line that gives no entry, and why.
static void JudgeDropped(const LineJudge *judge, const ListLine *line) {
    char shown[kShownSize];
    const char *part = line->numberPart;
    const char *why;
    if (part[0] == '\0')
        why = "there is no number before the \"@\"";
    else if (part[1] == '\0' && part[0] == 'n')
        why = "a lone n is dropped (N, a capital, stands for callers without a number)";
    else if (part[1] == '\0' && IsDigit(part[0]))
        why = "a single digit is dropped";
    else if (part[1] == '\0')
        why = "a single character other than N, O or P is dropped";
    else
        why = "it holds no digits (P stands for private callers, O for out of area, N for no "
              "number)";
    char text[kFindingSize];
    snprintf(text, sizeof text, "%s gives no entry: %s", Quoted(line->text, shown), why);
    Say(judge, line, why, text);
}

// Excel's way of showing a long number in a narrow column: "5.55E+09".
static int IsScientific(const char *part) {
    const char *p = part;
    if (!IsDigit(*p++))
        return 0;
    if (*p == '.' || *p == ',')
        for (p++; IsDigit(*p); p++) {
        }
    if (*p != 'E' && *p != 'e')
        return 0;
    p++;
    if (*p == '+' || *p == '-')
        p++;
    if (!IsDigit(*p))
        return 0;
    while (IsDigit(*p))
        p++;
    return *p == '\0';
}

static int LooksLikeYear(const char *part, const char *entry) {
    if (!HasLetter(part) || strlen(entry) != 4 || !IsDigit(entry[0]))
        return 0;
    int year = atoi(entry);
    return year >= kFirstYear && year <= kLastYear;
}

// "ext. 12", "x12": an extension written after the number.
static int HasExtension(const char *part) {
    if (StrStrNoCase(part, "ext"))
        return 1;
    for (const char *p = part; *p; p++)
        if ((*p == 'x' || *p == 'X') && (p == part || !IsLetter(p[-1])) && !IsLetter(p[1]))
            return 1;
    return 0;
}

// A header row has letters, few digits, and commas between its fields, or words and no line
// before it. ("900-CALL-NOW" is a number spelt in letters.)
static int LooksLikeHeader(const LineJudge *judge, const ListLine *line) {
    const char *part = line->numberPart;
    return HasLetter(part) && IsDigit(line->entry[0]) &&
           strlen(line->entry) < (size_t)kLocalDigits &&
           (strchr(part, ',') || (strchr(part, ' ') && line->lineNumber == judge->firstTextLine));
}

// The wording of a finding (or note) on an entry, which stands for its kind as well; each holds
// at most one %d, for *figure. *reach: the share of callers it reaches is worth saying.
static const char *EntryProblem(const LineJudge *judge, const ListLine *line, int *figure,
                                int *note, int *reach) {
    const char *part = line->numberPart;
    int digits = CountDigits(part), length = (int)strlen(line->entry);
    *figure = length;
    *note = 0;
    *reach = 0;
    if (strstr(part, "//"))
        return "\"//\" starts a comment only at the beginning of a line, so the digits after it "
               "count";
    if (judge->list->kind == LIST_ACCEPT && strchr(part, '@'))
        return "\"@\" means nothing in this list, so the digits after it count";
    *reach = 1;
    if (IsScientific(part))
        return "it looks like a spreadsheet's scientific notation, whose digits make another "
               "number";
    if (LooksLikeYear(part, line->entry))
        return "it looks like a year, as in a spreadsheet's header";
    if (HasLetter(part) && length > kCallerDigits && HasExtension(part))
        return "the digits of the extension count as well, so it matches no caller's "
               "ten-digit number; write the number without the extension";
    if (LooksLikeHeader(judge, line))
        return "it looks like a spreadsheet's header, whose letters are dropped and whose digits "
               "count";
    *reach = 0;
    if (strlen(part) >= 2 && HasLetter(part))
        return "letters are dropped, not read as digits";
    if (digits > kMaxNumberDigits) {
        *figure = kMaxNumberDigits;
        return "only the first %d digits count";
    }
    if (length > kCallerDigits && (part[0] == '+' || strncmp(line->entry, kInternationalPrefix,
                                                             strlen(kInternationalPrefix)) == 0)) {
        *note = 1;
        return "%d digits, an international number: it matches only a caller whose number "
               "comes with its country code, longer than ten digits";
    }
    if (digits == kDigitsWithLeadingOne && FirstDigit(part) != '1')
        return "eleven digits that do not begin with 1 are all compared, so it matches no "
               "ten-digit number";
    if (length > kCallerDigits)
        return "%d digits: no caller whose number has ten digits (or eleven with a leading 1) "
               "can match it";
    if (IsDigit(line->entry[0]) && length < kShortestPrefix) {
        *reach = 1;
        *figure = kShortestPrefix;
        return "it is shorter than %d digits";
    }
    if (FirstDigit(part) == '1' && digits != kDigitsWithLeadingOne)
        return "callers' eleven-digit numbers lose their leading 1, so an entry that begins with "
               "1 matches hardly any of them; write it without the 1";
    return NULL;
}

// The share of callers' ten-digit numbers an entry of fewer digits reaches, as "blocks 1 in
// 10,000 of all ten-digit numbers (202-455-0199 among them)", into out (kFindingSize bytes).
static const char *Reach(ListKind kind, const char *entry, char *out) {
    int length = (int)strlen(entry) + 1; // of the share's denominator: 1 and a zero a digit
    char share[2 * kCallerDigits];
    int used = 0;
    for (int i = 0; i < length; i++) {
        if (i > 0 && (length - i) % 3 == 0)
            share[used++] = ',';
        share[used++] = i == 0 ? '1' : '0';
    }
    share[used] = '\0';
    char number[kCallerDigits + 1];
    snprintf(number, sizeof number, "%s%s", entry, kSampleNumber + strlen(entry));
    snprintf(out, kFindingSize, "%s 1 in %s of all ten-digit numbers%s (%.3s-%.3s-%.4s among them)",
             kind == LIST_ACCEPT ? "lets" : "blocks", share, kind == LIST_ACCEPT ? " through" : "",
             number, number + 3, number + 6);
    return out;
}

// What one entry does to callers, after ", which ", into out (kFindingSize bytes); null when
// it is what it seems.
static const char *EntryEffect(ListKind kind, const char *entry, char *out) {
    size_t length = strlen(entry);
    if (!IsDigit(entry[0]) || length == (size_t)kCallerDigits)
        return NULL;
    if (length > (size_t)kCallerDigits)
        return "matches no caller's ten-digit number";
    return Reach(kind, entry, out);
}

static const char kCutMessageName[] =
    "the message name is cut to its first %d characters: the program looks for %s";

// An entry whose stored form is not what its line seems to say.
static void JudgeEntry(const LineJudge *judge, const ListLine *line) {
    char shown[kShownSize];
    const char *text = Quoted(line->text, shown);
    int figure, note, reach;
    const char *problem = EntryProblem(judge, line, &figure, &note, &reach);
    char said[kFindingSize], words[kFindingSize];
    if (problem) {
        snprintf(said, sizeof said, "%s is entry %s: ", text, line->entry);
        Append(said, problem, figure);
        if (reach && IsDigit(line->entry[0]) && strlen(line->entry) < (size_t)kCallerDigits)
            Append(said, ", so it %s", Reach(judge->list->kind, line->entry, words));
        if (note)
            Mention(judge, line, problem, said);
        else
            Say(judge, line, problem, said);
    } else if (CountDigits(line->numberPart) == kDigitsWithLeadingOne) {
        static const char kLeadingOneDropped[] =
            "%s is entry %s: the leading 1 of an eleven-digit number is dropped, as it is from "
            "callers' numbers";
        snprintf(said, sizeof said, kLeadingOneDropped, text, line->entry);
        Mention(judge, line, kLeadingOneDropped, said);
    }
    if (line->hasAt && strlen(line->messagePart) >= (size_t)kMessageNameSize) {
        snprintf(said, sizeof said, kCutMessageName, kMessageNameSize - 1,
                 Quoted(line->message, shown));
        Say(judge, line, kCutMessageName, said);
    }
}

// The mark of a file saved as UTF-8 with a byte-order mark is three bytes of its first line
// to the program. Returns 1 when all there is to say of the line has been said.
static int JudgeByteOrderMark(const LineJudge *judge, const ListLine *line) {
    const char *rest = line->text + kByteOrderMarkLength;
    while (*rest == ' ' || *rest == '\t')
        rest++;
    int comment = rest[0] == '/' && rest[1] == '/';
    int single = rest[0] != '\0' && rest[1] == '\0';
    const char *start = "begins with a UTF-8 byte-order mark, which the program reads as three "
                        "characters of this line";
    char said[kFindingSize];
    if ((comment && line->kind == LIST_LINE_ENTRY) || single) {
        if (comment)
            snprintf(said, sizeof said, "%s, so this comment is read as entry %s", start,
                     line->entry);
        else if (line->kind == LIST_LINE_ENTRY)
            snprintf(said, sizeof said, "%s, so the single character after it is entry %s", start,
                     line->entry);
        else
            snprintf(said, sizeof said, "%s, so the single character after it gives no entry",
                     start);
        strcat(said, "; save the file without it");
        Say(judge, line, start, said);
        return 1;
    }
    snprintf(said, sizeof said, "%s; harmless here, but better saved without it", start);
    Mention(judge, line, start, said);
    return comment; // a comment that gives nothing stays harmless; anything else is judged
}

static const char kLongLine[] = "is longer than %d characters: the program reads %d at a time, "
                                "and reads %s as a line of its own";
static const char kNulByte[] = "holds a NUL byte: the program reads the line only up to it, %s";
static const char kInnerCr[] = "holds a carriage return that ends no line for the program, which "
                               "ends lines only at a line feed: it reads %s as one line";

// What concerns the line as a whole, once a line however many pieces it is read in.
static void JudgeWholeLine(LineJudge *judge, const ListLine *line) {
    char shown[kShownSize];
    char said[kFindingSize];
    if (line->piece > 0 && line->kind != LIST_LINE_BLANK &&
        judge->longLineSaid != line->lineNumber) {
        judge->longLineSaid = line->lineNumber;
        snprintf(said, sizeof said, kLongLine, kListLineBufferSize - 1, kListLineBufferSize - 1,
                 Quoted(line->text, shown));
        Say(judge, line, kLongLine, said);
    }
    if (line->hasNul && judge->nulLineSaid != line->lineNumber) {
        judge->nulLineSaid = line->lineNumber;
        snprintf(said, sizeof said, kNulByte, Quoted(line->text, shown));
        Say(judge, line, kNulByte, said);
    }
    if (strchr(line->text, '\r') && judge->crLineSaid != line->lineNumber) {
        judge->crLineSaid = line->lineNumber;
        snprintf(said, sizeof said, kInnerCr, Quoted(line->text, shown));
        Say(judge, line, kInnerCr, said);
    }
}

static void JudgeLine(LineJudge *judge, const ListLine *line) {
    if (ReadOtherwise(judge->encoding))
        return;
    if (judge->firstTextLine == 0 && line->kind != LIST_LINE_COMMENT &&
        line->kind != LIST_LINE_BLANK)
        judge->firstTextLine = line->lineNumber;
    JudgeWholeLine(judge, line);
    if (judge->encoding == ENCODING_UTF8_BOM && line->lineNumber == 1 && line->piece == 0 &&
        JudgeByteOrderMark(judge, line))
        return;
    if (line->kind == LIST_LINE_NO_NUMBER)
        JudgeDropped(judge, line);
    else if (line->kind == LIST_LINE_ENTRY)
        JudgeEntry(judge, line);
}

// A file the program reads otherwise than it was meant gives what it gives: say what that is.
// lastLine: the file line, as the program counts them, of the last piece read.
static void JudgeWholeFile(Findings *findings, const ListFile *list, Encoding encoding,
                           int lastLine) {
    char entries[kFindingSize] = "";
    size_t used = 0;
    const char(*table)[kEntrySize] =
        list->kind == LIST_ACCEPT ? g_state.acceptList : g_state.blockList;
    for (int i = 0; i < list->count && i < kEntriesNamed; i++)
        used += snprintf(entries + used, sizeof entries - used, "%s%s (line %d)", i ? ", " : ": ",
                         table[i], list->entryLine[i]);
    if (list->count > kEntriesNamed)
        snprintf(entries + used, sizeof entries - used, ", ...");
    char effect[kFindingSize] = "", words[kFindingSize];
    const char *does = list->count == 1 ? EntryEffect(list->kind, table[0], words) : NULL;
    if (does)
        snprintf(effect, sizeof effect, ", which %s", does);
    char count[kFindingSize];
    if (list->count == 0)
        snprintf(count, sizeof count, "no entries");
    else
        snprintf(count, sizeof count, "%d entr%s", list->count, list->count == 1 ? "y" : "ies");
    if (encoding == ENCODING_CR_LINE_ENDS)
        AddFinding(findings, WhereOf(list), list->name, 0,
                   "has line ends of CR alone, as old Mac editors and some exports write them; "
                   "the program ends a line only at a line feed, so it reads %s as one line and "
                   "gets %s from it%s%s; save it with Windows line ends (CR LF)",
                   lastLine <= 1 ? "the whole file" : "the lines up to the first line feed", count,
                   entries, effect);
    else
        AddFinding(findings, WhereOf(list), list->name, 0,
                   "saved as UTF-16 (%s); the program reads bytes and gets %s from it%s%s; save "
                   "it as plain text (ANSI)",
                   encoding == ENCODING_UTF16_LE ? "little-endian" : "big-endian", count, entries,
                   effect);
}

// The lines the program never reads, and the limit message it shows.
static void JudgeLimits(Findings *findings, const ListFile *list) {
    FindingFile where = WhereOf(list);
    char box[kFindingSize];
    snprintf(box, sizeof box, list->kind == LIST_ACCEPT ? kAcceptLimitFormat : kBlockLimitFormat,
             (int)kListSlots);
    if (list->stop == LIST_STOP_ENTRIES && list->unreadEntries == 0)
        AddNote(findings, where, list->name, list->entryLine[kListSlots - 1],
                "the %dth entry: the program shows \"%s\" at every start", (int)kListSlots, box);
    else if (list->stop == LIST_STOP_ENTRIES)
        AddFinding(findings, where, list->name, list->firstUnreadLine,
                   "never read: the program stops after %d entries (saying \"%s\"), so %d more "
                   "entr%s from here on %s ignored",
                   (int)kListSlots, box, list->unreadEntries,
                   list->unreadEntries == 1 ? "y" : "ies", list->unreadEntries == 1 ? "is" : "are");
    else if (list->stop == LIST_STOP_LINES && list->unreadEntries > 0)
        AddFinding(findings, where, list->name, list->firstUnreadLine,
                   "never read: the program reads only %d lines of %s (comments, blank lines and "
                   "the pieces of long lines count), silently, so %d entr%s from here on %s "
                   "ignored",
                   (int)kMaxBlockLines, list->name, list->unreadEntries,
                   list->unreadEntries == 1 ? "y" : "ies", list->unreadEntries == 1 ? "is" : "are");
}

// Reads one list into its table, as the program's loader does, and on past the limits to count
// what the program leaves unread.
static void ReadList(const char *dir, ListFile *list, char (*entries)[kEntrySize],
                     char (*messages)[kMessageNameSize], int *count, Findings *findings) {
    *count = 0;
    char path[kPathSize];
    FILE *file = JoinPath(path, dir, list->name) ? OpenToRead(path) : NULL;
    if (!file) // none, or a folder: no list
        return;
    list->present = 1;
    LineJudge judge = {findings, list, SniffEncoding(file), 0, 0, 0, 0};
    ListReader reader;
    ListLine line;
    int lastLine = 0;
    StartListReader(&reader, file, list->kind);
    for (;;) {
        ListStop stop = ListReaderStop(&reader);
        if (!ReadListLine(&reader, &line))
            break;
        lastLine = line.lineNumber;
        if (stop != LIST_READING) {
            if (list->stop == LIST_READING) {
                list->stop = stop;
                list->firstUnreadLine = line.lineNumber;
            }
            list->unreadEntries += line.kind == LIST_LINE_ENTRY;
            continue;
        }
        if (findings)
            JudgeLine(&judge, &line);
        if (line.kind != LIST_LINE_ENTRY)
            continue;
        list->entryLine[*count] = line.lineNumber;
        StoreListEntry(&line, entries, messages, count);
    }
    fclose(file);
    if (list->stop == LIST_READING)
        list->stop = ListReaderStop(&reader);
    list->count = *count;
    if (!findings)
        return;
    if (ReadOtherwise(judge.encoding))
        JudgeWholeFile(findings, list, judge.encoding, lastLine);
    JudgeLimits(findings, list);
}

void ReadLists(const char *dir, Lists *lists, Findings *findings) {
    memset(lists, 0, sizeof *lists);
    lists->accept.name = kAcceptFileName;
    lists->accept.kind = LIST_ACCEPT;
    lists->block.name = kBlockFileName;
    lists->block.kind = LIST_BLOCK;
    ReadList(dir, &lists->accept, g_state.acceptList, NULL, &g_state.acceptCount, findings);
    ReadList(dir, &lists->block, g_state.blockList, g_state.blockMessages, &g_state.blockCount,
             findings);
}
