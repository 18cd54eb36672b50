// Peak memory of the Linux program in scripted runs of 100, 1,000 and 10,000 calls, which must
// not grow with the number of calls. The script is one round of five calls (two blocked with a
// 5-second message, one on the accept list, one unlisted, one without caller ID) that starts again
// every 150 simulated seconds, so the script itself is the same size for every run; the program is
// stopped with a termination signal once the wanted number of calls has rung. Also the peak
// memory of the list checker's report on generated logs of a quarter of a million and two
// million calls, which must not grow with the calls either.
#include "bench_process.h"
#include "bench_support.h"
#include "screening/screening.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <map>
#include <stdio.h>
#include <stdlib.h>

namespace {

const char kRound[] = "boxes auto\n"
                      "at 0.5 press start\n"
                      "at 1 call number=\"1-900-555-0199\" name=\"PRIZE DESK\"\n"
                      "at 31 call number=\"(212) 555-0007\" name=\"MOM\" rings=3\n"
                      "at 61 call number=\"1-900-555-0010\" name=\"SURVEY\"\n"
                      "at 91 call number=\"310-555-0123\" name=\"NEIGHBOUR\" rings=2\n"
                      "at 121 call no-callerid rings=1\n"
                      "at 149 press stop\n"
                      "loop 150\n";

// The number of the call in a note "[time] Call N ...", or 0.
int CallNumberOf(const std::string &line) {
    size_t at = line.find("] Call ");
    return at == std::string::npos ? 0 : atoi(line.c_str() + at + 7);
}

struct MemoryRun {
    bool ok;
    long peakKb;
    int calls;
};

MemoryRun RunCalls(const std::string &dir, int calls) {
    int highest = 0;
    bench::ProgramRun run =
        bench::RunProgram(dir, {"--script", "round.txt"}, [calls, &highest](const std::string &l) {
            highest = std::max(highest, CallNumberOf(l));
            return highest > calls;
        });
    // A termination signal ends the program through its orderly shutdown, with code 0.
    return MemoryRun{run.exitCode == 0 && highest > calls, run.peakRssKb, highest - 1};
}

void PeakMemory(benchmark::State &state) {
    bench::Enter("memory");
    bench::WriteFullLists();
    bench::WriteListMessages(5);
    std::ofstream("round.txt") << kRound;
    std::string dir = bench::CurrentDir();
    std::map<int, MemoryRun> runs;
    for (auto _ : state) {
        for (int calls : {100, 1000, 10000}) {
            runs[calls] = RunCalls(dir, calls);
            if (!runs[calls].ok)
                state.SkipWithError("the scripted run did not end cleanly");
        }
    }
    state.counters["peak_100_calls_MB"] = runs[100].peakKb / 1024.0;
    state.counters["peak_1000_calls_MB"] = runs[1000].peakKb / 1024.0;
    state.counters["peak_10000_calls_MB"] = runs[10000].peakKb / 1024.0;
    // Over the longest stretch, where allocator slack weighs least.
    state.counters["growth_per_1000_calls_MB"] = (runs[10000].peakKb - runs[100].peakKb) / 1024.0 *
                                                 1000.0 / (runs[10000].calls - runs[100].calls);
    bench::Leave();
}
BENCHMARK(PeakMemory)->Iterations(1)->Unit(benchmark::kSecond);

// A log of calls, about 40 a day: every other one from one of 20 frequent numbers, the others
// from kLogNumbers numbers in turn, so that a log of 100,000 calls or more has them all.
const int kLogNumbers = 50000;

void WriteLog(const char *path, int calls) {
    FILE *log = fopen(path, "w");
    uint32_t random = 12345;
    char record[kCallRecordSize], time[kCallTimeSize], number[16];
    for (int i = 0; i < calls; i++) {
        random = random * 1664525u + 1013904223u;
        int day = i / 40, pick = i % 2 ? i / 2 % kLogNumbers : (int)(random >> 8) % 20;
        snprintf(time, sizeof time, "%02d/%02d/%04d %02d:%02d:%02d", day / 28 % 12 + 1,
                 day % 28 + 1, 2000 + day / 336, (int)(random % 24), i % 60, (i / 60) % 60);
        snprintf(number, sizeof number, "%d", 2125550000 + pick);
        FormatCallRecord(record, sizeof record, time, "CALLER", number,
                         pick % 3 ? "Allowed" : "Blocked");
        fputs(record, log);
    }
    fclose(log);
}

void CheckReportMemory(benchmark::State &state) {
    bench::Enter("check-report");
    std::string dir = bench::CurrentDir();
    std::map<int, bench::ProgramRun> runs;
    for (auto _ : state) {
        for (int calls : {250000, 2000000}) {
            WriteLog("calls.txt", calls);
            runs[calls] =
                bench::RunProgram(dir, {"report", "calls.txt"}, nullptr, RINGWARD_CHECK_PROGRAM);
            if (runs[calls].exitCode != 0)
                state.SkipWithError("the report did not end cleanly");
            remove("calls.txt");
        }
    }
    state.counters["peak_250k_calls_MB"] = runs[250000].peakRssKb / 1024.0;
    state.counters["peak_2M_calls_MB"] = runs[2000000].peakRssKb / 1024.0;
    state.counters["growth_per_1M_calls_MB"] =
        (runs[2000000].peakRssKb - runs[250000].peakRssKb) / 1024.0 / 1.75;
    state.counters["seconds_2M_calls"] = runs[2000000].seconds;
    bench::Leave();
}
BENCHMARK(CheckReportMemory)->Iterations(1)->Unit(benchmark::kSecond);

const bool kBudgets = [] {
    bench::AddBudget({"PeakMemory", "growth_per_1000_calls_MB", 1, "MB", 0.25, false,
                      "no growth with the number of calls (allocator slack only)"});
    bench::AddBudget({"CheckReportMemory", "peak_2M_calls_MB", 1, "MB", 64, false,
                      "a 1 GB log in less than 64 MB"});
    bench::AddBudget({"CheckReportMemory", "growth_per_1M_calls_MB", 1, "MB", 0.5, false,
                      "memory by distinct numbers, not by calls"});
    return true;
}();

} // namespace
