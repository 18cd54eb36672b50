// The call report as one self-contained page: inline style, an inline SVG chart of the calls per
// day (allowed and blocked stacked), and the tables of the text report. Well-formed XML as well
// as HTML, so that anything can read it; every text from the log is escaped.
#include "check/report.h"
#include "check/output_file.h"

#include <string.h>

// Chart geometry in SVG user units, where the viewBox is the same size as the drawing. The plot
// area left over is 800 - 44 - 12 = 744 wide and 280 - 28 - 36 = 216 high.
enum : int {
    kChartWidth = 800,
    kChartHeight = 280,
    kLeft = 44, // room for the counts
    kRight = 12,
    kTop = 28, // room for the legend
    kBottom = 36,
    kWidestBar = 40,
    kChartDays = 400, // a longer log shows the 400 days with the most calls
    kDateLabels = 8,  // at most, under the chart
    kGridLines = 5,   // at most
};

// WriteHtmlReport writes this first, byte for byte, so every page it produces starts with it.
const char kPageMarker[] =
    "<!DOCTYPE html>\n<!-- A call report page of ringward-check, which replaces "
    "only a file that begins with these two lines. -->\n";

static const char kStyle[] =
    "body{font-family:system-ui,-apple-system,'Segoe UI',sans-serif;margin:2em auto;"
    "max-width:840px;color:#222;background:#fff;padding:0 1em}"
    "h1{font-size:1.5em;margin-bottom:.2em}h2{font-size:1.15em;margin-top:1.6em}"
    "p.summary{font-size:1.1em;margin-top:0}"
    "table{border-collapse:collapse;margin:.4em 0}"
    "th,td{padding:.25em .8em;border-bottom:1px solid #ddd;text-align:right}"
    "th{background:#f2f2f2}td.text,th.text{text-align:left}"
    "svg{display:block;margin:.5em 0}"
    ".allowed{fill:#3a8f5c}.blocked{fill:#c8463d}"
    ".axis{stroke:#888;stroke-width:1}.grid{stroke:#e4e4e4;stroke-width:1}"
    ".label{font-size:11px;fill:#555}"
    "p.note{color:#666;font-size:.9em;margin-top:2em}";

// Text of the log into the page: markup characters as entities, bytes above ASCII as the
// characters of the Windows code page the program writes, control bytes as a replacement.
static void PutText(FILE *page, const char *text) {
    // Each byte is handled on its own and no multibyte sequence is decoded. A tab or newline
    // becomes the replacement character like any other control byte, and a byte such as 0xE9
    // becomes the reference &#xE9;.
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        if (*p == '&')
            fputs("&amp;", page);
        else if (*p == '<')
            fputs("&lt;", page);
        else if (*p == '>')
            fputs("&gt;", page);
        else if (*p == '"')
            fputs("&quot;", page);
        else if (*p < 0x20 || *p == 0x7F)
            fputs("&#xFFFD;", page);
        else if (*p >= 0x80)
            fprintf(page, "&#x%02X;", *p); // 0x80-0x9F read as the code page's, as browsers do
        else
            fputc(*p, page);
    }
}

// A step of 1, 2 or 5 times a power of ten that divides 0..most into at most kGridLines.
static int GridStep(int most) {
    // Trying 1, 2 and 5 at each power of ten returns the smallest step with most <= step * 5. For
    // example, most = 37 fails 1, 2, 5, 10 (ten is too small only at scale 1 times 5 = 25), then
    // passes 10, because 37 <= 50.
    static const int kFactors[] = {1, 2, 5};
    for (int scale = 1;; scale *= 10) {
        for (int factor : kFactors) {
            if (most <= factor * scale * kGridLines)
                return factor * scale;
        }
    }
}

static void PutGrid(FILE *page, int most, int step, int plotHeight) {
    for (int value = 0; value <= most; value += step) {
        // most is a multiple of step and at least 1 here, so the division is never by zero. The
        // long long product keeps value * plotHeight from overflowing. With most = 40 and value =
        // 20, y = 28 + 216 - 108 = 136.
        int y = kTop + plotHeight - (int)((long long)value * plotHeight / most);
        fprintf(page,
                "<line class=\"%s\" x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\"/>"
                "<text class=\"label\" x=\"%d\" y=\"%d\" text-anchor=\"end\">%d</text>\n",
                value == 0 ? "axis" : "grid", kLeft, y, kChartWidth - kRight, y, kLeft - 6, y + 4,
                value);
    }
}

static void PutLegend(FILE *page) {
    fprintf(page,
            "<rect class=\"allowed\" x=\"%d\" y=\"6\" width=\"12\" height=\"12\"/>"
            "<text class=\"label\" x=\"%d\" y=\"16\">allowed</text>"
            "<rect class=\"blocked\" x=\"%d\" y=\"6\" width=\"12\" height=\"12\"/>"
            "<text class=\"label\" x=\"%d\" y=\"16\">blocked</text>\n",
            kLeft, kLeft + 16, kLeft + 80, kLeft + 96);
}

// The days the chart shows, from the first to the last with calls: of a longer log, the
// kChartDays with the most calls (the latest of equals), and what that leaves out before and
// after them, up to the last day before and from the first day after.
struct ChartDays {
    // first and last are day numbers of days with calls. The Before and After fields stay 0 when
    // nothing is left out on that side.
    int first, last;
    int callsBefore, daysBefore, lastBefore;
    int callsAfter, daysAfter, firstAfter;
};

static int CallsOn(const Tally *tally, int day) {
    const DayTally *counts = DayAt(tally, day);
    return counts ? counts->calls : 0;
}

static void ChooseChartDays(const Tally *tally, ChartDays *chart) {
    memset(chart, 0, sizeof *chart);
    // most starts at -1 so that the first window is always taken, even if it holds 0 calls.
    int calls = 0, most = -1, start = tally->firstDay;
    for (int end = tally->firstDay; end <= tally->lastDay; end = NextDay(tally, end)) {
        calls += CallsOn(tally, end);
        // This drops days from the front until the window spans fewer than 400 day numbers. calls
        // then stays the sum over days end-399 to end.
        for (; start <= end - kChartDays; start = NextDay(tally, start))
            calls -= CallsOn(tally, start);
        // Using >= lets a later window with equal calls replace an earlier one. With 5 calls on
        // day 100 and 5 on day 600, the window ending at 600 drops day 100, still holds 5, and
        // wins.
        if (calls >= most) {
            most = calls;
            chart->first = start;
            chart->last = end;
        }
    }
    // This is a second pass over the days with calls, needed because the window is only known
    // after the first pass ends. It counts what lies on each side of the window, remembers the
    // last day before it, and records the first day after it once daysAfter moves past 0.
    for (int day = tally->firstDay; day <= tally->lastDay; day = NextDay(tally, day)) {
        if (day < chart->first) {
            chart->callsBefore += CallsOn(tally, day);
            chart->daysBefore++;
            chart->lastBefore = day;
        } else if (day > chart->last) {
            chart->callsAfter += CallsOn(tally, day);
            if (chart->daysAfter++ == 0)
                chart->firstAfter = day;
        }
    }
}

// "1 call on 1 day before it (03/14/2019)": what the chart leaves out on one side.
static void PutLeftOut(FILE *page, int calls, int days, int from, int to, const char *side) {
    // Dates come out as month/day/year. When days is 1, from and to are the same day and only one
    // date is printed.
    int first = DateOf(from), last = DateOf(to);
    fprintf(page, "%d call%s on %d day%s %s it (%02d/%02d/%04d", calls, calls == 1 ? "" : "s", days,
            days == 1 ? "" : "s", side, DatePart(first, 1), DatePart(first, 2), DatePart(first, 0));
    if (days > 1)
        fprintf(page, " to %02d/%02d/%04d", DatePart(last, 1), DatePart(last, 2),
                DatePart(last, 0));
    fputs(")", page);
}

static void PutChartNote(FILE *page, const Tally *tally, const ChartDays *chart) {
    // There is no note when the chart covers every day with calls.
    if (chart->daysBefore == 0 && chart->daysAfter == 0)
        return;
    fputs("<p class=\"note\">The chart leaves out ", page);
    if (chart->daysBefore > 0)
        PutLeftOut(page, chart->callsBefore, chart->daysBefore, tally->firstDay, chart->lastBefore,
                   "before");
    if (chart->daysBefore > 0 && chart->daysAfter > 0)
        fputs(" and ", page);
    if (chart->daysAfter > 0)
        PutLeftOut(page, chart->callsAfter, chart->daysAfter, chart->firstAfter, tally->lastDay,
                   "after");
    fputs("; the tables count them.</p>\n", page);
}

// The calls per day, every day of the chart's, with or without calls.
static void PutChart(FILE *page, const Tally *tally) {
    ChartDays chart;
    ChooseChartDays(tally, &chart);
    // The window never reaches 400 day numbers, so days is at most 400. It counts every day from
    // first to last, including days without calls.
    int days = chart.last - chart.first + 1;
    // Starting at 1 keeps the scale and the divisions below nonzero even when every shown day had
    // 0 calls.
    int most = 1;
    for (int day = chart.first; day <= chart.last; day++)
        if (CallsOn(tally, day) > most)
            most = CallsOn(tally, day);
    int step = GridStep(most);
    // This rounds the top of the scale up to a whole step, for example 37 with step 10 becomes 40,
    // so the top grid line sits at the top of the plot.
    most = (most + step - 1) / step * step;
    int plotWidth = kChartWidth - kLeft - kRight, plotHeight = kChartHeight - kTop - kBottom;
    double slot = (double)plotWidth / days;
    // Each bar takes 80% of its slot, capped at 40 wide. With 3 days the slot is 248 and the bar
    // is 40; with 400 days the slot is 1.86 and the bar is about 1.49.
    double bar = slot * 0.8 > kWidestBar ? (double)kWidestBar : slot * 0.8;

    fprintf(page,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
            "viewBox=\"0 0 %d %d\" role=\"img\" aria-label=\"Calls per day\">\n",
            kChartWidth, kChartHeight, kChartWidth, kChartHeight);
    PutLegend(page);
    PutGrid(page, most, step, plotHeight);
    // This rounds up so there are never more than 8 date labels. For 400 days it is 50, giving
    // labels at d = 0, 50, …, 350; for 3 days it is 1, so every day gets a label.
    int labelEvery = (days + kDateLabels - 1) / kDateLabels;
    for (int d = 0; d < days; d++) {
        int date = DateOf(chart.first + d);
        const DayTally *counts = DayAt(tally, chart.first + d);
        int calls = counts ? counts->calls : 0, blocked = counts ? counts->blocked : 0;
        // The bar is centred in its slot.
        double x = kLeft + d * slot + (slot - bar) / 2;
        // Heights scale against the rounded-up most. The allowed part sits on the base line and
        // the blocked part is stacked on top of it.
        double allowedHeight = (double)(calls - blocked) * plotHeight / most;
        double blockedHeight = (double)blocked * plotHeight / most;
        double base = kTop + plotHeight;
        fprintf(page,
                "<g class=\"day\" data-date=\"%04d-%02d-%02d\" data-allowed=\"%d\" "
                "data-blocked=\"%d\"><title>%02d/%02d/%04d: %d allowed, %d blocked</title>"
                "<rect class=\"allowed\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>"
                "<rect class=\"blocked\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>"
                "</g>\n",
                DatePart(date, 0), DatePart(date, 1), DatePart(date, 2), calls - blocked, blocked,
                DatePart(date, 1), DatePart(date, 2), DatePart(date, 0), calls - blocked, blocked,
                x, base - allowedHeight, bar, allowedHeight, x,
                base - allowedHeight - blockedHeight, bar, blockedHeight);
        if (d % labelEvery == 0)
            fprintf(page,
                    "<text class=\"label\" x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">"
                    "%02d/%02d</text>\n",
                    kLeft + d * slot + slot / 2, kTop + plotHeight + 16, DatePart(date, 1),
                    DatePart(date, 2));
    }
    fputs("</svg>\n", page);
    PutChartNote(page, tally, &chart);
}

static void PutCountCells(FILE *page, int calls, int blocked) {
    // This closes the row that the caller opened. The share is Percent's rounded whole per cent,
    // and a row with 0 calls shows 0%.
    fprintf(page, "<td>%d</td><td>%d</td><td>%d</td><td>%d%%</td></tr>\n", calls, calls - blocked,
            blocked, Percent(blocked, calls));
}

static const char kCountHeads[] = "<th>Calls</th><th>Allowed</th><th>Blocked</th>"
                                  "<th>Blocked share</th></tr>\n";

static void PutTables(FILE *page, const Tally *tally) {
    fprintf(page,
            "<h2>Calls per day</h2>\n<table class=\"days\">\n<tr><th class=\"text\">Day</th>%s",
            kCountHeads);
    // d only takes days with calls, so DayAt is non-null and day can be dereferenced.
    for (int d = tally->firstDay; d <= tally->lastDay; d = NextDay(tally, d)) {
        const DayTally *day = DayAt(tally, d);
        int date = DateOf(d);
        fprintf(page, "<tr><td class=\"text\">%02d/%02d/%04d</td>", DatePart(date, 1),
                DatePart(date, 2), DatePart(date, 0));
        PutCountCells(page, day->calls, day->blocked);
    }
    fprintf(page,
            "</table>\n<h2>Calls per hour</h2>\n<table class=\"hours\">\n"
            "<tr><th class=\"text\">Hour</th>%s",
            kCountHeads);
    for (int hour = 0; hour < kHoursPerDay; hour++) {
        // Hours without calls get no row.
        if (tally->hours[hour].calls == 0)
            continue;
        fprintf(page, "<tr><td class=\"text\">%02d:00</td>", hour);
        PutCountCells(page, tally->hours[hour].calls, tally->hours[hour].blocked);
    }
    fputs("</table>\n<h2>Most frequent numbers</h2>\n<table class=\"numbers\">\n"
          "<tr><th class=\"text\">Number</th><th>Calls</th><th>Blocked</th>"
          "<th class=\"text\">First call</th><th class=\"text\">Last call</th></tr>\n",
          page);
    // i stays below kTopNumbers even if numberCount is larger.
    for (int i = 0; i < tally->numberCount && i < kTopNumbers; i++) {
        const NumberTally *n = &tally->numbers[i];
        fputs("<tr><td class=\"text\">", page);
        // The name comes from the log, so it goes through PutText.
        PutText(page, n->name);
        fprintf(page,
                "</td><td>%d</td><td>%d</td><td class=\"text\">%s</td>"
                "<td class=\"text\">%s</td></tr>\n",
                n->calls, n->blocked, n->firstTime, n->lastTime);
    }
    fputs("</table>\n", page);
}

int WriteHtmlReport(const Tally *tally, const char *logPath, const char *htmlPath) {
    OutputFile file;
    // OpenOutputFile is given the marker and the log path; when it refuses or fails, nothing is
    // written.
    if (!OpenOutputFile(&file, htmlPath, kPageMarker, logPath))
        return 0;
    FILE *page = file.stream;
    fprintf(page,
            "%s<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
            "<title>Calls received</title>\n<style>%s</style>\n</head>\n<body>\n"
            "<h1>Calls received</h1>\n<p class=\"summary\">",
            kPageMarker, kStyle);
    // firstTime and lastTime are printed only when there are calls.
    if (tally->calls == 0)
        fputs("No calls.", page);
    else
        fprintf(page, "%d call%s from %s to %s, %d blocked (%d%%).", tally->calls,
                tally->calls == 1 ? "" : "s", tally->firstTime, tally->lastTime, tally->blocked,
                Percent(tally->blocked, tally->calls));
    fputs("</p>\n", page);
    // The chart and tables need at least one day with calls, because firstDay and lastDay are only
    // meaningful then.
    if (tally->calls > 0) {
        PutChart(page, tally);
        PutTables(page, tally);
    }
    fputs("<p class=\"note\">From ", page);
    PutText(page, logPath);
    fprintf(page,
            ", read by ringward-check. The log keeps the first ten digits of a number and %d "
            "characters of a name.",
            kRecordNameWidth);
    if (tally->unreadable > 0)
        fprintf(page, " %d line%s could not be read as records.", tally->unreadable,
                tally->unreadable == 1 ? "" : "s");
    fputs("</p>\n</body>\n</html>\n", page);
    // Whether any write failed is passed to CloseOutputFile, and its result is what the caller
    // sees.
    return CloseOutputFile(&file, !ferror(page));
}
