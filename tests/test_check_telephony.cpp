// ringward-check modem and watch on simulated machines: each discovery case with the verdict
// the checker gives and the device the program's own discovery opens on the same machine; a
// watch of a blocked and an allowed call, which never answers or drops and releases in order,
// on its timer and on Ctrl-C; a watched line that the system closes, removes or reinitialises,
// opened again; usage and a telephony system that cannot be used; the built checker on a
// script, and on SIGINT.
#include "check_run.h"
#include "platform/sim/machine/journal.h"
#include "platform/sim/registry.h"
#include "platform/sim/front/script_runner.h"
#include "platform/sim/telephony.h"
#include "program_run.h"
#include "support.h"

#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef RINGWARD_CHECK_BINARY
#error "RINGWARD_CHECK_BINARY names the checker under test"
#endif

namespace {

using test::program::AddModem;
using test::program::ModemKey;

// The SIGINT test polls watch.txt at most this many times; at 10 ms a poll that is about a minute,
// after which it fails instead of waiting forever.
const int kWaitLimitPolls = 6000; // a minute: what a loaded machine may need to start it
const unsigned kPollMicroseconds = 10000;

// The second line of every modem and watch report on the simulated machine, compared whole.
const char kSystemLine[] = "system:    Windows 10.0 build 19045 (simulated machine)";

// The device the program's own discovery opens on the machine as it is.
int64_t DeviceTheProgramOpens() {
    // Cleared so that the lineOpenA calls read below are only this discovery's, not those of any
    // earlier run.
    sim::ClearJournal();
    // A nonzero result counts as a failed discovery (-2). A discovery that ends the program never
    // returns here; those rows use a death test instead.
    if (InitVoiceModem() != 0)
        return -2; // discovery failed
    // The first lineOpenA that succeeded names the device; args[1] is the device id. Opens that
    // were refused are skipped.
    for (const sim::ApiCall &call : sim::CallsTo("lineOpenA"))
        if (call.result == 0)
            return (int64_t)call.args[1];
    // Discovery returned 0 without a successful open. No row expects -3, so this result always
    // fails the comparison.
    return -3;
}

// One row per simulated machine. It gives what ringward-check modem must print and what the
// program's own discovery does on the same machine, so the two can be checked against each other.
struct DiscoveryCase {
    const char *what;
    void (*machine)();  // devices and registry values
    const char *device; // the verdict line of device 0 begins with it
    const char *extra;  // another line that must be there, or ""
    // Only the start of the last line is compared, so a summary that goes on after this text still
    // matches.
    const char *last;   // the summary
    int code;
    int64_t opened; // the device the program opens; -1: none, the program ends; -2: it fails
};

// Adds one modem as AddModem builds it, then lets the row change its configuration in place
// through the returned reference.
void Spoiled(void (*spoil)(sim::LineDeviceConfig &)) {
    spoil(AddModem());
}

// Code 1 goes with "no usable modem" and code 0 with a candidate. In the busy-modem row the
// checker answers 0, but the open fails and there is no other device, so the program itself ends
// (-1).
const DiscoveryCase kCases[] = {
    {"no devices", [] {}, "ringward-check",
     "telephony: 0 line devices, versions up to 0x00030001 (3.1)",
     "no usable modem: the program reports \"IVM 580\" and ends", 1, -1},
    {"a line without voice",
     [] { Spoiled([](sim::LineDeviceConfig &d) { d.bearerModes = LINEBEARERMODE_DATA; }); },
     "  verdict:      passed over without a report: no voice (missing: bearer VOICE)",
     "  modes:        bearer 0x00000008 (DATA), media 0x0000001C", "no usable modem", 1, -1},
    {"a key without SYSTEM",
     [] {
         // A key without "SYSTEM", so the program finds no modem key; the checker still shows the
         // raw block.
         Spoiled(
             [](sim::LineDeviceConfig &d) { d.devSpecific = sim::ModemDevSpecific("Enum\\x"); });
     },
     "  verdict:      passed over without a report: no modem key",
     "  key block:    15 bytes at 292: words 0x00000001 0x00000008, text \"Enum\\\\x\"",
     "no usable modem", 1, -1},
    {"a System key",
     [] {
         // AddModem's key with its first six characters replaced by "System", so it differs only
         // in case; the verdict says the program matches capitals only.
         sim::LineDeviceConfig &d = AddModem();
         std::string key = "System" + ModemKey(0).substr(6);
         d.devSpecific = sim::ModemDevSpecific(key);
     },
     "  verdict:      passed over without a report: its key has \"System\", and the program "
     "looks for \"SYSTEM\" in capitals only",
     "  manufacturer: \"Agere Systems\" (read by this check; the program never reads it)",
     "no usable modem", 1, -1},
    {"an unknown maker", [] { AddModem("Conexant"); },
     "  verdict:      passed over without a report: the maker \"Conexant\" is not LSI, Agere or "
     "Lucent",
     "  manufacturer: \"Conexant\"", "no usable modem", 1, -1},
    {"no maker in the registry",
     [] {
         // A key the simulated registry does not hold, so the maker cannot be read (RegOpenKeyExA
         // returns 2 in the expected line).
         Spoiled([](sim::LineDeviceConfig &d) {
             d.devSpecific = sim::ModemDevSpecific("SYSTEM\\none");
         });
     },
     "  verdict:      passed over with \"SBD 300\" and \"IVM 520\": the maker cannot be read",
     "  manufacturer: not read: RegOpenKeyExA returned 2", "no usable modem", 1, -1},
    {"a block of 256 bytes",
     [] { Spoiled([](sim::LineDeviceConfig &d) { d.devSpecific.resize(256, '\0'); }); },
     "  verdict:      passed over with \"IVM 380\": its device-specific block has 256 bytes", "",
     "no usable modem", 1, -1},
    {"a busy modem, not opened",
     [] { Spoiled([](sim::LineDeviceConfig &d) { d.openResult = (LONG)LINEERR_ALLOCATED; }); },
     "  verdict:      a candidate: discovery opens its line", "",
     "the program tries device 0 first (--try-open tells whether it opens)", 0, -1},
    {"the error without dwNeededSize",
     [] { Spoiled([](sim::LineDeviceConfig &d) { d.tooSmall = sim::TOO_SMALL_UNTOUCHED; }); },
     "  verdict:      a candidate: discovery opens its line",
     "  capabilities: 268 bytes: LINEERR_STRUCTURETOOSMALL (0x8000004D), dwNeededSize 0; then 407 "
     "bytes (3 requests): 0",
     "the program tries device 0 first", 0, 0},
    {"a failed negotiation before a good modem",
     [] {
         // Device 0 fails version negotiation and device 1 is good. Discovery stops at device 0
         // and fails (-2), while the checker still reports device 1 on its own.
         Spoiled([](sim::LineDeviceConfig &d) { d.negotiateResult = (LONG)LINEERR_NODRIVER; });
         AddModem();
     },
     "  verdict:      discovery ends here with \"IVM 320\"; the program ends",
     "  verdict:      never examined by the program, which stops at device 0; on its own: a "
     "candidate",
     "no usable modem: discovery ends at device 0, and the program ends", 1, -2},
    {"two good modems",
     [] {
         // Two candidates, the second under another maker's name; the program opens the first
         // (device 0).
         AddModem();
         AddModem("LUCENT");
     },
     "  verdict:      a candidate: discovery opens its line",
     "  verdict:      never examined by the program, which stops at device 0; on its own: a "
     "candidate",
     "the program tries device 0 first", 0, 0},
};

class CheckTelephonyTest : public test::Machine {};

// Each row starts from a fresh boot, builds its machine and runs modem. It then checks the
// heading, the device verdict, an optional extra line, the summary and the exit code. Last it runs
// the program's own discovery on the same machine.
TEST_F(CheckTelephonyTest, ModemGivesDiscoverysVerdictForEachCase) {
    for (const DiscoveryCase &c : kCases) {
        // Resets the machine, so devices added by earlier rows do not pile up.
        test::BackToBoot();
        c.machine();
        test::CheckRun run = test::RunCheckTool({"modem"});
        std::vector<std::string> lines = run.Lines();
        ASSERT_GE(lines.size(), 3u) << c.what;
        EXPECT_EQ(lines[0], "ringward-check 1.0.0.1 modem: paste all of this into a report");
        EXPECT_EQ(lines[1], kSystemLine);
        // The row's verdict text must begin some line of the output.
        EXPECT_NE(run.LineStarting(c.device), "") << c.what << "\n" << run.out;
        if (c.extra[0]) {
            EXPECT_NE(run.out.find(c.extra), std::string::npos) << c.what << "\n" << run.out;
        }
        // Prefix comparison: "the program tries device 0 first" also matches a summary that
        // continues after it.
        EXPECT_EQ(lines.back().substr(0, strlen(c.last)), c.last) << c.what << "\n" << run.out;
        EXPECT_EQ(run.code, c.code) << c.what;
        // Read only: no line was opened, and the machine is as it was for the program.
        EXPECT_TRUE(sim::CallsTo("lineOpenA").empty()) << c.what;
        // -1 means the program reports and ends, so InitVoiceModem exits with code 0 and has to
        // run in a death-test child.
        if (c.opened == -1)
            EXPECT_EXIT(InitVoiceModem(), ::testing::ExitedWithCode(0), "") << c.what;
        else
            EXPECT_EQ(DeviceTheProgramOpens(), c.opened) << c.what;
    }
}

// Device 0 answers LINEERR_ALLOCATED and device 1 opens, so --try-open must call the first busy
// and pass to the second, as the program does.
TEST_F(CheckTelephonyTest, TryOpenTellsBusyFromOpenAndClosesAtOnce) {
    AddModem().openResult = (LONG)LINEERR_ALLOCATED;
    AddModem();
    test::CheckRun run = test::RunCheckTool({"modem", "--try-open"});
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("  open:         LINEERR_ALLOCATED (0x80000001): busy: another "
                           "program holds it (the program reports \"IVM 560\" and tries the "
                           "next)\n  verdict:      passed over with \"IVM 560\": its line does "
                           "not open\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("  open:         opened as discovery opens it, and closed: 0\n"
                           "  verdict:      a candidate"),
              std::string::npos);
    // Unlike the summary without --try-open, this names the device that actually opened.
    EXPECT_EQ(run.Lines().back(), "the program opens device 1");
    // Two opens, one per device; only the second succeeded.
    std::vector<sim::ApiCall> opens = sim::CallsTo("lineOpenA");
    ASSERT_EQ(opens.size(), 2u);
    // The second open asks for owner privilege, as discovery does, so the test matches the
    // program's own open.
    EXPECT_EQ(opens[1].args[5], (uint64_t)LINECALLPRIVILEGE_OWNER); // as discovery opens it
    // Only the line that opened is closed; the refused open left nothing to close.
    EXPECT_EQ(sim::CallsTo("lineClose").size(), 1u);
    // Nothing is left open once the checker ends.
    EXPECT_EQ(sim::TheLineService().OpenLine(), 0u);
}

// A blocked caller and an allowed one, a minute apart, on the default machine.
void WatchedCalls() {
    sim::LoadDefaultMachine();
    test::WriteFile("Accept Always.txt", "555-010\n");
    test::WriteFile("Block.txt", "// pests\n555-019-8811 @ Go Away.wav\n");
    // An empty file, so the verdict can say the message is not a WAVE file.
    test::WriteFile("Go Away.wav", "");
    test::program::CallAt(1000, "555-019-8811", "PEST, INC", 2);
    test::program::CallAt(60000, "1-555-010-4477", "MOM", 2);
}

// The lines a watch printed after its heading, times left out, and only those that name a
// message, a state, a decision or a release.
std::vector<std::string> Telling(const test::CheckRun &run) {
    // Only lines beginning with one of the prefixes below are kept, each cut before ": hDevice" so
    // handle values stay out of the comparison.
    std::vector<std::string> telling;
    for (const std::string &line : run.Lines()) {
        // A line longer than 27 bytes with '/' as its third byte counts as timestamped. Everything
        // up to the first space at or after byte 20 is dropped, which leaves the text without its
        // time.
        std::string text =
            line.size() > 27 && line[2] == '/' ? line.substr(line.find(' ', 20) + 1) : line;
        for (const char *start :
             {"LINE_", "    call 0x", "      verdict:", "    lineDealloc", "ended:", "released:"})
            if (text.compare(0, strlen(start), start) == 0)
                telling.push_back(text.substr(0, text.find(": hDevice")));
    }
    return telling;
}

// Each call gives four messages (APPNEWCALL, CALLSTATE, CALLINFO, CALLSTATE); two calls make the
// "8 messages" of the ending line.
const std::vector<std::string> kWatchedTwoCalls = {
    "LINE_APPNEWCALL (23)",
    "LINE_CALLSTATE (2)",
    "    call 0x00010001: 0x00000002 (OFFERING), mode 0x00000001 (ACTIVE), privilege "
    "0x00000002 (MONITOR)",
    "LINE_CALLINFO (1)",
    "    call 0x00010001: 0x00008000 (CALLERID)",
    "      verdict:  Blocked by Block.txt:2 (entry 5550198811)",
    "LINE_CALLSTATE (2)",
    "    call 0x00010001: 0x00000001 (IDLE)",
    "    lineDeallocateCall(0x00010001): 0",
    "LINE_APPNEWCALL (23)",
    "LINE_CALLSTATE (2)",
    "    call 0x00010002: 0x00000002 (OFFERING), mode 0x00000001 (ACTIVE), privilege "
    "0x00000002 (MONITOR)",
    "LINE_CALLINFO (1)",
    "    call 0x00010002: 0x00008000 (CALLERID)",
    "      verdict:  Allowed by Accept Always.txt:1 (entry 555010)",
    "LINE_CALLSTATE (2)",
    "    call 0x00010002: 0x00000001 (IDLE)",
    "    lineDeallocateCall(0x00010002): 0",
    "ended: 120 seconds, after 8 messages",
    "released: lineClose: 0",
    "released: lineShutdown: 0",
};

TEST_F(CheckTelephonyTest, WatchShowsEachCallAsTheProgramWouldDecideItAndNeverTouchesIt) {
    WatchedCalls();
    test::CheckRun run = test::RunCheckTool({"watch", "--seconds", "120"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Lines()[1], kSystemLine);
    // The two calls in order, each deallocated as it goes idle, then the line closed and the use
    // shut down. Next the delivered texts: the name's comma comes back as a semicolon when read as
    // the program reads it.
    EXPECT_EQ(Telling(run), kWatchedTwoCalls) << run.out;
    // The texts as delivered, then as the program reads them.
    EXPECT_NE(run.out.find("    number: 13 bytes at 344: \"555-019-8811\\x00\"\n"
                           "    name:   10 bytes at 357: \"PEST, INC\\x00\"\n"
                           "    as the program reads it:\n      number:   5550198811\n"
                           "      name:     \"PEST; INC\"\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("      message:  \"Go Away.wav\", which is not a WAVE file"),
              std::string::npos);

    // Monitor privilege only; nothing answered or dropped; every handle let go, then the line
    // and the usage.
    std::vector<sim::ApiCall> opens = sim::CallsTo("lineOpenA");
    // Exactly one open, at monitor privilege, so the watch could neither answer nor drop a call.
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].args[5], (uint64_t)LINECALLPRIVILEGE_MONITOR);
    EXPECT_TRUE(sim::CallsTo("lineAnswer").empty());
    EXPECT_TRUE(sim::CallsTo("lineDrop").empty());
    // Journal order matters: both calls are let go before the line is closed, and the line before
    // the shutdown, each with result 0.
    std::vector<std::string> releases;
    for (const sim::ApiCall &call : sim::Journal())
        if (call.function == "lineDeallocateCall" || call.function == "lineClose" ||
            call.function == "lineShutdown")
            releases.push_back(call.function + " " + std::to_string(call.result));
    EXPECT_EQ(releases, std::vector<std::string>({"lineDeallocateCall 0", "lineDeallocateCall 0",
                                                  "lineClose 0", "lineShutdown 0"}));
    // The simulated service holds no call handle of the watch's after it ends.
    EXPECT_EQ(sim::TheLineService().KeptCalls(), 0u);
}

TEST_F(CheckTelephonyTest, CtrlCEndsTheWatchAndReleasesTheRingingCallFirst) {
    WatchedCalls();
    // At 5000 ms the first call (from 1000 ms) still rings, so Ctrl-C finds a live call handle.
    sim::AddTimer(5000, [] { raise(SIGINT); }); // the first call still rings
    test::CheckRun run = test::RunCheckTool({"watch"});
    EXPECT_EQ(run.code, 0);
    std::vector<std::string> telling = Telling(run);
    // The last four kept lines: the end, the ringing call let go, then line and shutdown. Three
    // messages came in before the ring state changed.
    std::vector<std::string> end(telling.end() - 4, telling.end());
    EXPECT_EQ(end,
              std::vector<std::string>({"ended: Ctrl-C, after 3 messages",
                                        "released: lineDeallocateCall(0x00010001): 0",
                                        "released: lineClose: 0", "released: lineShutdown: 0"}));
    // The application's registration is gone after lineShutdown.
    EXPECT_EQ(sim::TheLineService().AppHandle(), 0u);
}

// A line the system takes away, and the watch opening it again. Each case runs on the default
// machine with its script's line words.
struct OutageCase {
    const char *what;
    const char *script;
    uint64_t reopenAfterMs; // the modem's: lineOpen refused this long after a forced close
    const char *seconds;    // "": no --seconds; the machine's owner ends the watch when idle
    // Lines as OutageSaid keeps them; an entry ending in "..." only has to begin its line.
    std::vector<std::string> said;
};

// What a watch said after its heading of the messages and changes of its line: the seconds
// since it began and the text, each line cut at its parameters.
std::vector<std::string> OutageSaid(const test::CheckRun &run) {
    std::vector<std::string> said;
    bool heading = true;
    for (const std::string &line : run.Lines()) {
        // Timestamped lines lose their first 20 bytes, leaving "+seconds text".
        std::string text = line.size() > 20 && line[2] == '/' ? line.substr(20) : line;
        // Every line up to and including the one beginning "lists:" is heading and skipped.
        if (heading) {
            heading = text.compare(0, 6, "lists:") != 0;
            continue;
        }
        // "+" keeps every timed line. Lines naming LINE_CALL are dropped, so call-state and
        // call-info messages stay out and the line's own messages stay in.
        for (const char *start : {"+", "    the ", "    line device", "    a ", "    lineDealloc",
                                  "    lineClose", "    lineShutdown", "ended:", "released:"})
            if (text.compare(0, strlen(start), start) == 0 &&
                text.find("LINE_CALL") == std::string::npos)
                said.push_back(text.substr(0, text.find(": hDevice")));
    }
    return said;
}

// Each line said is the line expected in its place, or begins with it where that ends in "...".
bool SaidAsExpected(const std::vector<std::string> &said,
                    const std::vector<std::string> &expected) {
    // A missing or extra line fails at once, before any text is compared.
    if (said.size() != expected.size())
        return false;
    for (size_t i = 0; i < said.size(); i++) {
        const std::string &e = expected[i];
        // kNoLineYet is such an entry: only its text before "..." must match.
        bool prefix = e.size() > 3 && e.compare(e.size() - 3, 3, "...") == 0;
        if (prefix ? said[i].compare(0, e.size() - 3, e, 0, e.size() - 3) != 0 : said[i] != e)
            return false;
    }
    return true;
}

// Starts with a space; rows put the time in front, as in "+35.000".
const std::string kOpenedAgain =
    " watching: device 0 \"Agere Systems HDA Modem\" at version 0x00030000 (3.0), opened again to "
    "monitor only";
// With the 30-second retry, a line closed at 5 s is tried again at +35.000.
const char kClosed[] = "    the telephony system has closed the line: its handle and its calls' "
                       "handles are no longer valid; the watch opens it again as the program "
                       "would, at once when a line device comes, otherwise every 30 seconds";
const char kRemoved[] = "    line device 0 was removed: its id answers LINEERR_NODEVICE until "
                        "the telephony system starts afresh; it is the watched line's device";
// The first retry, 30 s after the removal at 5 s, finds no line. Its text goes on, so only the
// start is fixed.
const char kNoLineYet[] =
    "+35.000 watching: not open again yet: no line the program would use (ringward-check modem...";

// Second row: the forced close at 5 s makes the device refuse until 80 s. The retry at 35 s is
// refused and said, the one at 65 s is refused unsaid, and 95 s opens it. Fourth row: the scripted
// failure makes the registration at 5 s fail; the one at 35 s succeeds.
const OutageCase kOutages[] = {
    {"a line closed while a call rings, open again at the first try",
     "at 1 call number=\"555-019-8811\" rings=3\nat 5 close-line\n"
     "at 40 call number=\"555-010-4477\" rings=1\n",
     0,
     "60",
     {"+1.000 LINE_APPNEWCALL (23)", "+5.000 LINE_CLOSE (3)", kClosed, "+35.000" + kOpenedAgain,
      "+40.000 LINE_APPNEWCALL (23)", "    lineDeallocateCall(0x00010002): 0",
      "ended: 60 seconds, after 8 messages", "released: lineClose: 0",
      "released: lineShutdown: 0"}},
    {"a device that refuses for 75 seconds: its refusal is said once, and the machine waits",
     "at 5 close-line\n",
     75000,
     "",
     {"+5.000 LINE_CLOSE (3)", kClosed,
      "+35.000 watching: not open again yet: device 0 cannot be opened to monitor: "
      "LINEERR_RESOURCEUNAVAIL (0x8000004B)",
      "+95.000" + kOpenedAgain, "ended: Ctrl-C, after 1 message", "released: lineClose: 0",
      "released: lineShutdown: 0"}},
    {"a device removed, then back under a new id: opened at once",
     "at 5 remove-device 0\nat 70 return-device 0\n",
     0,
     "80",
     {"+5.000 LINE_CLOSE (3)", kClosed, "+5.000 LINE_REMOVE (25)", kRemoved, kNoLineYet,
      "+70.000 LINE_CREATE (19)",
      "    a new line device 1: one added, or one come back under a new id",
      "+70.000 watching: device 1 \"Agere Systems HDA Modem\" at version 0x00030000 (3.0), opened "
      "again to monitor only",
      "ended: 80 seconds, after 3 messages", "released: lineClose: 0",
      "released: lineShutdown: 0"}},
    {"a reinitialisation while a call rings: all let go, registered again at the next try",
     "at 1 call number=\"555-019-8811\" rings=3\nat 5 reinit\n"
     "at 5 fail lineInitializeExA LINEERR_REINIT\n",
     0,
     "60",
     {"+1.000 LINE_APPNEWCALL (23)", "+5.000 LINE_LINEDEVSTATE (8)",
      "    a reinitialisation: every application is to shut its use of the API down and register "
      "again; the watch does so now...",
      "    lineDeallocateCall(0x00010001): 0", "    lineClose: 0", "    lineShutdown: 0",
      "+5.000 watching: not open again yet: lineInitializeExA: LINEERR_REINIT (0x80000052)",
      "+35.000" + kOpenedAgain, "ended: 60 seconds, after 4 messages", "released: lineClose: 0",
      "released: lineShutdown: 0"}},
    {"a device that never comes back: the end comes all the same, in order",
     "at 1 call number=\"555-019-8811\" rings=3\nat 5 remove-device 0\n",
     0,
     "",
     {"+1.000 LINE_APPNEWCALL (23)", "+5.000 LINE_CLOSE (3)", kClosed, "+5.000 LINE_REMOVE (25)",
      kRemoved, kNoLineYet, "ended: Ctrl-C, after 5 messages, with the line down",
      "released: lineShutdown: 0"}},
};

TEST_F(CheckTelephonyTest, WatchOpensALostLineAgainAsTheProgramWould) {
    for (const OutageCase &c : kOutages) {
        test::BackToBoot();
        sim::LoadDefaultMachine();
        // Set before the script is scheduled, so the refusal window applies from the first forced
        // close.
        sim::TheLineService().Devices()[0].reopenAfterMs = c.reopenAfterMs;
        sim::Script script;
        std::string error;
        ASSERT_TRUE(sim::ParseScript(c.script, "", &script, &error)) << error;
        sim::ScheduleScript(script);
        // Rows without --seconds end when the machine goes idle, by a console Ctrl-C.
        sim::SetIdleEndHandler([] { sim::RaiseConsoleCtrl(CTRL_C_EVENT); });
        std::vector<std::string> args = {"watch"};
        if (c.seconds[0])
            args.insert(args.end(), {"--seconds", c.seconds});
        test::CheckRun run = test::RunCheckTool(args);
        EXPECT_EQ(run.code, 0) << c.what;
        EXPECT_TRUE(SaidAsExpected(OutageSaid(run), c.said)) << c.what << "\n" << run.out;
        // Every open monitors only; no handle that went with the line is released.
        for (const sim::ApiCall &call : sim::CallsTo("lineOpenA"))
            EXPECT_EQ(call.args[5], (uint64_t)LINECALLPRIVILEGE_MONITOR) << c.what;
        // Each release that was made returned 0.
        for (const char *release : {"lineDeallocateCall", "lineClose", "lineShutdown"})
            for (const sim::ApiCall &call : sim::CallsTo(release))
                EXPECT_EQ(call.result, 0) << c.what << ": " << release;
        // Whatever the outage, the watch ends with nothing registered.
        EXPECT_EQ(sim::TheLineService().AppHandle(), 0u) << c.what;
    }
}

struct RefusalCase {
    std::vector<std::string> args;
    const char *failing; // a platform call made to fail, or ""
    int code;
    const char *said; // the first line of standard error, or a line of the output
};

TEST_F(CheckTelephonyTest, BadUsageAndNoTelephonyEndWithTwoAndNoModemWithOne) {
    // Code 2 for bad usage and for a telephony system that cannot be used; code 1 when no line can
    // be watched.
    const RefusalCase cases[] = {
        {{"modem", "--all"}, "", 2, "ringward-check: modem takes --try-open only"},
        {{"watch", "--line", "x"}, "", 2, "ringward-check: --line needs a line device's number"},
        {{"watch", "--seconds", "0"}, "", 2, "ringward-check: --seconds needs a number"},
        {{"watch", "--seconds", "2147484"}, "", 2, "ringward-check: --seconds needs a number"},
        {{"watch", "--tail"}, "", 2, "ringward-check: watch takes --line N and --seconds S"},
        {{"watch", "--line", "1"},
         "",
         2,
         "ringward-check: there is no line device 1 (the system has 1)"},
        {{"modem"},
         "lineInitializeExA",
         2,
         "telephony: lineInitializeExA: LINEERR_NODRIVER (0x80000043): the telephony system "
         "cannot be used"},
        {{"watch"}, "lineInitializeExA", 2, "telephony: lineInitializeExA: LINEERR_NODRIVER"},
        {{"watch"},
         "lineOpenA",
         1,
         "watching: device 0 cannot be opened to monitor: LINEERR_ALLOCATED (0x80000001)"},
        {{"watch", "--line", "0"},
         "lineNegotiateAPIVersion",
         1,
         "watching: device 0 agrees no version: LINEERR_INCOMPATIBLEAPIVERSION"},
    };
    for (const RefusalCase &c : cases) {
        test::BackToBoot();
        sim::LoadDefaultMachine();
        // The failing call returns the error it typically gives, which the expected texts name.
        if (c.failing[0])
            sim::FailCall(c.failing, sim::TypicalError(c.failing));
        test::CheckRun run = test::RunCheckTool(c.args);
        EXPECT_EQ(run.code, c.code) << c.said;
        // With nothing on standard error, the expected text is looked for among the output lines
        // instead.
        std::string said = run.err.empty() ? run.LineStarting(c.said) : run.err;
        EXPECT_EQ(said.substr(0, strlen(c.said)), c.said) << run.out << run.err;
        EXPECT_EQ(sim::TheLineService().AppHandle(), 0u) << c.said; // nothing left registered
    }
    test::BackToBoot();
    // A single voice modem whose key lacks "SYSTEM", on a machine loaded without the default
    // devices.
    sim::TheLineService().Devices().push_back(sim::VoiceModemDevice("Enum\\x", 0));
    EXPECT_EQ(test::RunCheckTool({"watch"}).code, 1); // no device the program would use
}

TEST_F(CheckTelephonyTest, TheBuiltCheckerWatchesAScriptsCallsAndEndsOnSigint) {
    // The same two calls as WatchedCalls, at 1 s and 60 s, given to the built checker as a script.
    test::WriteFile("calls.txt", "at 1 call number=\"555-019-8811\" name=\"PEST, INC\" rings=2\n"
                                 "at 60 call number=\"1-555-010-4477\" name=\"MOM\" rings=2\n");
    WatchedCalls(); // the same calls and lists in this process
    // The in-process run is the reference: the built checker's output must match it byte for byte.
    test::CheckRun here = test::RunCheckTool({"watch", "--seconds", "120"});
    std::string command = std::string(RINGWARD_CHECK_BINARY) +
                          " --script calls.txt watch --seconds 120 >out.txt 2>err.txt";
    int status = system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << test::ReadFile("err.txt");
    EXPECT_EQ(test::ReadFile("out.txt"), here.out);

    // On the real clock it waits for Ctrl-C, which it takes once it says so.
    pid_t child = fork();
    // In the child, standard output goes to watch.txt for the parent to poll.
    if (child == 0) {
        freopen("watch.txt", "w", stdout);
        execl(RINGWARD_CHECK_BINARY, "ringward-check", "watch", (char *)NULL);
        // Reached only if execl fails; 127 then shows in the exit status.
        _exit(127);
    }
    ASSERT_GT(child, 0);
    // Waits until the watch prints that it runs until Ctrl-C, so the signal arrives only after it
    // says it takes it.
    for (int waited = 0; test::ReadFile("watch.txt").find("until:    Ctrl-C") == std::string::npos;
         waited++) {
        ASSERT_LT(waited, kWaitLimitPolls) << test::ReadFile("watch.txt");
        usleep(kPollMicroseconds);
    }
    kill(child, SIGINT);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A normal exit, not death by the signal, shows SIGINT was handled.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string watched = test::ReadFile("watch.txt");
    // No call came, so no call handle is released; only the line and the shutdown.
    EXPECT_NE(watched.find("ended: Ctrl-C, after 0 messages\nreleased: lineClose: 0\n"
                           "released: lineShutdown: 0\n"),
              std::string::npos)
        << watched;
}

} // namespace
