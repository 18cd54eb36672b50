// ringward-check report [LOG] [--html FILE]: the calls of the log counted per day and per hour,
// the blocked share, and the most frequent numbers with their first and last call; with --html
// also one self-contained page of the same tables and a chart of calls per day (report_html.cpp).
#include "check/report.h"
#include "check/output_file.h"

#include <stdlib.h>
#include <string.h>

enum : int {
    kFirstNumberSlots = 1024,
    // The most slots the table of numbers grows to (10 MB, and the half of that it grows from
    // while it grows), filled to seven eighths rather than three quarters: with the days of every
    // year a record can name, the report stays within 64 MB. A log of more distinct numbers than
    // fit is read again, once for each share of them.
    kMostNumberSlots = 1 << 18,
    kMostShares = 1 << 16,
};

// Days since 1970-01-01 of a civil date, and back (H. Hinnant's algorithms).
static long DaysFromCivil(int year, int month, int day) {
    year -= month <= 2;
    long era = (year >= 0 ? year : year - 399) / 400;
    long yoe = year - era * 400;
    long doy = (153L * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

static int CivilFromDays(long days) {
    days += 719468;
    long era = (days >= 0 ? days : days - 146096) / 146097;
    long doe = days - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    int day = (int)(doy - (153 * mp + 2) / 5 + 1);
    int month = (int)(mp < 10 ? mp + 3 : mp - 9);
    int year = (int)(yoe + era * 400 + (month <= 2));
    return (year * 100 + month) * 100 + day;
}

int DatePart(int date, int part) {
    return part == 0 ? date / 10000 : part == 1 ? date / 100 % 100 : date % 100;
}

int Percent(int part, int whole) {
    return whole > 0 ? (int)((200LL * part + whole) / (2LL * whole)) : 0;
}

int DayNumber(int date) {
    return (int)(DaysFromCivil(DatePart(date, 0), DatePart(date, 1), DatePart(date, 2)) -
                 DaysFromCivil(0, 1, 1));
}

int DateOf(int day) {
    return CivilFromDays(day + DaysFromCivil(0, 1, 1));
}

const DayTally *DayAt(const Tally *tally, int day) {
    if (day < 0 || day >= kCalendarDays)
        return NULL;
    const DayTally *block = tally->dayBlocks[day / kDaysPerBlock];
    if (!block || block[day % kDaysPerBlock].calls == 0)
        return NULL;
    return &block[day % kDaysPerBlock];
}

int NextDay(const Tally *tally, int day) {
    for (day++; day < kCalendarDays; day++) {
        const DayTally *block = tally->dayBlocks[day / kDaysPerBlock];
        if (!block)
            day = (day / kDaysPerBlock + 1) * kDaysPerBlock - 1; // on to the next block
        else if (block[day % kDaysPerBlock].calls > 0)
            return day;
    }
    return kCalendarDays;
}

// The counts of a day, its block allocated when it is the first of it; null without memory.
static DayTally *DayOf(Tally *tally, int day) {
    DayTally **block = &tally->dayBlocks[day / kDaysPerBlock];
    if (!*block)
        *block = (DayTally *)calloc(kDaysPerBlock, sizeof(DayTally));
    return *block ? &(*block)[day % kDaysPerBlock] : NULL;
}

static void FreeDays(Tally *tally) {
    for (DayTally *block : tally->dayBlocks)
        free(block);
}

// A caller's number as the report names it: the log's digits, or the program's label in full
// (the log cuts "Out of area" to ten characters); a caller without one in the report's words.
static void NumberName(const CallRecord *call, char *out) {
    const char *label = call->number[0] == 'N' ? "No caller ID" : CallerNumberLabel(call->number);
    snprintf(out, kShownNumberSize, "%s", label ? label : call->shown);
}

static void Seen(Tally *tally, const CallRecord *call) {
    if (tally->calls == 0 || call->when < tally->first) {
        tally->first = call->when;
        memcpy(tally->firstTime, call->time, kCallTimeSize);
    }
    if (tally->calls == 0 || call->when >= tally->last) {
        tally->last = call->when;
        memcpy(tally->lastTime, call->time, kCallTimeSize);
    }
}

// Counts one call in the totals, its hour and its day; 0 without memory.
static int CountCall(Tally *tally, const CallRecord *call) {
    int number = DayNumber((call->year * 100 + call->month) * 100 + call->day);
    DayTally *day = DayOf(tally, number);
    if (!day)
        return 0;
    if (tally->calls == 0 || number < tally->firstDay)
        tally->firstDay = number;
    if (tally->calls == 0 || number > tally->lastDay)
        tally->lastDay = number;
    Seen(tally, call);
    tally->calls++;
    tally->hours[call->hour].calls++;
    day->calls++;
    if (call->blocked) {
        tally->blocked++;
        tally->hours[call->hour].blocked++;
        day->blocked++;
    }
    return 1;
}

// ---- The numbers: one slot each in an open-addressing table ------------------------------------

struct NumberSlot {
    char name[kShownNumberSize]; // empty: a free slot
    int calls;
    int blocked;
    long long first, last; // YYYYMMDDhhmmss
};

struct NumberTable {
    NumberSlot *slots;
    unsigned size; // a power of two, or 0
    unsigned used;
};

// FNV-1a.
static unsigned HashOf(const char *name) {
    unsigned hash = 2166136261u;
    for (const unsigned char *p = (const unsigned char *)name; *p; p++)
        hash = (hash ^ *p) * 16777619u;
    return hash;
}

// Which of shares readings counts the number of hash: its high bits, which the table's slot
// does not depend on.
static unsigned ShareOf(unsigned hash, unsigned shares) {
    return (hash * 2654435769u >> 16) % shares;
}

static NumberSlot *SlotOf(NumberTable *table, const char *name, unsigned hash) {
    unsigned i = hash & (table->size - 1);
    while (table->slots[i].name[0] != '\0' && strcmp(table->slots[i].name, name) != 0)
        i = (i + 1) & (table->size - 1);
    return &table->slots[i];
}

// Doubles the table (or makes its first); 0 when it may not grow or there is no memory.
static int Grow(NumberTable *table) {
    unsigned size = table->size ? 2 * table->size : (unsigned)kFirstNumberSlots;
    if (size > (unsigned)kMostNumberSlots)
        return 0;
    NumberSlot *slots = (NumberSlot *)calloc(size, sizeof(NumberSlot));
    if (!slots)
        return 0;
    NumberTable grown = {slots, size, table->used};
    for (unsigned i = 0; i < table->size; i++) {
        const NumberSlot *old = &table->slots[i];
        if (old->name[0] != '\0')
            *SlotOf(&grown, old->name, HashOf(old->name)) = *old;
    }
    free(table->slots);
    *table = grown;
    return 1;
}

// A fuller table slows every search, the more the fuller: the largest is filled further.
static int HasRoom(const NumberTable *table) {
    unsigned eighths = table->size == (unsigned)kMostNumberSlots ? 7 : 6;
    return 8ULL * (table->used + 1) <= (unsigned long long)eighths * table->size;
}

// Counts the call's number when it is in share part of shares; 0 when it is new and the
// table has no room for it.
static int CountNumber(NumberTable *table, const CallRecord *call, unsigned shares, unsigned part) {
    char name[kShownNumberSize];
    NumberName(call, name);
    unsigned hash = HashOf(name);
    if (ShareOf(hash, shares) != part)
        return 1;
    if (table->size == 0 && !Grow(table))
        return 0;
    NumberSlot *slot = SlotOf(table, name, hash);
    if (slot->name[0] == '\0') {
        if (!HasRoom(table)) {
            if (!Grow(table))
                return 0;
            slot = SlotOf(table, name, hash);
        }
        memcpy(slot->name, name, sizeof slot->name);
        slot->first = call->when;
        slot->last = call->when;
        table->used++;
    }
    slot->calls++;
    slot->blocked += call->blocked;
    if (call->when < slot->first)
        slot->first = call->when;
    if (call->when >= slot->last)
        slot->last = call->when;
    return 1;
}

static void ClearNumbers(NumberTable *table) {
    if (table->slots)
        memset(table->slots, 0, table->size * sizeof(NumberSlot));
    table->used = 0;
}

// "MM/DD/YYYY HH:MM:SS" of a YYYYMMDDhhmmss time.
static void TimeText(long long when, char *out) {
    snprintf(out, kCallTimeSize, "%02d/%02d/%04d %02d:%02d:%02d", (int)(when / 100000000 % 100),
             (int)(when / 1000000 % 100), (int)(when / 10000000000LL), (int)(when / 10000 % 100),
             (int)(when / 100 % 100), (int)(when % 100));
}

static int ByFrequency(const void *a, const void *b) {
    const NumberTally *x = (const NumberTally *)a, *y = (const NumberTally *)b;
    if (x->calls != y->calls)
        return x->calls > y->calls ? -1 : 1;
    if (x->last != y->last)
        return x->last > y->last ? -1 : 1;
    return strcmp(x->name, y->name);
}

// Takes the table's numbers that come before the last of tally's most frequent ones into them.
static void TakeMostFrequent(Tally *tally, const NumberTable *table) {
    for (unsigned i = 0; i < table->size; i++) {
        const NumberSlot *slot = &table->slots[i];
        if (slot->name[0] == '\0')
            continue;
        NumberTally number;
        memset(&number, 0, sizeof number);
        memcpy(number.name, slot->name, sizeof number.name);
        number.calls = slot->calls;
        number.blocked = slot->blocked;
        number.last = slot->last;
        int at = tally->numberCount;
        while (at > 0 && ByFrequency(&number, &tally->numbers[at - 1]) < 0)
            at--;
        if (at == kTopNumbers)
            continue;
        TimeText(slot->first, number.firstTime);
        TimeText(slot->last, number.lastTime);
        int kept = tally->numberCount < kTopNumbers ? tally->numberCount : kTopNumbers - 1;
        memmove(&tally->numbers[at + 1], &tally->numbers[at], (kept - at) * sizeof number);
        tally->numbers[at] = number;
        tally->numberCount = kept + 1;
    }
}

// Counts the numbers again over the calls the log gave at first, in shares readings, each of
// them over the numbers of one share; 1 when every share fitted in the table.
static int CountNumbersInShares(CallLog *log, Tally *tally, NumberTable *table, unsigned shares) {
    tally->numberCount = 0;
    CallRecord call;
    for (unsigned part = 0; part < shares; part++) {
        ClearNumbers(table);
        RewindCallLog(log);
        while (ReadCallRecord(log, &call))
            if (!CountNumber(table, &call, shares, part))
                return 0;
        TakeMostFrequent(tally, table);
    }
    return 1;
}

// Counts the calls of the log: everything in one reading, the numbers as well while their
// table has room; when it has none, the numbers again in twice as many shares until each fits.
// 0 without memory.
static int CountLog(CallLog *log, Tally *tally) {
    NumberTable table = {NULL, 0, 0};
    int fitted = 1, counted = 1;
    CallRecord call;
    while (counted && ReadCallRecord(log, &call)) {
        counted = CountCall(tally, &call);
        fitted = fitted && CountNumber(&table, &call, 1, 0);
    }
    tally->unreadable = log->unreadable;
    UnreadableText(log, tally->unreadableText);
    if (counted && fitted)
        TakeMostFrequent(tally, &table);
    for (unsigned shares = 2; counted && !fitted; shares *= 2) {
        if (table.size == 0 || shares > (unsigned)kMostShares)
            counted = 0;
        else
            fitted = CountNumbersInShares(log, tally, &table, shares);
    }
    free(table.slots);
    return counted;
}

static void PrintText(const Tally *tally, const char *logPath, FILE *out) {
    if (tally->calls == 0) {
        fprintf(out, "%s: no calls\n", logPath);
    } else {
        fprintf(out, "%s: %d call%s from %s to %s, %d blocked (%d%%)\n", logPath, tally->calls,
                tally->calls == 1 ? "" : "s", tally->firstTime, tally->lastTime, tally->blocked,
                Percent(tally->blocked, tally->calls));
        fprintf(out, "\nCalls per day\n  %-10s  %6s  %7s  %7s\n", "Day", "Calls", "Allowed",
                "Blocked");
        for (int d = tally->firstDay; d <= tally->lastDay; d = NextDay(tally, d)) {
            const DayTally *day = DayAt(tally, d);
            int date = DateOf(d);
            fprintf(out, "  %02d/%02d/%04d  %6d  %7d  %7d\n", DatePart(date, 1), DatePart(date, 2),
                    DatePart(date, 0), day->calls, day->calls - day->blocked, day->blocked);
        }
        fprintf(out, "\nCalls per hour\n  %-10s  %6s  %7s  %7s\n", "Hour", "Calls", "Allowed",
                "Blocked");
        for (int hour = 0; hour < kHoursPerDay; hour++) {
            const HourTally *h = &tally->hours[hour];
            if (h->calls > 0)
                fprintf(out, "  %02d:00       %6d  %7d  %7d\n", hour, h->calls,
                        h->calls - h->blocked, h->blocked);
        }
        fprintf(out, "\nMost frequent numbers\n  %-12s  %6s  %7s  %-19s  %s\n", "Number", "Calls",
                "Blocked", "First call", "Last call");
        for (int i = 0; i < tally->numberCount && i < kTopNumbers; i++) {
            const NumberTally *n = &tally->numbers[i];
            fprintf(out, "  %-12s  %6d  %7d  %-19s  %s\n", n->name, n->calls, n->blocked,
                    n->firstTime, n->lastTime);
        }
    }
    if (tally->unreadable > 0)
        fprintf(out, "%s\n", tally->unreadableText);
}

int ReportLog(const char *logPath, const char *htmlPath, FILE *out, FILE *err) {
    char shownLog[kShownPathSize], shownPage[kShownPathSize], why[kFindingSize];
    const char *refusal = htmlPath ? OutputRefusal(htmlPath, kPageMarker, logPath, why) : NULL;
    if (refusal) {
        fprintf(err, "ringward-check: %s %s; the page goes elsewhere\n",
                ShownPath(htmlPath, shownPage), refusal);
        return kExitUsage;
    }
    CallLog log;
    if (!OpenCallLog(&log, logPath)) {
        fprintf(err, "ringward-check: cannot read %s\n", ShownPath(logPath, shownLog));
        return kExitUsage;
    }
    Tally tally;
    memset(&tally, 0, sizeof tally);
    int counted = CountLog(&log, &tally);
    CloseCallLog(&log);
    int result = kExitClean;
    if (!counted) {
        fprintf(err, "ringward-check: out of memory\n");
        result = kExitUsage;
    } else {
        PrintText(&tally, ShownPath(logPath, shownLog), out);
        if (htmlPath && !WriteHtmlReport(&tally, logPath, htmlPath)) {
            fprintf(err, "ringward-check: cannot write %s\n", ShownPath(htmlPath, shownPage));
            result = kExitUsage;
        }
    }
    FreeDays(&tally);
    return result;
}
