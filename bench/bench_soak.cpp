// The soak run's outages (tests/soak_plan.cpp: thirty simulated days of calls with the line
// closed, the modem removed and returned and the telephony system reinitialised), run by the
// Linux program on the simulated clock: the share of the time the line was down during which it
// could have been opened, the share of it that went by more than the retry interval after it
// could, the longest such wait, and the time from the modem's return to the line open again.
// The simulated clock makes the figures exact: they are the program's decisions, not its speed.
#include "bench_process.h"
#include "bench_support.h"
#include "screening/screening.h"
#include "soak_plan.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <fstream>

namespace {

const uint64_t kSeed = 21; // the soak test's
const int kDays = 30;

void SoakOutages(benchmark::State &state) {
    bench::Enter("soak");
    soak::Plan plan = soak::MakePlan(kSeed, kDays);
    std::ofstream("Block.txt") << soak::kBlockList;
    std::ofstream("Accept Always.txt") << soak::kAcceptList;
    for (const char *message : soak::kMessages)
        bench::WriteMessage(message, soak::kMessageMs / 1000.0);
    std::ofstream("soak.txt") << plan.script;
    std::vector<test::Note> notes;
    bench::ProgramRun run;
    for (auto _ : state) {
        notes.clear();
        run = bench::RunProgram(bench::CurrentDir(), {"--script", "soak.txt"},
                                [&notes](const std::string &line) {
                                    test::Note note;
                                    if (test::ParseNote(line, &note))
                                        notes.push_back(note);
                                    return false;
                                });
    }
    soak::Outages o = soak::MeasureOutages(notes, kLineRetryMs);
    if (run.exitCode != 0 || !o.allEnded || o.count == 0 || o.returnToOpenMs.empty())
        state.SkipWithError("the soak run did not end cleanly");
    state.counters["outages"] = o.count;
    state.counters["down_h"] = o.downMs / 3.6e6;
    state.counters["openable_share_pct"] = o.downMs ? 100.0 * o.openableMs / o.downMs : 0;
    state.counters["beyond_retry_share_pct"] = o.downMs ? 100.0 * o.beyondRetryMs / o.downMs : 0;
    state.counters["longest_wait_s"] = o.longestWaitMs / 1000.0;
    state.counters["return_to_open_max_ms"] =
        (double)*std::max_element(o.returnToOpenMs.begin(), o.returnToOpenMs.end());
    state.counters["calls"] = (double)plan.calls.size();
    bench::Leave();
}
BENCHMARK(SoakOutages)->Iterations(1)->Unit(benchmark::kSecond);

const bool kBudgets = [] {
    bench::AddBudget({"SoakOutages", "beyond_retry_share_pct", 1, "%", 0, false,
                      "down no longer than the retry interval once it could be opened"});
    bench::AddBudget({"SoakOutages", "longest_wait_s", 1, "s", kLineRetryMs / 1000.0, false,
                      "the retry interval"});
    bench::AddBudget({"SoakOutages", "return_to_open_max_ms", 1, "ms", kLineRetryAtOnceMs, false,
                      "a modem that comes back is opened at once"});
    return true;
}();

} // namespace
