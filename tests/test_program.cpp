// The built Linux program, run headless with scripts: start-up order and its failures, the
// Start/Stop switch, Exit, About, whole calls, and the exit code, as a tester would run it.
#include "support.h"
#include "wave_files.h"

#include <signal.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef RINGWARD_BINARY
#error "RINGWARD_BINARY names the program under test"
#endif

namespace {

const char kStartLine[] = "\nStarting screening calls at Mon Dec 07 14:47:29 2026\n";

class ProgramTest : public test::Machine {
  protected:
    void SetUp() override {
        Machine::SetUp();
        WriteWorkingFiles();
    }

    // The lists and messages of a working directory, in the current directory.
    void WriteWorkingFiles() {
        test::WriteFile("Accept Always.txt", "// friends\n555-010-4477\n");
        test::WriteFile("Block.txt", "555-019-8811 @ Go Away.wav\n900\nP\n");
        zap = test::Samples(4000, 1);
        goAway = test::Samples(8000, 3);
        test::WriteFile("ZapMessage.wav", test::PcmWave(1, 8000, 16, zap));
        test::WriteFile("AnonCallerMessage.wav", test::PcmWave(1, 8000, 16, test::Samples(800)));
        test::WriteFile("Go Away.wav", test::PcmWave(1, 8000, 16, goAway));
    }

    // Runs the program on script; fills out, err and returns the exit code.
    int Run(const std::string &script, const std::string &options = "") {
        test::WriteFile("script.txt", script);
        std::string command = std::string("timeout 30 ") + RINGWARD_BINARY +
                              " --script script.txt " + options + " >out.txt 2>err.txt";
        int status = system(command.c_str());
        out = test::ReadFile("out.txt");
        err = test::ReadFile("err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string out, err, zap, goAway;
};

TEST_F(ProgramTest, StartStopStartWritesTwoStartLinesAndExitEndsWithZero) {
    EXPECT_EQ(Run("at 1 press start\nat 2 press stop\nat 3 press start\nat 4 press stop\n"
                  "at 5 press exit\n"),
              0)
        << err;
    EXPECT_EQ(test::ReadFile("EventLog.txt"),
              std::string(kStartLine) + "\nStarting screening calls at Mon Dec 07 14:47:31 2026\n");
    EXPECT_EQ(err, "");
    EXPECT_TRUE(test::FileExists("Calls Received.txt"));
}

TEST_F(ProgramTest, ExitIsRefusedWhileScreening) {
    EXPECT_EQ(Run("at 1 press start\nat 2 press exit\nat 3 ok\nat 4 escape\nat 5 ok\n"
                  "at 6 close\nat 7 ok\nat 8 press stop\nat 9 escape\n"),
              0)
        << err;
    const std::string refusal = "box owner=\"Ringward\" caption=\"Ringward\" style=0x10010 "
                                "text=\"Please stop screening calls first.\"\n";
    EXPECT_EQ(err,
              "[      2.000] " + refusal + "[      4.000] " + refusal + "[      6.000] " + refusal);
}

TEST_F(ProgramTest, IdokAndAboutLeaveTheProgramRunning) {
    EXPECT_EQ(Run("at 1 command 1\nat 3 about\nat 4 escape\nat 5 syscommand 0x1F\n"
                  "at 6 enter\nat 7 press exit\n"),
              0)
        << err;
    EXPECT_EQ(err, "");
}

TEST_F(ProgramTest, BlockedAndAllowedCallsEndToEnd) {
    mkdir("played", 0755);
    EXPECT_EQ(Run("at 1 press start\n"
                  "at 2 call number=\"555-019-8811\" name=\"PEST, INC\"\n"
                  "at 30 call number=\"555-010-4477\" name=\"MOM\" rings=2\n"
                  "at 60 press stop\nat 61 press exit\n",
                  "--played played"),
              0)
        << err;
    EXPECT_EQ(test::ReadFile("Calls Received.txt"),
              "12/07/2026 14:47:32,   PEST; INC       ,   555-019-8811,   Blocked\n"
              "12/07/2026 14:48:00,   MOM             ,   555-010-4477,   Allowed\n");
    std::string played = test::ReadFile("played/1-Go Away.wav");
    EXPECT_EQ(played, test::PcmWave(1, 8000, 16, goAway));
    EXPECT_NE(out.find("Call 1 answered"), std::string::npos) << out;
}

TEST_F(ProgramTest, ASecondRunAppendsToBothLogs) {
    const std::string script = "at 1 press start\n"
                               "at 2 call number=\"555-010-4477\" name=\"MOM\" rings=1\n"
                               "at 20 press stop\nat 21 press exit\n";
    ASSERT_EQ(Run(script), 0) << err;
    std::string calls = test::ReadFile("Calls Received.txt");
    std::string events = test::ReadFile("EventLog.txt");
    ASSERT_NE(calls, "");
    ASSERT_EQ(Run(script), 0) << err;
    EXPECT_EQ(test::ReadFile("Calls Received.txt"), calls + calls);
    EXPECT_EQ(test::ReadFile("EventLog.txt"), events + events);
}

// A message that a call could not play is named at start-up, its name shown as any text from
// outside; the program goes on, and a blocked caller whose message plays is screened.
TEST_F(ProgramTest, MessagesThatWouldEndTheProgramAreNamedAtStartUpAndScreeningGoesOn) {
    remove("Go Away.wav");
    test::WriteFile("Block.txt", "555-019-8811 @ Go Away.wav\n900\nP\n"
                                 "556 @ \x1b[2J\xc2\x9b"
                                 "31m.wav\n557 @ Go Away.wav\n");
    EXPECT_EQ(Run("boxes auto\nat 1 press start\n"
                  "at 2 call number=\"1-900-555-0142\" name=\"PRIZE LINE\"\n"
                  "at 30 press stop\nat 31 press exit\n"),
              0)
        << err;
    const std::string box = "[      0.000] box owner=none caption=\"Ringward\" style=0x10010 "
                            "text=\"Mon Dec 07 14:47:28 2026\\nRingward: 257, CMF 340: W - "
                            "Message file is missing.\\nfile path: ";
    const std::string rest = "\\nA blocked caller who should hear it ends the program (MLC "
                             "760).\\nGLE = 2\"\n";
    EXPECT_EQ(err, box + "Go Away.wav" + rest + box + "\\x1B[2J\\xC2\\x9B31m.wav" + rest);
    EXPECT_NE(out.find("Call 1 answered"), std::string::npos) << out;
    EXPECT_EQ(test::ReadFile("Calls Received.txt"),
              "12/07/2026 14:47:32,   PRIZE LINE      ,   900-555-0142,   Blocked\n");
}

struct StartupFailure {
    const char *name;
    void (*arrange)();
    const char *script;
    const char *box;
};

TEST_F(ProgramTest, StartupFailuresShowTheirMessageAndEndWithZero) {
    const StartupFailure cases[] = {
        {"unwritable event log", [] { mkdir("EventLog.txt", 0755); }, "",
         "box owner=\"Ringward\" caption=\"Ringward\" style=0x10010 "
         "text=\"Error opening event log file.  Shutting down.\""},
        {"unwritable calls log", [] { mkdir("Calls Received.txt", 0755); }, "",
         "box owner=\"Ringward\" caption=\"Ringward\" style=0x10010 "
         "text=\"Error opening calls received file.  Shutting down.\""},
        {"missing block list", [] { remove("Block.txt"); }, "",
         "box owner=none caption=\"Ringward\" style=0x10010 text=\"Mon Dec 07 14:47:28 "
         "2026\\nRingward: 0, OID 300: F - Error opening Block.txt file.\\nGLE = 2\""},
        {"no modem", [] {}, "machine none\n",
         "box owner=none caption=\"Ringward\" style=0x10010 text=\"Mon Dec 07 14:47:28 "
         "2026\\nRingward: 0, IVM 580: F - No Agere voice modem found or voice modem "
         "busy.\\nGLE = 0\""},
    };
    for (const StartupFailure &c : cases) {
        ASSERT_EQ(mkdir(c.name, 0755), 0);
        ASSERT_EQ(chdir(c.name), 0);
        WriteWorkingFiles();
        c.arrange();
        EXPECT_EQ(Run(std::string("boxes auto\n") + c.script), 0) << c.name << "\n" << err;
        EXPECT_NE(err.find(c.box), std::string::npos) << c.name << "\n" << err;
        ASSERT_EQ(chdir(".."), 0);
    }
}

TEST_F(ProgramTest, EventLogFailureTouchesNothingElse) {
    mkdir("EventLog.txt", 0755);
    EXPECT_EQ(Run("boxes auto\n"), 0) << err;
    EXPECT_FALSE(test::FileExists("Calls Received.txt"));
    EXPECT_EQ(out.find("opened"), std::string::npos) << out; // the line was never opened
}

TEST_F(ProgramTest, ScreenSwitchStartsScreeningOnceStartUpHasSucceeded) {
    EXPECT_EQ(Run("at 2 call number=\"555-019-8811\" name=\"PEST, INC\"\n"
                  "at 60 press stop\nat 61 press exit\n",
                  "--screen"),
              0)
        << err;
    EXPECT_EQ(test::ReadFile("EventLog.txt").substr(0, 54),
              "\nStarting screening calls at Mon Dec 07 14:47:28 2026\n");
    EXPECT_NE(test::ReadFile("Calls Received.txt").find("555-019-8811,   Blocked"),
              std::string::npos);
    EXPECT_EQ(err, "");
    // A start-up that fails ends as it would without the switch: nothing is screened.
    remove("Block.txt");
    remove("EventLog.txt");
    EXPECT_EQ(Run("boxes auto\n", "--screen"), 0) << err;
    EXPECT_NE(err.find("OID 300"), std::string::npos) << err;
    EXPECT_EQ(test::ReadFile("EventLog.txt").find("Starting"), std::string::npos);
}

// Windows ends the session, whatever the switch says: one line says why, and the program ends
// in order. SIGTERM and SIGHUP are a shutdown and a sign-out.
TEST_F(ProgramTest, SessionEndEndsInOrderAfterOneLine) {
    const struct {
        const char *how;
        const char *why;
    } cases[] = {
        {"end-session", "shut down or restart"},
        {"end-session logoff", "the user signs out"},
        {"signal TERM", "shut down or restart"},
        {"signal HUP", "the user signs out"},
    };
    for (const auto &c : cases) {
        remove("EventLog.txt");
        EXPECT_EQ(Run(std::string("at 1 press start\nat 2 ") + c.how + "\n"), 0) << c.how << err;
        EXPECT_EQ(err, "") << c.how; // no box
        EXPECT_NE(out.find("] Line 0 closed"), std::string::npos) << c.how << out;
        EXPECT_EQ(test::ReadFile("EventLog.txt"), std::string(kStartLine) +
                                                      "\nWindows is ending the session (" + c.why +
                                                      "); ending at Mon Dec 07 14:47:30 2026\n")
            << c.how;
    }
}

// Runs the program on script in the background, with the real clock, its notes into outFile.
pid_t StartInBackground(const std::string &script, const std::string &outFile) {
    test::WriteFile("background.txt", script);
    pid_t child = fork();
    if (child == 0) {
        freopen(outFile.c_str(), "w", stdout);
        execl(RINGWARD_BINARY, RINGWARD_BINARY, "--script", "background.txt", "--clock", "real",
              (char *)nullptr);
        _exit(127);
    }
    return child;
}

// Waits (up to a minute: never a measure of speed) until file holds text.
bool WaitForText(const std::string &file, const std::string &text) {
    for (int i = 0; i < 6000; i++) {
        if (test::ReadFile(file).find(text) != std::string::npos)
            return true;
        usleep(10000);
    }
    return false;
}

TEST_F(ProgramTest, ASecondStartInTheFolderBringsTheFirstToTheFrontAndEnds) {
    // The first program, minimised, then screening: its start line says it is up.
    pid_t first =
        StartInBackground("at 0 minimize\nat 0.1 press start\nat 3600 press exit\n", "first.txt");
    ASSERT_TRUE(WaitForText("EventLog.txt", "Starting screening calls"))
        << test::ReadFile("first.txt");
    std::string events = test::ReadFile("EventLog.txt");

    EXPECT_EQ(Run("at 1 press start\n"), 0) << err;
    EXPECT_EQ(out, ""); // its line never opened
    EXPECT_EQ(err, ""); // no box
    EXPECT_TRUE(WaitForText("first.txt", "] window \"Ringward\" restored at the request of"))
        << test::ReadFile("first.txt");
    EXPECT_TRUE(WaitForText("first.txt", "] window \"Ringward\" brought to the front"));
    EXPECT_EQ(test::ReadFile("EventLog.txt"), events); // nothing of the second's

    // The folder is known by what it is, not by how it is spelt: renamed under the running
    // program (as Linux allows; on Windows an 8.3 name or a link spells it otherwise), it is
    // still the first program's.
    char *here = getcwd(NULL, 0);
    ASSERT_NE(here, nullptr);
    std::string spelt = std::string(here) + "-renamed";
    ASSERT_EQ(::rename(here, spelt.c_str()), 0);
    EXPECT_EQ(Run("at 1 press start\nat 2 press exit\n"), 0) << err;
    EXPECT_EQ(out, ""); // its line never opened
    ASSERT_EQ(::rename(spelt.c_str(), here), 0);
    free(here);
    EXPECT_EQ(test::ReadFile("EventLog.txt"), events);

    // In another folder a program starts as usual beside the first.
    ASSERT_EQ(mkdir("other", 0755), 0);
    ASSERT_EQ(chdir("other"), 0);
    WriteWorkingFiles();
    EXPECT_EQ(Run("at 1 press start\nat 2 press stop\nat 3 press exit\n"), 0) << err;
    EXPECT_NE(out.find("] Line 0 ("), std::string::npos) << out;
    EXPECT_EQ(test::ReadFile("EventLog.txt"), kStartLine);
    ASSERT_EQ(chdir(".."), 0);

    kill(first, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

struct BadRun {
    const char *name;
    const char *script;
    const char *options;
    const char *error;
};

TEST_F(ProgramTest, BadScriptsAndOptionsAreRefusedWithCode2) {
    const BadRun cases[] = {
        {"bad line", "at x press start\n", "",
         "ringward: script.txt:1: a time is needed: \"at SECONDS\" or \"+SECONDS\"\n"},
        {"unknown action", "at 1 dance\n", "",
         "ringward: script.txt:1: unknown action \"dance\"\n"},
        {"mistyped fail", "at 1 fail lineAnwser 0\n", "",
         "ringward: script.txt:1: fail: lineAnwser is not a platform function that can fail\n"},
        {"no time at all", "at nan press start\n", "",
         "ringward: script.txt:1: a time is needed: \"at SECONDS\" or \"+SECONDS\"\n"},
        {"endless script", "", "--script /dev/zero", "ringward: /dev/zero is not a regular file\n"},
        {"script that waits", "", "--script fifo", "ringward: fifo is not a regular file\n"},
        {"folder for a script", "", "--script .", "ringward: . is a folder, not a file\n"},
        {"endless machine", "", "--machine /dev/zero",
         "ringward: --machine /dev/zero is not a regular file\n"},
        {"script ends early", "at 1 press start\n", "",
         "ringward: the script has ended, but the program is still running\n"},
        {"unknown option", "", "--colour", "ringward: unknown option --colour\n"},
        {"no such day", "", "--start 2026-02-30T10:00:00", "ringward: --start needs"},
        {"text after the time", "", "--start 2026-02-03T10:00:00Z", "ringward: --start needs"},
        {"year 0", "", "--start 0000-01-01T00:00:00", "ringward: --start needs"},
        {"a call never placed", "at 1 hangup 7\n", "",
         "ringward: script.txt:1: no call 7 is placed on an earlier line\n"},
        {"a session ending otherwise", "at 1 end-session now\n", "",
         "ringward: script.txt:1: end-session: shutdown or logoff\n"},
        {"a Windows switch", "", "/screen", "ringward: unknown option /screen\n"},
    };
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    for (const BadRun &c : cases) {
        EXPECT_EQ(Run(c.script, c.options), 2) << c.name;
        EXPECT_EQ(err.substr(0, strlen(c.error)), c.error) << c.name << "\n" << err;
    }
}

// A script that ends while the line is down ends the run: the program would only try again
// every half minute, for ever. Each try comes once more after the machine's last event, and a
// device that takes a line again only later (reopen-after) is waited for.
TEST_F(ProgramTest, AScriptThatEndsWhileTheLineIsDownEndsTheRun) {
    const struct {
        const char *machine;
        const char *event;
        const char *lastReport;
    } cases[] = {
        {"", "remove-device 0", "MLC 820"},
        {"", "close-line", "ROL 300"},
        {"device key='SYSTEM\\a' manufacturer='Agere Systems' reopen-after=45\n", "close-line",
         "ROL 300"},
    };
    for (const auto &c : cases) {
        remove("EventLog.txt");
        EXPECT_EQ(
            Run(std::string(c.machine) + "boxes auto\nat 1 press start\nat 5 " + c.event + "\n"), 2)
            << c.machine << c.event;
        EXPECT_EQ(err.substr(err.rfind("\nringward: ") + 1),
                  "ringward: the script has ended, but the program is still running\n")
            << err;
        std::string log = test::ReadFile("EventLog.txt");
        size_t last = log.rfind("\nRingward: ");
        ASSERT_NE(last, std::string::npos) << log;
        EXPECT_NE(log.find(c.lastReport, last), std::string::npos) << log;
    }
}

// A caller's name is one line of standard output however it is made, and a reader of that output
// who goes away (a pipe into head) does not end the run.
TEST_F(ProgramTest, NotesAreOneLineEachAndAClosedOutputDoesNotEndTheRun) {
    test::WriteFile("script.txt", "boxes auto\nat 1 press start\n"
                                  "at 2 call number=\"555-019-8811\" "
                                  "name=\"PEST\\n[      9.000] Call 9 answered\\x1b[2J\"\n"
                                  "at 60 press stop\nat 61 press exit\n");
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    close(pipeEnds[0]); // nobody reads: every note is written into a broken pipe
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], 1);
        execl(RINGWARD_BINARY, RINGWARD_BINARY, "--script", "script.txt", (char *)nullptr);
        _exit(127);
    }
    close(pipeEnds[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(test::ReadFile("Calls Received.txt").find("Blocked"), std::string::npos);

    EXPECT_EQ(Run(test::ReadFile("script.txt")), 0) << err;
    EXPECT_NE(out.find("PEST\\n[      9.000] Call 9 answered\\x1B[2J"), std::string::npos) << out;
    EXPECT_EQ(out.find("\n[      9.000]"), std::string::npos) << out;
}

} // namespace
