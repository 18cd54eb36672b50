// The call report's counts, shared by its text (report.cpp) and its page (report_html.cpp).
#ifndef RINGWARD_CHECK_REPORT_H
#define RINGWARD_CHECK_REPORT_H

#include "check/check.h"

enum : int {
    kHoursPerDay = 24,
    kTopNumbers = 10, // the most frequent numbers shown
    // Day numbers count from 1 January of year 0 to 31 December 9999, the years a record can
    // name; the days are counted in blocks, each allocated when a call falls in it.
    kCalendarDays = 3652425,
    kDaysPerBlock = 4096,
    kDayBlocks = (kCalendarDays + kDaysPerBlock - 1) / kDaysPerBlock,
};

struct DayTally {
    int calls;
    int blocked;
};

struct HourTally {
    int calls;
    int blocked;
};

struct NumberTally {
    char name[kShownNumberSize]; // the number as the log shows it, or its label
    int calls;
    int blocked;
    long long last; // YYYYMMDDhhmmss
    char firstTime[kCallTimeSize];
    char lastTime[kCallTimeSize];
};

// What the report counts: memory for the days with calls and, while counting, for the distinct
// numbers, never for every call.
struct Tally {
    int calls;
    int blocked;
    int unreadable;
    char unreadableText[kFindingSize]; // what UnreadableText says of the log
    long long first, last;
    char firstTime[kCallTimeSize];
    char lastTime[kCallTimeSize];
    HourTally hours[kHoursPerDay];
    DayTally *dayBlocks[kDayBlocks];
    int firstDay, lastDay;            // the day numbers of the first and last day with calls
    NumberTally numbers[kTopNumbers]; // most frequent first
    int numberCount;
};

// The year (part 0), month (1) or day (2) of a YYYYMMDD date.
int DatePart(int date, int part);
// part of whole in whole per cent, rounded; 0 of nothing.
int Percent(int part, int whole);
// The day number of a YYYYMMDD date, and back.
int DayNumber(int date);
int DateOf(int day);
// The counts of a day, or null when it had no calls.
const DayTally *DayAt(const Tally *tally, int day);
// The first day after day that had calls; kCalendarDays when none did.
int NextDay(const Tally *tally, int day);

// What every page begins with: how the checker knows a page of its own, the only kind of file
// it replaces.
extern const char kPageMarker[];

// Writes the page of tally to htmlPath; 0 when it cannot be written.
int WriteHtmlReport(const Tally *tally, const char *logPath, const char *htmlPath);

#endif
