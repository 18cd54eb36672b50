// Scripts of the simulated machine: what each directive gives, and clear errors for bad lines.
#include "app/resource.h"
#include "platform/sim/front/script.h"
#include "support.h"

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// Parse with an empty second argument and return whatever was filled in. EXPECT_TRUE is not fatal,
// so a parse failure is reported with the parser's error text and the test still goes on to check
// the returned script.
sim::Script Parse(const std::string &text) {
    sim::Script script;
    std::string error;
    EXPECT_TRUE(sim::ParseScript(text, "", &script, &error)) << error;
    return script;
}

TEST(Script, CallsWithTheirCallerIdAndBehaviour) {
    sim::Script s = Parse("# a comment\n"
                          "at 1.5 call number=\"1-800-555-0199\" name='SPAM, INC' rings=2\n"
                          "+2 call number=none name=P hangup-after=3.25\n"
                          "at 10 call no-callerid rings=1 device=1\n");
    ASSERT_EQ(s.events.size(), 3u);
    // "at 1.5" is taken as seconds and stored as milliseconds, giving 1500.
    EXPECT_EQ(s.events[0].atMs, 1500u);
    EXPECT_STREQ(s.events[0].word->name, "call");
    EXPECT_EQ(s.events[0].call.number, "1-800-555-0199");
    EXPECT_EQ(s.events[0].call.name, "SPAM, INC");
    EXPECT_EQ(s.events[0].call.rings, 2);
    EXPECT_EQ(s.events[0].line, 2);
    // A "+2" time is relative to the event before it: 1.5 s + 2 s = 3.5 s, so 3500 ms.
    EXPECT_EQ(s.events[1].atMs, 3500u);
    // number=none keeps the name but marks the number as not delivered. no-callerid, checked
    // below, clears caller id as a whole.
    EXPECT_FALSE(s.events[1].call.numberDelivered);
    EXPECT_EQ(s.events[1].call.name, "P");
    // hangup-after is given in seconds and kept in milliseconds: 3.25 s gives 3250.
    EXPECT_EQ(s.events[1].call.hangUpAfterMs, 3250);
    EXPECT_FALSE(s.events[2].call.callerIdDelivered);
    EXPECT_EQ(s.events[2].call.device, 1u);
}

TEST(Script, EscapesInQuotedTextsAndRawTexts) {
    // Double-quoted text takes escapes: \", \n, \xHH and \\. Single-quoted text is kept as
    // written, so the backslashes in the registry key stay literal.
    sim::Script s = Parse("at 0 call number=\"555\" name=\"A\\\"B\\n\\x7f\\\\\"\n"
                          "registry key='SYSTEM\\Modem\\0000' name=Manufacturer text=\"Agere\"\n");
    EXPECT_EQ(s.events[0].call.name, "A\"B\n\x7f\\");
    // A registry line describes the machine, so it goes to machine.registry and adds no event.
    ASSERT_EQ(s.machine.registry.size(), 1u);
    EXPECT_EQ(s.machine.registry[0].key, "SYSTEM\\Modem\\0000");
}

TEST(Script, RawMessagesFailuresAndUserActions) {
    sim::Script s = Parse("at 0 call number=1\nat 0 call number=2\n"
                          "at 0 message LINE_CALLINFO 0x8000 0 to=call:2\n"
                          "at 0 message 12 7 LINEERR_OPERATIONFAILED\n"
                          "at 1 fail lineAnswer LINEERR_INVALCALLSTATE nth=2\n"
                          "at 1 fail _write ERROR_DISK_FULL text=\"Calls Received.txt\"\n"
                          "at 2 press start\n"
                          "at 3 about\n"
                          "at 4 command 1\n"
                          "at 5 close-line\nat 5 remove-device 2\nat 6 return-device 2\n"
                          "at 7 reinit\n");
    // Two calls plus eleven action lines make 13 events. Lines sharing a time stay in script
    // order.
    ASSERT_EQ(s.events.size(), 13u);
    // e starts at index 2, so e[0] is the first message and e[10] is reinit.
    const sim::ScriptEvent *e = &s.events[2];
    EXPECT_EQ(e[0].msg, (DWORD)LINE_CALLINFO);
    EXPECT_EQ(e[0].params[0], 0x8000u);
    // to=call:2 aims the message at the second placed call. Without to=, as in e[1], the target is
    // the line.
    EXPECT_EQ(e[0].target, sim::TARGET_CALL);
    EXPECT_EQ(e[0].callNumber, 2);
    EXPECT_EQ(e[1].target, sim::TARGET_LINE);
    // A parameter may be written as a result name and is stored as that code's value.
    EXPECT_EQ(e[1].params[1], (DWORD_PTR)LINEERR_OPERATIONFAILED);
    EXPECT_EQ(e[2].function, "lineAnswer");
    EXPECT_EQ(e[2].result, (LONG)LINEERR_INVALCALLSTATE);
    EXPECT_EQ(e[2].nth, 2);
    EXPECT_EQ(e[3].function, "_write");
    EXPECT_EQ(e[3].result, ERROR_DISK_FULL);
    EXPECT_EQ(e[3].text, "Calls Received.txt");
    EXPECT_STREQ(e[4].word->name, "press");
    // "press start" is translated to the start/stop control's id.
    EXPECT_EQ(e[4].id, (DWORD)IDC_STARTSTOP);
    EXPECT_STREQ(e[5].word->name, "about");
    EXPECT_EQ(e[6].id, 1u);
    EXPECT_STREQ(e[7].word->name, "close-line");
    EXPECT_STREQ(e[8].word->name, "remove-device");
    EXPECT_EQ(e[8].device, 2u);
    EXPECT_STREQ(e[9].word->name, "return-device");
    EXPECT_EQ(e[9].device, 2u);
    EXPECT_STREQ(e[10].word->name, "reinit");
}

TEST(Script, MachineDescription) {
    sim::Script s =
        Parse("device name='Busy' key='SYSTEM\\a' manufacturer='Agere Systems' open=0x8000000F\n"
              "device caps=LINEERR_RESOURCEUNAVAIL\n"
              "device key='SYSTEM\\b' devspecific-size=256 wave=1 version=0x20002\n"
              "wave-device name=Modem formats=pcm/1/8000/16,pcm/1/8000/8 preferred\n"
              "boxes auto\nloop 90\n");
    // Each device line adds one device, even a line with only one setting. Giving any device makes
    // the machine non-standard.
    ASSERT_EQ(s.machine.devices.size(), 3u);
    EXPECT_FALSE(s.machine.standard);
    // open= takes a raw number. The test expects it to read back equal to the named LINEERR_INUSE
    // code.
    EXPECT_EQ(s.machine.devices[0].openResult, (LONG)LINEERR_INUSE);
    EXPECT_EQ(s.machine.devices[0].devSpecific, sim::ModemDevSpecific("SYSTEM\\a"));
    EXPECT_EQ(s.machine.devices[1].capsResult, (LONG)LINEERR_RESOURCEUNAVAIL);
    // devspecific-size pads the device-specific block to 256 bytes. The key "SYSTEM\b" is 8
    // characters and sits at offset 8.
    EXPECT_EQ(s.machine.devices[2].devSpecific.size(), 256u);
    EXPECT_EQ(s.machine.devices[2].devSpecific.substr(8, 8), "SYSTEM\\b");
    EXPECT_EQ(s.machine.devices[2].maxVersion, 0x20002u);
    // manufacturer= on the first device adds the one registry entry. Device lines without it add
    // none.
    ASSERT_EQ(s.machine.registry.size(), 1u);
    EXPECT_EQ(s.machine.registry[0].text, "Agere Systems");
    ASSERT_EQ(s.machine.waveDevices.size(), 1u);
    EXPECT_TRUE(s.machine.waveDevices[0].preferred);
    EXPECT_EQ(s.machine.waveDevices[0].formats.size(), 2u);
    EXPECT_TRUE(s.autoBoxes);
    // "loop 90" is in seconds: 90 s gives 90000 ms.
    EXPECT_EQ(s.loopMs, 90000u);
}

// A device's choices where the reference pages leave them open, in the device line's order.
std::vector<int> Behaviour(const sim::LineDeviceConfig &d) {
    // reopenAfterMs is cast to int so that every setting fits in one vector. Comparing whole
    // vectors then shows all eleven values in a single failure message.
    return {d.ringMessages, d.zeroCallModes, d.disconnect,        d.giveUp,
            d.answerOrder,  d.dropOrder,     d.tooSmall,          d.idleDrop,
            d.answerHangUp, d.closeReplies,  (int)d.reopenAfterMs};
}

TEST(Script, DeviceBehavioursWhereThePagesLeaveAChoice) {
    sim::Script s = Parse("device\n"
                          "device ring-messages call-modes=zero disconnect=auto-idle "
                          "give-up=disconnected answer-order=state-first drop-order=reply-first "
                          "toosmall=untouched idle-drop=refuse-in-reply answer-hangup=connect "
                          "close-replies=none reopen-after=2.5\n");
    ASSERT_EQ(s.machine.devices.size(), 2u);
    // A bare "device" line yields the defaults, which the second line overrides one by one.
    // reopen-after=2.5 becomes 2500 ms.
    EXPECT_EQ(Behaviour(s.machine.devices[0]),
              std::vector<int>({false, false, sim::DISCONNECT_IDLE_ON_DROP, sim::GIVE_UP_IDLE,
                                sim::REPLY_FIRST, sim::STATE_FIRST, sim::TOO_SMALL_NEEDED,
                                sim::IDLE_DROP_REFUSE, sim::ANSWER_HANGUP_FAIL,
                                sim::CLOSE_REPLIES_BEFORE, 0}));
    EXPECT_EQ(Behaviour(s.machine.devices[1]),
              std::vector<int>({true, true, sim::DISCONNECT_AUTO_IDLE, sim::GIVE_UP_DISCONNECTED,
                                sim::STATE_FIRST, sim::REPLY_FIRST, sim::TOO_SMALL_UNTOUCHED,
                                sim::IDLE_DROP_REFUSE_IN_REPLY, sim::ANSWER_HANGUP_CONNECT,
                                sim::CLOSE_REPLIES_NONE, 2500}));
    for (const char *bad : {"idle-drop=maybe", "drop-order=sideways", "toosmall=",
                            "answer-hangup=later", "close-replies=after", "reopen-after=-1"}) {
        sim::Script script;
        std::string error;
        EXPECT_FALSE(sim::ParseScript(std::string("device ") + bad, "", &script, &error)) << bad;
        EXPECT_EQ(error.compare(0, 11, "1: device: "), 0) << error;
    }
}

TEST(Script, MachineNames) {
    // "machine default" selects the standard machine. "machine none" counts as given but holds no
    // devices. An empty script leaves the machine not given.
    EXPECT_TRUE(Parse("machine default\n").machine.standard);
    sim::Script none = Parse("machine none\n");
    EXPECT_TRUE(none.machine.given);
    EXPECT_FALSE(none.machine.standard);
    EXPECT_TRUE(none.machine.devices.empty());
    EXPECT_FALSE(Parse("").machine.given);
}

struct BadLine {
    const char *text;
    const char *error;
};

TEST(Script, BadLinesAreRefusedWithTheirLine) {
    // Each error begins with the number of the line that caused it. An out-of-order or too-far
    // time is blamed on the later line (2). The loop error is blamed on the loop line (1) and
    // quotes the last timed line, 20 s, in the form 20.000 s.
    const BadLine cases[] = {
        {"call number=5", "1: a time is needed: \"at SECONDS\" or \"+SECONDS\""},
        {"at 2 press start\nat 1 press stop", "2: events must come in time order"},
        {"at 1 call number=\"555", "1: a quoted text does not end"},
        {"at 1 call rings=0", "1: call: unknown or bad setting rings"},
        {"at 1 call colour=red", "1: call: unknown or bad setting colour"},
        {"at 1 hangup", "1: hangup: needs the call's number"},
        {"at 1 message LINE_REPLY 1", "1: message: needs MSG P1 P2 [P3]"},
        {"at 1 message LINE_NONSENSE 1 2", "1: message: unknown message LINE_NONSENSE"},
        {"at 1 fail lineDrop", "1: fail: needs FUNCTION RESULT"},
        {"at 1 fail lineDrop LINEERR_WHATEVER", "1: fail: unknown result LINEERR_WHATEVER"},
        {"device wave=x", "1: device: wave needs a number: x"},
        {"wave-device formats=mp3", "1: wave-device: formats are tag/channels/rate/bits, "
                                    "comma-separated"},
        {"machine /nonexistent/machine.txt", "1: machine: cannot read /nonexistent/machine.txt"},
        {"at -1 press start", "1: a time is needed: \"at SECONDS\" or \"+SECONDS\""},
        {"at 1", "1: nothing to do at that time"},
        // Refused here, before any run starts, rather than when their time comes.
        {"at nan press start", "1: a time is needed: \"at SECONDS\" or \"+SECONDS\""},
        {"at 1e3 press start", "1: a time is needed: \"at SECONDS\" or \"+SECONDS\""},
        {"+1000000000 press start\n+1 press stop", "2: that time is too far away"},
        {"loop nan", "1: loop: needs seconds"},
        {"loop 10\nat 20 press start",
         "1: loop: shorter than the round of timed lines it repeats (the last at 20.000 s)"},
        {"at 1 hangup 4294967297", "1: hangup: needs the call's number"},
        // A call the script never places cannot be hung up or sent a message.
        {"at 1 call\nat 2 hangup 2", "2: no call 2 is placed on an earlier line"},
        {"at 1 message LINE_CALLINFO 0x8000 0 to=call:1",
         "1: no call 1 is placed on an earlier line"},
        {"boxes maybe", "1: boxes: auto or wait"},
        {"at 1 call rings=2147483648", "1: call: unknown or bad setting rings"},
        {"at 1 message LINE_REPLY 99999999999999999999 0", "1: message: bad parameter "
                                                           "99999999999999999999"},
        {"at 1 message LINE_REPLY 1 0 to=call:4294967297", "1: message: to= is line, call:N or a "
                                                           "number"},
        {"at 1 call name=\"\\xZZ\"", "1: \\x needs two hexadecimal digits"},
        {"at 1 call name=\"\\q\"", "1: unknown escape \\q"},
        {"at 1 fail lineAnwser LINEERR_NOMEM",
         "1: fail: lineAnwser is not a platform function that can fail"},
        {"at 1 fail lineDrop 0 file=x", "1: fail: only nth=N and text=TEXT may follow"},
        {"at 1 dance", "1: unknown action \"dance\""},
        {"at 1 press nothing", "1: press: start, stop, exit or a control id"},
        {"at 1 command", "1: command: needs a command id"},
        {"at 1 signal KILL", "1: signal: TERM or HUP"},
        {"at 1 ok now", "1: ok: takes no argument"},
        {"at 1 close-line 1", "1: close-line: takes no argument"},
        {"at 1 remove-device", "1: remove-device: needs the device's number"},
        {"at 1 return-device -1", "1: return-device: needs the device's number"},
        {"at 1 remove-device device=1", "1: remove-device: needs the device's number"},
    };
    // Each case uses a fresh script and error string, so nothing left by one case can satisfy or
    // spoil the next.
    for (const BadLine &c : cases) {
        sim::Script script;
        std::string error;
        EXPECT_FALSE(sim::ParseScript(c.text, "", &script, &error)) << c.text;
        // The whole message is compared, so any change to its wording must be made here too.
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// Results are accepted as a known name, as hexadecimal or as signed decimal.
TEST(Script, ResultsByNameOrNumber) {
    int64_t value;
    EXPECT_TRUE(sim::ParseResult("LINEERR_STRUCTURETOOSMALL", &value));
    EXPECT_EQ(value, -2147483571);
    // Hex is read as 32 bits and sign-extended: 0x8000004D is 2147483725, and 2147483725 −
    // 4294967296 = −2147483571, the same value as the name above.
    EXPECT_TRUE(sim::ParseResult("0x8000004D", &value));
    EXPECT_EQ(value, -2147483571);
    EXPECT_TRUE(sim::ParseResult("-5", &value));
    EXPECT_EQ(value, -5);
    EXPECT_TRUE(sim::ParseResult("234", &value));
    EXPECT_EQ(value, 234);
    // 0x100000000 needs 33 bits and is refused.
    EXPECT_FALSE(sim::ParseResult("0x100000000", &value));
    EXPECT_FALSE(sim::ParseResult("twelve", &value));
}

} // namespace

namespace {

// The words README's table of script words names: the first word of every `...` in the first
// cell of its rows, after "at T".
std::set<std::string> ReadmeWords() {
    // If README.md cannot be opened, getline fails at once and the set comes back empty. Every
    // script word is then reported as missing.
    std::ifstream in(std::string(RINGWARD_SOURCE_DIR) + "/README.md");
    std::string line;
    bool inScripts = false, inTable = false;
    std::set<std::string> words;
    while (std::getline(in, line)) {
        // Every "### " heading resets the section flag, so rows are collected only under "###
        // Scripts".
        if (line.compare(0, 4, "### ") == 0)
            inScripts = line == "### Scripts";
        bool row = inScripts && !line.empty() && line[0] == '|';
        // The first non-row line after a table ends the scan. Only the first table of the section
        // is read.
        if (inTable && !row)
            break;
        inTable = row;
        // The header row and the |- separator row carry no words.
        if (!row || line.compare(0, 11, "| Directive") == 0 || line.compare(0, 2, "|-") == 0)
            continue;
        // The first cell runs from after "| " to the first " | ". For example, "| `at T call …` |
        // …" gives "`at T call …`".
        std::string cell = line.substr(2, line.find(" | ") - 2);
        // Each step jumps past the closing backtick of the current pair to the next opening one.
        // This lets a cell name several words.
        for (size_t open = cell.find('`'); open != std::string::npos;
             open = cell.find('`', cell.find('`', open + 1) + 1)) {
            std::string code = cell.substr(open + 1, cell.find('`', open + 1) - open - 1);
            // The "at T " prefix is dropped, so timed directives are counted under their own word,
            // such as "call".
            if (code.compare(0, 5, "at T ") == 0)
                code = code.substr(5);
            words.insert(code.substr(0, code.find(' ')));
        }
    }
    return words;
}

TEST(Script, ReadmeNamesEveryWordOfTheTableAndNoOther) {
    std::set<std::string> table;
    // The check runs both ways. A word in the parser's table but not in the README fails, and so
    // does a README word the parser lacks.
    for (const sim::ScriptWord &word : sim::ScriptWords())
        table.insert(word.name);
    std::set<std::string> readme = ReadmeWords();
    for (const std::string &name : table)
        EXPECT_TRUE(readme.count(name)) << name << " is missing from README's table";
    for (const std::string &name : readme)
        EXPECT_TRUE(table.count(name)) << name << " is in README's table but no script word";
}

} // namespace
