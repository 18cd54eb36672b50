// The benchmarks' shared pieces: working folders, generated input files, the opened line,
// quantiles and budgets.
#include "bench_support.h"

#include "common/state.h"
#include "platform/sim/sim.h"
#include "platform/sim/telephony.h"
#include "wave_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace bench {

// The added "c" is the only difference from kPlainMode.
const char kCommitMode[] = "a+c";
const char kPlainMode[] = "a+";

namespace {

// Set by Enter and read by Leave, so Enter and Leave must come in pairs; a second Enter before
// Leave overwrites the folder to return to.
std::string previousDir;

// Filled by the benchmark files' static initialisers, so made on first use.
std::vector<Budget> &AllBudgets() {
    static std::vector<Budget> budgets;
    return budgets;
}

// Made once, under the directory the process started in, so later chdir calls by Enter do not move
// it; the process ID keeps concurrent runs apart, and atexit removes the whole tree when the
// process ends.
std::string WorkRoot() {
    static std::string root;
    if (root.empty()) {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            abort();
        root = std::string(cwd) + "/bench-work-" + std::to_string(getpid());
        std::filesystem::create_directories(root);
        atexit([] { std::filesystem::remove_all(root); });
    }
    return root;
}

} // namespace

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void Enter(const std::string &name) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        abort();
    previousDir = cwd;
    std::string dir = WorkRoot() + "/" + name;
    // Clearing first means a benchmark entered again starts from an empty folder, not the files of
    // its last run.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    if (chdir(dir.c_str()) != 0)
        abort();
    // The simulated machine is reset before the state record is zeroed, so no handle in g_state
    // outlives the machine it came from.
    sim::Reset();
    g_state = ScreeningState();
    sim::SetMessageBoxHandler([](const sim::MessageBoxRecord &) { return IDOK; });
}

// Closes only logs still open in g_state, such as those from OpenLogs, then zeroes the record
// before resetting the machine.
void Leave() {
    if (g_state.eventLog)
        fclose(g_state.eventLog);
    if (g_state.callsLog)
        fclose(g_state.callsLog);
    g_state = ScreeningState();
    sim::Reset();
    if (chdir(previousDir.c_str()) != 0)
        abort();
}

std::string CurrentDir() {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        abort();
    return cwd;
}

void OpenLogs(const char *mode) {
    g_state.eventLog = fopen("EventLog.txt", mode);
    g_state.callsLog = fopen("Calls Received.txt", mode);
    if (!g_state.eventLog || !g_state.callsLog)
        abort();
}

// The index gives the last three digits: 7 becomes "2125550007", whose substr(7) "007"
// WriteFullLists writes as "(212) 555-0007".
std::string AcceptNumber(int index) {
    char text[16];
    snprintf(text, sizeof text, "2125550%03d", index);
    return text;
}

std::string BlockNumber(int index) {
    char text[16];
    snprintf(text, sizeof text, "9005550%03d", index);
    return text;
}

void WriteFullLists() {
    std::ofstream accept("Accept Always.txt", std::ios::binary);
    accept << "// friends and family\r\n";
    for (int i = 0; i < kFullList; i++)
        accept << "(212) 555-0" << AcceptNumber(i).substr(7) << "\r\n";
    std::ofstream block("Block.txt", std::ios::binary);
    for (int i = 0; i < kFullList; i++) {
        block << "1-900-555-0" << BlockNumber(i).substr(7);
        // Indexes 3, 7, 11 and so on: 50 of the 200 block entries.
        block << (i % 4 == 3 ? " @ Go Away.wav\r\n" : "\r\n");
    }
}

void WriteMessage(const std::string &path, double seconds) {
    // Whole samples times bytes per sample: 5 seconds is 40,000 samples, so 80,000 bytes.
    size_t bytes = (size_t)lround(seconds * kSampleRate) * (kBitsPerSample / 8);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << test::PcmWave(1, kSampleRate, kBitsPerSample, test::Samples(bytes));
    if (!out)
        abort();
}

void WriteListMessages(double seconds) {
    for (const char *message : {"ZapMessage.wav", "AnonCallerMessage.wav", "Go Away.wav"})
        WriteMessage(message, seconds);
}

void OpenModemLine(LINECALLBACK callback) {
    if (sim::OpenVoiceModemLine(callback, &g_state.hLineApp, &g_state.hLine) != 0)
        abort();
    // The journal is emptied so it holds only what happens after the line is open.
    sim::ClearJournal();
}

void RunFor(uint64_t ms) {
    uint64_t end = sim::NowMs() + ms;
    // A no-op timer at the end time gives the loop something due then, even when no other event
    // is.
    sim::AddTimer(end, [] {});
    sim::RunMessageLoop([end] { return sim::NowMs() >= end; });
}

double Quantile(std::vector<double> samples, double q) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    // Nearest rank: with 200 samples, q = 0.99 gives rank 198, samples[197]; with 50 it gives rank
    // 50, the largest; q = 0 gives rank 0, taken as the smallest.
    size_t rank = (size_t)ceil(q * (double)samples.size());
    return samples[rank == 0 ? 0 : rank - 1];
}

void AddBudget(const Budget &budget) {
    AllBudgets().push_back(budget);
}

// A pattern names a benchmark with or without its arguments; one that ends in "/" names every
// benchmark of that family.
static bool NameMatches(const std::string &pattern, const std::string &name) {
    if (name.compare(0, pattern.size(), pattern) != 0)
        return false;
    // "StartUp" matches "StartUp" and "StartUp/8" but not "StartUpWhole"; "Foo/" matches any
    // "Foo/…".
    return name.size() == pattern.size() || pattern.back() == '/' || name[pattern.size()] == '/';
}

const Budget *BudgetFor(const std::string &benchmark, const std::string &counter) {
    // The first budget registered for the counter whose pattern matches wins.
    for (const Budget &b : AllBudgets())
        if (b.counter == counter && NameMatches(b.benchmark, benchmark))
            return &b;
    return nullptr;
}

const std::vector<Budget> &Budgets() {
    return AllBudgets();
}

} // namespace bench
