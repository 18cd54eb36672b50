// What ringward-check writes and what it shows: the report's page never takes the place of a
// file of the program's, of the log it reads or of any file it did not write, whatever name
// leads there, and reaches its place whole or not at all; no byte of a caller's text, a file or
// a path reaches the terminal outside printable ASCII, in the checker and in the Linux
// program's notes; and the answers of watch, modem and the folder check at their edges.
#include "check/report.h"
#include "check_run.h"
#include "common/shown.h"
#include "platform/sim/front/script_runner.h"
#include "program_run.h"
#include "support.h"
#include "wave_files.h"

#include <glob.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef RINGWARD_BINARY
#error "RINGWARD_BINARY names the program under test"
#endif

namespace {

const char kRecord[] = "12/07/2026 14:48:10,   PEST; INC       ,   555-019-8811,   Blocked\n";

// The program's files here, a log of its calls, a note of the user's, and in "old/" a log with
// lists of its own.
void WriteFolders() {
    test::WriteFile("Accept Always.txt", "555-010\n");
    test::WriteFile("Block.txt", "900\n555 @ Bye.snd\n");
    test::WriteFile("Bye.snd", test::PcmWave(1, 8000, 16, test::Samples(80)));
    test::WriteFile("ZapMessage.wav", test::PcmWave(1, 8000, 16, test::Samples(80)));
    test::WriteFile("EventLog.txt", "an event\n");
    test::WriteFile("Calls Received.txt", kRecord);
    test::WriteFile("notes.txt", "my notes\n");
    mkdir("old", 0755);
    test::WriteFile("old/Calls.txt", kRecord);
    test::WriteFile("old/Block.txt", "900 @ x.snd\n");
    test::WriteFile("old/x.snd", "a message\n");
}

// The new files a page is written into, wherever they were left.
std::vector<std::string> LeftOver() {
    std::vector<std::string> found;
    for (const char *pattern : {"ringward-check-*.tmp", "old/ringward-check-*.tmp"}) {
        glob_t matches;
        if (glob(pattern, 0, NULL, &matches) == 0)
            found.insert(found.end(), matches.gl_pathv, matches.gl_pathv + matches.gl_pathc);
        globfree(&matches);
    }
    return found;
}

struct PageCase {
    const char *what;
    void (*arrange)();
    std::vector<std::string> args; // after "report"
    const char *kept;              // a file that must stay as it was
    const char *said;              // standard error
};

const PageCase kRefusals[] = {
    {"a symbolic link to a list",
     [] { symlink("Block.txt", "page.html"); },
     {"--html", "page.html"},
     "Block.txt",
     "ringward-check: page.html is the program's list Block.txt; the page goes elsewhere\n"},
    {"a hard link to a list",
     [] { link("Accept Always.txt", "page.html"); },
     {"--html", "page.html"},
     "Accept Always.txt",
     "ringward-check: page.html is the program's list Accept Always.txt; the page goes "
     "elsewhere\n"},
    {"a link to a message",
     [] { symlink("ZapMessage.wav", "page.html"); },
     {"--html", "page.html"},
     "ZapMessage.wav",
     "ringward-check: page.html is the program's message ZapMessage.wav; the page goes "
     "elsewhere\n"},
    {"a link to a log",
     [] { symlink("EventLog.txt", "page.html"); },
     {"--html", "page.html"},
     "EventLog.txt",
     "ringward-check: page.html is the program's log EventLog.txt; the page goes elsewhere\n"},
    {"the log read, spelt otherwise",
     [] {},
     {"old/Calls.txt", "--html", "./old/Calls.txt"},
     "old/Calls.txt",
     "ringward-check: ./old/Calls.txt is the log being read; the page goes elsewhere\n"},
    {"the log read, by a link",
     [] { symlink("old/Calls.txt", "page.html"); },
     {"old/Calls.txt", "--html", "page.html"},
     "old/Calls.txt",
     "ringward-check: page.html is the log being read; the page goes elsewhere\n"},
    {"a message named without .wav",
     [] {},
     {"--html", "Bye.snd"},
     "Bye.snd",
     "ringward-check: Bye.snd is the message Bye.snd that a list names; the page goes "
     "elsewhere\n"},
    {"a message the log's own lists name",
     [] { symlink("old/x.snd", "page.html"); },
     {"old/Calls.txt", "--html", "page.html"},
     "old/x.snd",
     "ringward-check: page.html is the message old/x.snd that a list names; the page goes "
     "elsewhere\n"},
    {"a file it did not write",
     [] {},
     {"--html", "notes.txt"},
     "notes.txt",
     "ringward-check: notes.txt is a file that ringward-check did not write, and it replaces "
     "only its own; the page goes elsewhere\n"},
    {"a stream of a list",
     [] {},
     {"--html", "Block.txt:page"},
     "Block.txt",
     "ringward-check: Block.txt:page has a colon after its drive, which on Windows names a "
     "stream of another file; the page goes elsewhere\n"},
    {"a folder",
     [] { mkdir("pages", 0755); },
     {"--html", "pages"},
     "notes.txt",
     "ringward-check: pages is a folder; the page goes elsewhere\n"},
};

class CheckSafeTest : public test::Machine {};

TEST_F(CheckSafeTest, APageNeverTakesThePlaceOfAFileItDidNotWrite) {
    for (const PageCase &c : kRefusals) {
        EXPECT_EQ(system("rm -rf ./*"), 0);
        WriteFolders();
        c.arrange();
        std::string before = test::ReadFile(c.kept);
        std::vector<std::string> args = {"report"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        test::CheckRun run = test::RunCheckTool(args);
        EXPECT_EQ(run.code, 2) << c.what;
        EXPECT_EQ(run.err, c.said) << c.what;
        EXPECT_EQ(run.out, "") << c.what; // refused before the log is read
        EXPECT_EQ(test::ReadFile(c.kept), before) << c.what;
        EXPECT_EQ(LeftOver(), std::vector<std::string>()) << c.what;
    }
}

TEST_F(CheckSafeTest, APageIsWrittenWholeAndReplacesOnlyAPageOfItsOwn) {
    WriteFolders();
    test::CheckRun run = test::RunCheckTool({"report", "--html", "page.html"});
    ASSERT_EQ(run.code, 0) << run.err;
    std::string first = test::ReadFile("page.html");
    EXPECT_EQ(first.substr(0, strlen(kPageMarker)), kPageMarker);
    EXPECT_NE(first.find("1 call from 12/07/2026 14:48:10"), std::string::npos);

    // Its own page is replaced, by a new file: a hard link to the old one keeps the old page.
    link("page.html", "kept.html");
    test::WriteFile("Calls Received.txt", std::string(kRecord) + kRecord);
    EXPECT_EQ(test::RunCheckTool({"report", "--html", "page.html"}).code, 0);
    EXPECT_NE(test::ReadFile("page.html").find("2 calls from"), std::string::npos);
    EXPECT_EQ(test::ReadFile("kept.html"), first);

    // A page that cannot be written whole, or put in place, leaves the old one as it was.
    std::string second = test::ReadFile("page.html");
    sim::FailCall("_write", ERROR_DISK_FULL);
    run = test::RunCheckTool({"report", "--html", "page.html"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "ringward-check: cannot write page.html\n");
    sim::FailCall("MoveFileExA", ERROR_ACCESS_DENIED);
    EXPECT_EQ(test::RunCheckTool({"report", "--html", "page.html"}).code, 2);
    EXPECT_EQ(test::ReadFile("page.html"), second);
    EXPECT_EQ(LeftOver(), std::vector<std::string>());
}

// ---- The terminal ---------------------------------------------------------------------------

// A C1 control sequence in UTF-8 that clears an xterm and leaves a verdict of its own.
const char kHostile[] = "\xc2\x9b"
                        "2J\xc2\x9b"
                        "HAllowed!";
const char kHostileShown[] = "\\xC2\\x9B2J\\xC2\\x9BHAllowed!";

// Every byte printable ASCII or a line end.
bool Printable(const std::string &text) {
    for (unsigned char c : text)
        if ((c < 0x20 || c > 0x7E) && c != '\n')
            return false;
    return true;
}

struct ShownCase {
    const char *what;
    void (*arrange)();
    std::vector<std::string> args;
};

const std::string kHostileLog = std::string("calls") + kHostile + ".txt";

const ShownCase kShownCases[] = {
    {"number", [] {}, {"number", "555-019-8811", "--name", kHostile}},
    {"watch",
     [] {
         sim::LoadDefaultMachine();
         test::program::CallAt(1000, "555-019-8811", kHostile, 2);
     },
     {"watch", "--seconds", "30"}},
    {"replay", [] { test::WriteFile(kHostileLog, kRecord); }, {"replay", kHostileLog}},
    {"report", [] { test::WriteFile(kHostileLog, kRecord); }, {"report", kHostileLog}},
    {"the folder check", [] {}, {kHostileLog}},
};

TEST_F(CheckSafeTest, NoByteOfACallerOrAFileReachesTheTerminalUnescaped) {
    for (const ShownCase &c : kShownCases) {
        test::BackToBoot();
        test::WriteFile("Block.txt", "555-019\n");
        c.arrange();
        test::CheckRun run = test::RunCheckTool(c.args);
        EXPECT_TRUE(Printable(run.out)) << c.what << "\n" << run.out;
        EXPECT_TRUE(Printable(run.err)) << c.what << "\n" << run.err;
        EXPECT_NE((run.out + run.err).find(kHostileShown), std::string::npos) << c.what << "\n"
                                                                              << run.out << run.err;
    }
    // The record as the log would get it, every byte escaped that is not printable.
    std::string record = test::RunCheckTool({"number", "555-019-8811", "--name", "A\\B\xe9"})
                             .LineStarting("record:");
    EXPECT_NE(record.find(",   A\\\\B\\xE9            ,   555-019-8811,   Blocked"),
              std::string::npos)
        << record;
}

TEST_F(CheckSafeTest, TheLinuxProgramsNotesShowNoByteOfACallerUnescaped) {
    test::program::WriteStandardFiles();
    test::WriteFile("script.txt", "boxes auto\nat 1 press start\nat 2 call number=\"555-019-8811\" "
                                  "name=\"\\xc2\\x9b2J\\xc2\\x9bHAllowed!\\n\" rings=1\n"
                                  "at 30 press stop\nat 31 press exit\n");
    std::string command =
        std::string("timeout 30 ") + RINGWARD_BINARY + " --script script.txt >out.txt 2>err.txt";
    int status = system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << test::ReadFile("err.txt");
    std::string notes = test::ReadFile("out.txt");
    EXPECT_TRUE(Printable(notes)) << notes;
    EXPECT_NE(notes.find(std::string(kHostileShown) + "\\n"), std::string::npos) << notes;
}

struct ShownBytesCase {
    std::string text;
    int escapes;
    size_t room;
    const char *shown;
};

TEST(ShownTest, EveryByteOutsidePrintableAsciiIsEscaped) {
    const ShownBytesCase cases[] = {
        {std::string("a\"b\\c\n\x7f\x80\xff\0", 10), SHOW_QUOTED, 64,
         "a\\\"b\\\\c\\x0A\\x7F\\x80\\xFF\\x00"},
        {"a\"b\\c\n\r\t", SHOW_BACKSLASH | SHOW_NAMED_CONTROLS, 64, "a\"b\\\\c\\n\\r\\t"},
        {"C:\\calls\x9b.txt", SHOW_BYTES_ONLY, 64, "C:\\calls\\x9B.txt"},
        {"ab\x01", SHOW_QUOTED, 6, "ab"}, // an escape that no longer fits is left out whole
    };
    for (const ShownBytesCase &c : cases) {
        char out[64];
        size_t shown = ShowBytes(c.text.data(), c.text.size(), c.escapes, out, c.room);
        EXPECT_STREQ(out, c.shown);
        EXPECT_EQ(shown, c.room == 64 ? c.text.size() : 2u) << c.shown;
    }
}

// ---- The edges of watch, modem and the folder check --------------------------------------------

TEST_F(CheckSafeTest, NoLineDeviceToWatchEndsWithOne) {
    test::CheckRun run = test::RunCheckTool({"watch", "--line", "0"});
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_EQ(run.LineStarting("watching:"), "watching: the system has no line device");
}

TEST_F(CheckSafeTest, ATelephonySystemThatFillsNothingInIsSaidToDoSo) {
    // Wine's own telephony: lineInitializeExA returns 0 and leaves every output as it was.
    sim::LoadDefaultMachine();
    sim::FailCall("lineInitializeExA", 0);
    test::CheckRun run = test::RunCheckTool({"modem"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.LineStarting("telephony:"),
              "telephony: lineInitializeExA returned 0 but filled in nothing: no count of line "
              "devices (the program goes on with 0) and no version (0x00020002 (2.2) is only "
              "the one asked for)");
    EXPECT_EQ(run.Lines().back(), "no usable modem: the program reports \"IVM 580\" and ends");
    sim::FailCall("lineInitializeExA", 0);
    EXPECT_EQ(test::RunCheckTool({"watch"}).code, 1);
}

TEST_F(CheckSafeTest, AFolderPathTooLongForItsFilesIsRefused) {
    const size_t kLongest = 975; // the folder, a slash and a 47-character message name: 1023
    for (size_t length : {kLongest, kLongest + 1, (size_t)1100}) {
        std::string path;
        while (path.size() < length) {
            std::string part(std::min<size_t>(200, length - path.size() - (path.empty() ? 0 : 1)),
                             'd');
            path += (path.empty() ? "" : "/") + part;
            mkdir(path.c_str(), 0755);
        }
        test::WriteFile(path + "/Block.txt", "900\n");
        test::WriteFile(path + "/ZapMessage.wav", test::PcmWave(1, 8000, 16, test::Samples(80)));
        test::WriteFile(path + "/AnonCallerMessage.wav",
                        test::PcmWave(1, 8000, 16, test::Samples(80)));
        test::CheckRun run = test::RunCheckTool({path});
        EXPECT_EQ(run.code, length > kLongest ? 2 : 0) << length << "\n" << run.out << run.err;
        std::string refusal = "ringward-check: the folder path is longer than 975 bytes, too "
                              "long for the paths of the files in it\n";
        EXPECT_EQ(run.err, length > kLongest ? refusal : "");
    }
}

struct DeviceCase {
    const char *message; // as Block.txt names it
    const char *device;  // the device Windows opens, or "" for a file
};

TEST_F(CheckSafeTest, EveryNameWindowsOpensAsADeviceIsKnown) {
    const DeviceCase cases[] = {
        {"CONIN$", "CONIN$"},    {"conout$.wav", "CONOUT$"},  {"CON:", "CON"},
        {"NUL:", "NUL"},         {"nul:.wav", "NUL"},         {"COM0.wav", "COM0"},
        {"lpt0", "LPT0"},        {"COM\xb9.wav", "COM\\xB9"}, {"LPT\xb2 .wav", "LPT\\xB2"},
        {"lpt\xb3", "LPT\\xB3"}, {"COM10.wav", ""},           {"CONIN.wav", ""},
        {"COM\xb4.wav", ""},     {"sounds\\NUL", "NUL"},
    };
    for (const DeviceCase &c : cases) {
        test::BackToBoot();
        test::WriteFile("Block.txt", std::string("900 @ ") + c.message + "\n");
        test::WriteFile("ZapMessage.wav", test::PcmWave(1, 8000, 16, test::Samples(80)));
        test::WriteFile("AnonCallerMessage.wav", test::PcmWave(1, 8000, 16, test::Samples(80)));
        std::string said = test::RunCheckTool({}).out;
        std::string device = std::string("named after the Windows device ") + c.device + ",";
        if (c.device[0])
            EXPECT_NE(said.find(device), std::string::npos) << c.message << ": " << said;
        else
            EXPECT_NE(said.find("is missing"), std::string::npos) << c.message << ": " << said;
    }
}

} // namespace
