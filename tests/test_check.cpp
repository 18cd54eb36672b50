// ringward-check [DIR]: every finding on a folder that has it and on the same folder without
// the fault, the notes that are no findings, the exit codes, and the built program's output.
#include "check_run.h"
#include "platform/sim/front/script_runner.h"
#include "support.h"
#include "wave_files.h"

#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#ifndef RINGWARD_CHECK_BINARY
#error "RINGWARD_CHECK_BINARY names the checker under test"
#endif

namespace {

using Files = std::map<std::string, std::string>; // name: content; "" with kRemove: no file

// This is a marker content, not a file: CheckWith writes no file whose content equals it. A change
// that maps a base file's name to it therefore leaves that file out of the folder.
const char kRemove[] = "\x01remove";

// Builds an 800-sample PCM wave. Its defaults are the format of the base folder's messages, which
// the clean-folder summary test checks with no findings.
std::string Wave(uint16_t channels = 1, uint32_t rate = 8000, uint16_t bits = 16) {
    return test::PcmWave(channels, rate, bits, test::Samples(800));
}

// The folder every case starts from: clean, with both standard messages.
Files BaseFolder() {
    // Names are relative to the folder "case". Go Away.wav is present, so a block entry naming it
    // has its message; it counts as the third message in the clean summary.
    return {{"Accept Always.txt", "// friends\n212-555-0100\n"},
            {"Block.txt", "// pests\n900\nP\n"},
            {"ZapMessage.wav", Wave()},
            {"AnonCallerMessage.wav", Wave()},
            {"Go Away.wav", Wave()}};
}

// Returns text n times over; an n of 0 or less gives an empty string.
std::string Repeat(const std::string &text, int n) {
    std::string out;
    for (int i = 0; i < n; i++)
        out += text;
    return out;
}

// n entries 9100000, 9100001, ... one a line, after comments comment lines.
std::string Entries(int n, int comments = 0) {
    std::string text = Repeat("// note\n", comments);
    for (int i = 0; i < n; i++)
        text += std::to_string(9100000 + i) + "\n";
    return text;
}

// Each byte is followed by a zero byte, which is UTF-16 little-endian only for single-byte
// characters. The mark puts the bytes FF FE in front: "9\n" with the mark becomes FF FE '9' 0 '\n'
// 0.
std::string Utf16(const std::string &text, bool mark) {
    std::string out = mark ? "\xFF\xFE" : "";
    for (char c : text)
        out += std::string(1, c) + '\0';
    return out;
}

// For each case, the checker runs once on the base folder with faulty applied and once with clean
// applied. An empty clean map leaves the base folder as it is, which must have no finding of this
// kind.
struct FindingCase {
    const char *what;
    Files faulty;     // over the base folder
    Files clean;      // the same folder without the fault
    std::string line; // the output line of the fault begins with it
    // A note case must still exit with 0, and every other case with 1.
    bool note;        // a note: worth knowing, no finding
};

// 54 characters, more than the 47 a message name keeps.
const std::string kLongName = Repeat("a", 50) + ".wav";
// The clean case also writes this file, so its message exists under the name the program looks
// for.
const std::string kLongestName = Repeat("a", 43) + ".wav"; // 47 characters: kept whole

// Each case runs on a fresh folder, so their order does not matter. Its line only has to begin an
// output line, so it may stop short of the finding's full wording.
const FindingCase kCases[] = {
    {"a word gives no entry",
     {{"Accept Always.txt", "212-555-0100\nPRIVATE\n"}},
     {},
     "Accept Always.txt:2: \"PRIVATE\" gives no entry: it holds no digits",
     false},
    {"a lone n",
     {{"Block.txt", "900\nn\n"}},
     {{"Block.txt", "900\nN\n"}},
     "Block.txt:2: \"n\" gives no entry: a lone n is dropped",
     false},
    {"a single digit",
     {{"Block.txt", "7\n900\n"}},
     {{"Block.txt", "777\n900\n"}},
     "Block.txt:1: \"7\" gives no entry: a single digit is dropped",
     false},
    {"no number before the @",
     {{"Block.txt", "@ Go Away.wav\n900\n"}},
     {{"Block.txt", "555 @ Go Away.wav\n900\n"}},
     "Block.txt:1: \"@ Go Away.wav\" gives no entry: there is no number before",
     false},
    {"an eleven-digit number with its 1",
     {{"Accept Always.txt", "1-212-555-0100\n"}},
     {},
     "Accept Always.txt:1: note: \"1-212-555-0100\" is entry 2125550100: the leading 1",
     true},
    {"eleven digits without the 1",
     {{"Block.txt", "28005551234\n"}},
     {{"Block.txt", "8005551234\n"}},
     "Block.txt:1: \"28005551234\" is entry 28005551234: eleven digits",
     false},
    {"more than 30 digits",
     {{"Block.txt", "900\n" + Repeat("9", 34) + "\n"}},
     {{"Block.txt", "900\n011" + Repeat("9", 27) + "\n"}},
     "Block.txt:2: \"" + Repeat("9", 34) + "\" is entry " + Repeat("9", 30) +
         ": only the first 30 digits count",
     false},
    {"a prefix with its 1",
     {{"Block.txt", "1-900\n"}},
     {{"Block.txt", "900\n"}},
     "Block.txt:1: \"1-900\" is entry 1900: callers' eleven-digit numbers lose",
     false},
    {"a comment after the number",
     {{"Accept Always.txt", "212-555-0100 // mom 2\n"}},
     {},
     "Accept Always.txt:1: \"212-555-0100 // mom 2\" is entry 21255501002: \"//\"",
     false},
    {"an @ in the accept list",
     {{"Accept Always.txt", "212-555-0100 @ x2.wav\n"}},
     {},
     "Accept Always.txt:1: \"212-555-0100 @ x2.wav\" is entry 21255501002: \"@\" means",
     false},
    {"letters",
     {{"Block.txt", "900-CALL-NOW\n"}},
     {{"Block.txt", "900-2255-669\n"}},
     "Block.txt:1: \"900-CALL-NOW\" is entry 900: letters are dropped",
     false},
    {"a line read in pieces",
     {{"Accept Always.txt", "212-555-0100" + Repeat(" ", 121) + "212-555-0199\n"}},
     {{"Accept Always.txt", "212-555-0100\n212-555-0199\n"}},
     "Accept Always.txt:1: is longer than 133 characters: the program reads 133 at a time, and "
     "reads \"212-555-0199\" as a line of its own",
     false},
    {"a message name cut at 47",
     {{"Block.txt", "900 @ " + kLongName + "\n"}},
     {{"Block.txt", "900 @ " + kLongestName + "\n"}, {kLongestName, Wave()}},
     "Block.txt:1: the message name is cut to its first 47 characters: the program looks for "
     "\"" +
         Repeat("a", 47) + "\"",
     false},
    {"accept entries past 200",
     {{"Accept Always.txt", Entries(250, 3)}},
     {{"Accept Always.txt", Entries(199, 3)}},
     "Accept Always.txt:204: never read: the program stops after 200 entries",
     false},
    {"exactly 200 accept entries",
     {{"Accept Always.txt", Entries(200)}},
     {{"Accept Always.txt", Entries(199)}},
     "Accept Always.txt:200: note: the 200th entry: the program shows \"Limit of 200",
     true},
    {"block entries past 200",
     {{"Block.txt", Entries(210)}},
     {{"Block.txt", Entries(200, 0)}},
     "Block.txt:201: never read: the program stops after 200 entries",
     false},
    {"block lines past 200",
     {{"Block.txt", Entries(250, 10)}},
     {{"Block.txt", Entries(190, 10)}},
     "Block.txt:201: never read: the program reads only 200 lines of Block.txt",
     false},
    {"UTF-16 with a mark",
     {{"Block.txt", Utf16("555-0188\r\n900\r\n", true)}},
     {{"Block.txt", "555-0188\r\n900\r\n"}},
     "Block.txt: saved as UTF-16 (little-endian); the program reads bytes and gets 1 entry from "
     "it: 5 (line 1), which blocks 1 in 10 of all ten-digit numbers (500-555-0199 among them)",
     false},
    {"UTF-16 without a mark",
     {{"Block.txt", Utf16("// pests\r\n900\r\n", false)}},
     {{"Block.txt", "// pests\r\n900\r\n"}},
     "Block.txt: saved as UTF-16 (little-endian); the program reads bytes and gets no entries",
     false},
    {"line ends of CR alone after a comment",
     {{"Block.txt", "// pests\r900\rP\r"}},
     {{"Block.txt", "// pests\r\n900\r\nP\r\n"}},
     "Block.txt: has line ends of CR alone, as old Mac editors and some exports write them; the "
     "program ends a line only at a line feed, so it reads the whole file as one line and gets no "
     "entries from it;",
     false},
    {"line ends of CR alone joining the numbers",
     {{"Block.txt", "555-0188\r900\r800\r"}},
     {{"Block.txt", "555-0188\n900\n800\n"}},
     "Block.txt: has line ends of CR alone, as old Mac editors and some exports write them; the "
     "program ends a line only at a line feed, so it reads the whole file as one line and gets 1 "
     "entry from it: 5550188900800 (line 1), which matches no caller's ten-digit number;",
     false},
    {"a CR inside a line",
     {{"Block.txt", "900\n555\r0188\n"}},
     {{"Block.txt", "900\n555\n"}},
     "Block.txt:2: holds a carriage return that ends no line for the program, which ends lines "
     "only at a line feed: it reads \"555\\x0D0188\" as one line",
     false},
    {"a year",
     {{"Block.txt", "Blocked numbers, 2024\n900\n"}},
     {{"Block.txt", "// Blocked numbers, 2024\n900\n"}},
     "Block.txt:1: \"Blocked numbers, 2024\" is entry 2024: it looks like a year, as in a "
     "spreadsheet's header, so it blocks 1 in 10,000 of all ten-digit numbers (202-455-0199 among "
     "them)",
     false},
    {"a spreadsheet's header",
     {{"Accept Always.txt", "Caller,Line 42\n212-555-0100\n"}},
     {{"Accept Always.txt", "// Caller,Line 42\n212-555-0100\n"}},
     "Accept Always.txt:1: \"Caller,Line 42\" is entry 42: it looks like a spreadsheet's header, "
     "whose letters are dropped and whose digits count, so it lets 1 in 100 of all ten-digit "
     "numbers through (420-555-0199 among them)",
     false},
    {"scientific notation",
     {{"Block.txt", "5.55E+09\n900\n"}},
     {{"Block.txt", "5550100000\n900\n"}},
     "Block.txt:1: \"5.55E+09\" is entry 55509: it looks like a spreadsheet's scientific "
     "notation, whose digits make another number, so it blocks 1 in 100,000 of all ten-digit "
     "numbers (555-095-0199 among them)",
     false},
    {"a block entry of two digits",
     {{"Block.txt", "55\n900\n"}},
     {{"Block.txt", "555\n900\n"}},
     "Block.txt:1: \"55\" is entry 55: it is shorter than 3 digits, so it blocks 1 in 100 of all "
     "ten-digit numbers (550-555-0199 among them)",
     false},
    {"an extension",
     {{"Block.txt", "555 019 8831 ext. 12\n900\n"}},
     {{"Block.txt", "555 019 8831\n900\n"}},
     "Block.txt:1: \"555 019 8831 ext. 12\" is entry 555019883112: the digits of the extension "
     "count as well, so it matches no caller's ten-digit number",
     false},
    {"more digits than a caller's number",
     {{"Block.txt", "555019883112\n900\n"}},
     {{"Block.txt", "5550198831\n900\n"}},
     "Block.txt:1: \"555019883112\" is entry 555019883112: 12 digits: no caller whose number has "
     "ten digits (or eleven with a leading 1) can match it",
     false},
    {"an international number",
     {{"Block.txt", "+44 20 7946 0958\n900\n"}},
     {},
     "Block.txt:1: note: \"+44 20 7946 0958\" is entry 442079460958: 12 digits, an international "
     "number",
     true},
    {"a block list that blocks nobody",
     {{"Block.txt", "// nobody yet\n"}},
     {},
     "Block.txt: the program blocks nobody: it gets no entry from this file",
     false},
    {"a byte-order mark on a comment",
     {{"Block.txt", "\xEF\xBB\xBF// 555 0100 mom\n900\n"}},
     {{"Block.txt", "// 555 0100 mom\n900\n"}},
     "Block.txt:1: begins with a UTF-8 byte-order mark, which the program reads as three "
     "characters of this line, so this comment is read as entry 5550100",
     false},
    {"a harmless byte-order mark",
     {{"Block.txt", "\xEF\xBB\xBF// pests\n900\n"}},
     {},
     "Block.txt:1: note: begins with a UTF-8 byte-order mark",
     true},
    {"a NUL byte",
     {{"Block.txt", std::string("900\n55\0 55\n", 11)}},
     {{"Block.txt", "900\n55 55\n"}},
     "Block.txt:2: holds a NUL byte: the program reads the line only up to it, \"55\"",
     false},
    {"an accept duplicate",
     {{"Accept Always.txt", "212-555-0100\n2125550100\n"}},
     {},
     "Accept Always.txt:2: entry 2125550100 is a duplicate of line 1",
     false},
    {"an accept entry covered",
     {{"Accept Always.txt", "212555\n212-555-0100\n"}},
     {{"Accept Always.txt", "212556\n212-555-0100\n"}},
     "Accept Always.txt:2: entry 2125550100 changes nothing: line 1 (entry 212555)",
     false},
    {"a block duplicate",
     {{"Block.txt", "900\n900 @ Go Away.wav\n"}},
     {{"Block.txt", "900\n901 @ Go Away.wav\n"}},
     "Block.txt:2: entry 900 is a duplicate of line 1, which decides first, so its message "
     "\"Go Away.wav\" never plays",
     false},
    {"a block entry shadowed",
     {{"Block.txt", "900\n900555 @ Go Away.wav\n"}},
     {{"Block.txt", "900555 @ Go Away.wav\n900\n"}},
     "Block.txt:2: entry 900555 never decides: line 1 (entry 900) comes first",
     false},
    {"a block entry accepted anyway",
     {{"Accept Always.txt", "900\n"}, {"Block.txt", "900555\n"}},
     {{"Accept Always.txt", "900555\n"}, {"Block.txt", "900\n"}},
     "Block.txt:1: entry 900555 never blocks anyone: every caller it matches is let through by "
     "Accept Always.txt:1 (entry 900)",
     false},
    {"a missing message",
     {{"Block.txt", "900 @ sounds\\Gone.wav\n"}},
     {{"Block.txt", "900 @ sounds\\Gone.wav\n"}, {"sounds/Gone.wav", Wave()}},
     "Block.txt:1: message \"sounds\\\\Gone.wav\" is missing: a caller who should hear it ends "
     "the program",
     false},
    {"a message that is no WAVE file",
     {{"Go Away.wav", "just text\n"}, {"Block.txt", "900 @ Go Away.wav\n"}},
     {{"Block.txt", "900 @ Go Away.wav\n"}},
     "Block.txt:1: message \"Go Away.wav\" is not a WAVE file (no RIFF \"WAVE\" chunk)",
     false},
    {"a cut-short message",
     {{"Go Away.wav", Wave().substr(0, 200)}, {"Block.txt", "900 @ Go Away.wav\n"}},
     {{"Block.txt", "900 @ Go Away.wav\n"}},
     "Block.txt:1: message \"Go Away.wav\" is cut short",
     false},
    {"a message of 0 Hz",
     {{"Go Away.wav", Wave(1, 0, 16)}, {"Block.txt", "900 @ Go Away.wav\n"}},
     {{"Block.txt", "900 @ Go Away.wav\n"}},
     "Block.txt:1: message \"Go Away.wav\" is 0 Hz mono 16-bit PCM, which the voice modem's "
     "wave device (0) does not play, even through the wave mapper (MMSYSERR_INVALPARAM; the "
     "player shows \"Unsupported wave format.\"): a caller who should hear it ends the program "
     "(\"MLC 760\": \"F - Error playing zap message.\")",
     false},
    {"a message of 0 bits",
     {{"ZapMessage.wav", Wave(1, 8000, 0)}},
     {},
     "ZapMessage.wav: is 8000 Hz mono 0-bit PCM, which the voice modem's wave device (0) does "
     "not play, even through the wave mapper (WAVERR_BADFORMAT",
     false},
    {"a u-law message of 16 kHz, which G.711 does not take",
     {{"AnonCallerMessage.wav",
       test::WaveOf(test::FormatRecord(7, 1, 16000, 16000, 1, 8, ""), test::Samples(800))}},
     {{"AnonCallerMessage.wav",
       test::WaveOf(test::FormatRecord(7, 1, 8000, 8000, 1, 8, ""), test::Samples(800))}},
     "AnonCallerMessage.wav: is u-law, 16000 Hz mono, which the voice modem's wave device (0) "
     "does not play",
     false},
    {"a message named after a device",
     {{"nul.wav", "not opened"}, {"Block.txt", "900 @ nul.wav\n"}},
     {{"null.wav", Wave()}, {"Block.txt", "900 @ null.wav\n"}},
     "Block.txt:1: message \"nul.wav\" is named after the Windows device NUL",
     false},
    {"a device name in other letters",
     {{"Block.txt", "900 @ sounds\\Com1 .WAV\n"}},
     {},
     "Block.txt:1: message \"sounds\\\\Com1 .WAV\" is named after the Windows device COM1",
     false},
    {"no ZapMessage.wav",
     {{"ZapMessage.wav", kRemove}},
     {},
     "ZapMessage.wav: is missing: a caller who should hear it ends the program",
     false},
    {"no AnonCallerMessage.wav",
     {{"AnonCallerMessage.wav", kRemove}},
     {},
     "AnonCallerMessage.wav: is missing: a caller who should hear it ends the program",
     false},
    {"no Block.txt",
     {{"Block.txt", kRemove}},
     {},
     "Block.txt: missing: the program reports \"F - Error opening Block.txt file.\"",
     false},
    {"no Accept Always.txt",
     {{"Accept Always.txt", kRemove}},
     {},
     "Accept Always.txt: note: missing: no caller is let through for sure",
     true},
};

// Each case builds its folder under "case" inside the fixture's fresh directory and runs the
// checker on it there.
class CheckFolderTest : public test::Machine {
  protected:
    // The machine the checker meets by default: a voice modem whose wave device is device 0.
    void SetUp() override {
        // The base SetUp resets the simulated machine, so the default machine can only be loaded
        // after it.
        test::Machine::SetUp();
        sim::LoadDefaultMachine();
    }
    // A fresh folder "case" from the base folder with changes, checked.
    test::CheckRun CheckWith(const Files &changes) {
        // The folder is rebuilt from nothing on each call, so no file from an earlier case is left
        // behind. "sounds" exists so that a case can write "sounds/Gone.wav": WriteFile does not
        // create folders. The results of mkdir are not checked.
        EXPECT_EQ(system("rm -rf case"), 0);
        mkdir("case", 0755);
        mkdir("case/sounds", 0755);
        // A change replaces the base file of the same name or adds a new one. A file whose content
        // is the kRemove marker is skipped, not written.
        Files files = BaseFolder();
        for (const auto &change : changes)
            files[change.first] = change.second;
        for (const auto &file : files)
            if (file.second != kRemove)
                test::WriteFile("case/" + file.first, file.second);
        return test::RunCheckTool({"case"});
    }
};

TEST_F(CheckFolderTest, EachFindingOnAFolderThatHasItAndOneThatHasNot) {
    // Every case is checked both ways. Its description and the checker's output are streamed into
    // each failure message, so one failing case names itself without stopping the others.
    for (const FindingCase &c : kCases) {
        test::CheckRun faulty = CheckWith(c.faulty);
        // An empty result is taken to mean that no output line begins with the case's line.
        EXPECT_NE(faulty.LineStarting(c.line), "") << c.what << "\n" << faulty.out;
        EXPECT_EQ(faulty.code, c.note ? 0 : 1) << c.what << "\n" << faulty.out;

        test::CheckRun clean = CheckWith(c.clean);
        EXPECT_EQ(clean.code, 0) << c.what << " without the fault\n" << clean.out;
        // This is the finding's wording after the first ": ". For "Block.txt:2: \"n\" gives no
        // entry: a lone n is dropped" it is "\"n\" gives no entry: a lone n is dropped", which the
        // clean folder's output must not hold on any line.
        std::string said = c.line.substr(c.line.find(": ") + 2);
        EXPECT_EQ(clean.out.find(said), std::string::npos) << c.what << "\n" << clean.out;
    }
}

// What the device plays, itself or through the wave mapper, is no finding, however it is
// recorded; on a machine without a voice modem the wave mapper decides.
TEST_F(CheckFolderTest, MessagesThatPlayAreNoFinding) {
    // Each file becomes the message of a block entry, so it is checked the way a block entry's
    // message is. Every one of them must leave the checker with exit code 0.
    const std::string playing[] = {
        Wave(2, 44100, 16),
        test::WaveOf(test::FormatRecord(7, 1, 8000, 8000, 1, 8, ""), test::Samples(800)),
        test::WaveOf(test::ExtensiblePcmFormat(1, 8000, 24, 4), test::Samples(900)),
        test::WaveOf(test::FormatRecord(1, 1, 8000, 0, 0, 16, "").substr(0, 16),
                     test::Samples(800)),
        test::WaveOf(test::ImaAdpcmFormat(), test::Samples(512)),
    };
    for (const std::string &file : playing) {
        test::CheckRun run =
            CheckWith({{"Go Away.wav", file}, {"Block.txt", "900 @ Go Away.wav\n"}});
        EXPECT_EQ(run.code, 0) << run.out;
    }
    // With no line device left, the same 0 Hz message as in the cases above is judged by the wave
    // mapper alone. The finding now names the mapper rather than the modem's wave device.
    sim::Reset(); // no line device: the speakers, the preferred device, are asked
    test::CheckRun run =
        CheckWith({{"Go Away.wav", Wave(1, 0, 16)}, {"Block.txt", "900 @ Go Away.wav\n"}});
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_NE(run.LineStarting("Block.txt:1: message \"Go Away.wav\" is 0 Hz mono 16-bit PCM, "
                               "for which the wave mapper finds no device (MMSYSERR_INVALPARAM"),
              "")
        << run.out;
}

TEST_F(CheckFolderTest, ACleanFolderSaysSoInItsSummary) {
    // The comment line gives no entry, so Block.txt's 3 entries are 900, 555-0188 and P. One entry
    // names its own message, and the 3 messages are the two standard ones and Go Away.wav.
    test::CheckRun run = CheckWith({{"Block.txt", "// pests\n900\n555-0188 @ Go Away.wav\nP\n"}});
    EXPECT_EQ(run.code, 0);
    // The whole output is compared, so any extra line, even a note, fails this test.
    EXPECT_EQ(run.out, "checked Accept Always.txt (1 entry), Block.txt (3 entries, 1 with a "
                       "message of its own) and 3 messages: no findings\n");
}

TEST_F(CheckFolderTest, FindingsComeInTheOrderOfFilesAndLines) {
    // Accept's "7" and Block's "n" give no entry, so each list keeps only 900, and removing
    // ZapMessage.wav leaves 2 messages.
    test::CheckRun run = CheckWith({{"Accept Always.txt", "7\n900\n"},
                                    {"Block.txt", "n\n900\n"},
                                    {"ZapMessage.wav", kRemove}});
    std::vector<std::string> lines = run.Lines();
    ASSERT_EQ(lines.size(), 6u) << run.out;
    EXPECT_EQ(lines[0].substr(0, 20), "Accept Always.txt:1:");
    // A finding on a file as a whole comes before that file's line findings. The files come in the
    // order Accept Always.txt, Block.txt, then the messages.
    EXPECT_EQ(lines[1].substr(0, 30), "Block.txt: the program blocks ");
    EXPECT_EQ(lines[2].substr(0, 12), "Block.txt:1:");
    EXPECT_EQ(lines[3].substr(0, 12), "Block.txt:2:");
    EXPECT_EQ(lines[4].substr(0, 15), "ZapMessage.wav:");
    // The summary counts the 5 finding lines above it.
    EXPECT_EQ(lines[5], "checked Accept Always.txt (1 entry), Block.txt (1 entry, 0 with a "
                        "message of its own) and 2 messages: 5 findings");
}

TEST_F(CheckFolderTest, NulBytesAreSaidOnceALineAndAKindAHundredTimesAFile) {
    // 250 lines of NUL bytes, each read in three pieces, then one entry.
    std::string nuls = Repeat(std::string(300, '\0') + "\n", 250);
    // Each line is 300 NULs and a line feed, 301 bytes, so at 133 bytes a read it comes in three
    // pieces.
    test::CheckRun run = CheckWith({{"Accept Always.txt", nuls + "212-555-0100\n"}});
    std::vector<std::string> lines = run.Lines();
    // The 102 lines are 100 shown findings, one line for the rest, and the summary. A line read in
    // three pieces is still said once.
    ASSERT_EQ(lines.size(), 102u) << run.out.substr(0, 2000);
    // The line is read only up to its first byte, a NUL, so what the program reads is empty.
    EXPECT_EQ(lines[0], "Accept Always.txt:1: holds a NUL byte: the program reads the line only "
                        "up to it, \"\"");
    EXPECT_EQ(lines[99].substr(0, 22), "Accept Always.txt:100:");
    EXPECT_EQ(lines[100], "Accept Always.txt: 150 more findings like the one at line 100, not "
                          "shown");
    // The summary counts all 250 findings, the 150 not shown among them.
    EXPECT_EQ(lines[101].substr(lines[101].find(": ")), ": 250 findings");
    EXPECT_EQ(run.code, 1);
}

struct UsageCase {
    std::vector<std::string> args;
    // The comparison takes standard error only up to its first line feed, or the whole of it when
    // there is none.
    const char *err; // the first line on standard error
};

TEST_F(CheckFolderTest, BadUsageAndUnreadableInputEndWithTwo) {
    // This is a plain file, not a folder. It is refused as a folder to check, and serves as the
    // log that report is given.
    test::WriteFile("a-file", "x");
    const UsageCase cases[] = {
        {{"no-such-folder"}, "ringward-check: cannot read the folder no-such-folder"},
        {{"a-file"}, "ringward-check: cannot read the folder a-file"},
        {{"one", "two"}, "ringward-check: the check takes one folder"},
        {{"--verbose"}, "ringward-check: unknown option"},
        {{"number"}, "ringward-check: number needs the caller's number as TEXT"},
        {{"number", "555", "--name"}, "ringward-check: number takes one TEXT and --name NAME"},
        {{"replay", "no-such-log"}, "ringward-check: cannot read no-such-log"},
        {{"report", "."}, "ringward-check: cannot read ."},
        {{"report", "a", "b"}, "ringward-check: report takes one LOG and --html FILE"},
        {{"report", "a-file", "--html", "Block.txt"},
         "ringward-check: Block.txt is one of the program's files; the page goes elsewhere"},
    };
    // Every bad use must end with exit code 2, and each case's message is printed when its check
    // fails.
    for (const UsageCase &c : cases) {
        test::CheckRun run = test::RunCheckTool(c.args);
        EXPECT_EQ(run.code, 2) << c.err;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.err);
    }
    // The refused page would have been written over Block.txt in the test's directory; its absence
    // shows the refusal came before any write.
    EXPECT_FALSE(test::FileExists("Block.txt")); // the refused page was not written
}

TEST_F(CheckFolderTest, TheBuiltProgramPrintsWhatTheCheckFinds) {
    // The folder CheckWith leaves behind stays in place, so the built program below and
    // RunCheckTool afterwards both check the same files.
    CheckWith({{"Block.txt", "900\nn\n"}});
    std::string command = std::string(RINGWARD_CHECK_BINARY) + " case >out.txt 2>err.txt";
    int status = system(command.c_str());
    // Exiting normally is asserted first, so WEXITSTATUS reads an exit code and not what a signal
    // left.
    ASSERT_TRUE(WIFEXITED(status));
    // A lone n is a finding, so the built program must end with 1.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The built program's standard output must match RunCheckTool's for the same folder, byte for
    // byte, and nothing may go to standard error.
    EXPECT_EQ(test::ReadFile("out.txt"), test::RunCheckTool({"case"}).out);
    EXPECT_EQ(test::ReadFile("err.txt"), "");
}

} // namespace
