// The terminal display without a screen: what it would draw for the program's dialogs and boxes,
// what its keys do to the program, the activity pane, and the termination signals.
#include "app/app.h"
#include "platform/sim/registry.h"
#include "platform/sim/telephony.h"
#include "platform/sim/ui.h"
#include "support.h"
#include "ui_steps.h"
#include "wave_files.h"

#include <signal.h>
#include <string>
#include <vector>

namespace {

// Registry key under which SetUp registers the simulated voice modem and sets its Manufacturer
// value; the main dialog's status line shows that value after "Modem:".
const char kModemKey[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\Modem\\0000";

// Fixture giving each test a simulated machine with one voice modem and the program's files, plus
// helpers that run the real main dialog and read back the text the headless terminal would draw.
class TerminalTest : public test::Machine {
  protected:
    void SetUp() override {
        test::Machine::SetUp();
        // Modal boxes stay open until a key answers them, so tests can see a box on screen and
        // check which keys it takes.
        sim::SetMessageBoxHandler(sim::ModalMessageBox);
        sim::TheLineService().Devices().push_back(sim::VoiceModemDevice(kModemKey, 0));
        sim::SetRegistryString(kModemKey, "Manufacturer", "Agere Systems");
        // The files the program reads at start are written before any dialog runs.
        test::WriteFile("Block.txt", "800555\n");
        test::WriteStandardMessages();
    }
    void TearDown() override {
        // The terminal is stopped before the machine is torn down, so a headless session started
        // by a test ends with the test.
        sim::StopTerminalUi();
        test::Machine::TearDown();
    }
    // Starts the terminal without a screen, following tailFile for the activity pane; a failed
    // ASSERT_TRUE here returns only from this helper, not from the calling test.
    static void StartHeadless(const std::string &tailFile = "Calls Received.txt") {
        sim::TerminalOptions options;
        options.tailFile = tailFile;
        options.useScreen = false;
        ASSERT_TRUE(sim::StartTerminalUi(options));
    }
    // Steps queued with test::Steps before this call run while the dialog is open, and this
    // returns once they end it.
    void RunProgramDialog() {
        CQuorvelDlg dlg;
        theApp.m_pMainWnd = &dlg;
        dlg.DoModal();
        theApp.m_pMainWnd = nullptr;
        g_state.shutdownStarted = 1; // the destructor's shutdown returns at once
    }
    // Tests that work out positions, such as the centring check, assume this 140 by 30 size.
    static std::vector<std::string> Screen() { return sim::RenderTerminalText(140, 30); }
    // The first line of the screen that holds text; -1 when none.
    static int LineWith(const std::vector<std::string> &lines, const std::string &text) {
        // Returns the first match only, so a text that appears twice is found at its upper line.
        for (size_t i = 0; i < lines.size(); i++)
            if (lines[i].find(text) != std::string::npos)
                return (int)i;
        return -1;
    }
    // Renders a fresh screen on each call, so it reflects the state at the moment it is called.
    static bool Shows(const std::string &text) { return LineWith(Screen(), text) >= 0; }
    static HWND Main() { return sim::FindDialog(IDD_QUORVEL_DIALOG); }
};

TEST_F(TerminalTest, DrawsTheMainDialogWithItsCaptionButtonsFocusAndKeys) {
    std::vector<std::string> screen;
    std::string narrow;
    // Both renders happen inside a step, while the dialog is still open; the narrow one keeps only
    // its last line, the key help.
    test::Steps({[&] {
        screen = Screen();
        narrow = sim::RenderTerminalText(60, 24).back();
    }});
    RunProgramDialog();
    ASSERT_EQ(screen.size(), 30u);
    // Centred across the terminal, at the top.
    int left = (int)screen[0].find('+');
    // 254 / 3 is 84 in integer division, and 84 + 2 gives a box 86 columns wide; (140 - 86) / 2 =
    // 27, so the top-left '+' must be at column 27.
    EXPECT_EQ(left, (140 - (254 / 3 + 2)) / 2) << screen[0];
    int caption = LineWith(screen, "| Ringward");
    int start = LineWith(screen, ">Start screening calls<"); // the focus is on it
    int exit = LineWith(screen, "[ Exit ]");
    int status = LineWith(screen, "|  Screening is off. Today: 0 calls, 0 blocked.  ");
    ASSERT_GE(caption, 0);
    EXPECT_LT(caption, start);
    EXPECT_LT(start, exit);
    EXPECT_LT(exit, status); // the status line, under the buttons
    EXPECT_EQ(LineWith(screen, "|  Last call: none yet.  "), status + 1);
    EXPECT_EQ(LineWith(screen, "|  Modem: Agere Systems  "), status + 2);
    // The minimise and close marks must be followed by exactly two more characters on the caption
    // line.
    EXPECT_EQ(screen[(size_t)caption].find("_ X"), screen[(size_t)caption].size() - 5);
    EXPECT_GE(LineWith(screen, "Activity"), exit);
    const std::string &help = screen.back();
    for (const char *key :
         {"Tab/S-Tab focus", "Space press", "Enter default", "s Start/Stop", "x Exit",
          "a About Quorvel", "r Reload lists", "m Minimise", "Esc/^C Cancel", "F4 Close"})
        EXPECT_NE(help.find(key), std::string::npos) << key << " in " << help;
    // A narrow terminal keeps the letters of the dialog's own commands.
    EXPECT_EQ(narrow, "s Start/Stop  x Exit  a About Quorvel  r Reload lists");
}

TEST_F(TerminalTest, KeysWorkTheProgramAsAUserWould) {
    std::vector<std::string> log;
    // Builds a step that sends one key and checks whether the terminal reports that the key did
    // something.
    auto key = [&](int k, bool expected) {
        return [k, expected] {
            bool acted = sim::HandleTerminalKey(k);
            EXPECT_EQ(acted, expected) << "key " << k;
        };
    };
    // The three refused exits ('x', Ctrl-C and F4) each open the same box, which accounts for the
    // three boxes counted at the end.
    test::Steps({
        key('s', true),
        [] { EXPECT_EQ(g_state.screening, 1); },
        key('x', true),
        [&] {
            EXPECT_TRUE(sim::MessageBoxOpen());
            EXPECT_TRUE(Shows("(X)   Please stop screening calls first."));
            EXPECT_TRUE(Shows("[>OK<]"));
            EXPECT_EQ(Screen().back(), "Enter/Esc/o  OK");
            EXPECT_FALSE(sim::HandleTerminalKey('s')); // the box has the keys
        },
        key('o', true),
        [] { EXPECT_FALSE(sim::MessageBoxOpen()); },
        key(3, true), // Ctrl-C is IDCANCEL: refused while screening
        [] { EXPECT_EQ(sim::OpenMessageBox().text, "Please stop screening calls first."); },
        key('\n', true),
        key(sim::kTermKeyF4, true), // close: refused the same way
        [] { EXPECT_TRUE(sim::MessageBoxOpen()); },
        key(27, true),
        key('a', true),
        [] {
            EXPECT_TRUE(sim::DialogOpen(IDD_ABOUTBOX));
            EXPECT_TRUE(Shows("| About Quorvel"));
            EXPECT_TRUE(Shows("Quorvel Version 1.0"));
            EXPECT_TRUE(Shows("Screens calls on one phone line"));
            EXPECT_TRUE(Shows(".-==-."));
            EXPECT_TRUE(Shows("[>OK<]"));
            EXPECT_FALSE(sim::HandleTerminalKey('s')); // the main dialog waits
        },
        key(27, true),
        [] { EXPECT_FALSE(sim::DialogOpen(IDD_ABOUTBOX)); },
        [&] { log.push_back(std::to_string(sim::FocusedControlId(Main()))); },
        key('\t', true),
        [&] { log.push_back(std::to_string(sim::FocusedControlId(Main()))); },
        key(sim::kTermKeyShiftTab, true),
        [&] { log.push_back(std::to_string(sim::FocusedControlId(Main()))); },
        key('m', true),
        [] {
            EXPECT_TRUE(sim::IsMinimized(Main()));
            EXPECT_TRUE(Shows("+-Ringward-+"));
            EXPECT_TRUE(Shows(".-==-."));
            EXPECT_NE(Screen().back().find("m Restore"), std::string::npos);
        },
        key('m', true),
        key('s', true),
        key('q', false),
        [] {
            EXPECT_FALSE(sim::IsMinimized(Main()));
            EXPECT_EQ(g_state.screening, 0);
            EXPECT_TRUE(Shows("Start screening calls"));
        },
    });
    RunProgramDialog();
    // Focus was recorded before Tab, after Tab and after Shift-Tab, so the first and last entries
    // match and the middle one differs.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[0], log[1]);
    EXPECT_EQ(log[0], log[2]);
    EXPECT_EQ(sim::MessageBoxes().size(), 3u);
}

TEST_F(TerminalTest, CtrlCWhileStoppedEndsTheProgram) {
    test::Steps({[] { sim::HandleTerminalKey(3); }});
    // The dialog runs in a child process; _exit(3) is reached only if the dialog returns instead
    // of ending the process, and then the expected exit code 0 is not met.
    EXPECT_EXIT(
        {
            RunProgramDialog();
            _exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(TerminalTest, ActivityShowsNotesAndEveryNewRecordOfTheTailFile) {
    test::WriteFile("calls.txt", "an old record\n");
    StartHeadless("calls.txt");
    // The note and the records are both stamped with the simulated clock's time.
    sim::Note("Call 1 from 8005551234 rings");
    {
        FILE *f = fopen("calls.txt", "ab");
        // The second record has no line feed yet, so it must not be shown until its line is
        // finished.
        fputs("first new record\nsecond, half", f);
        fclose(f);
    }
    std::vector<std::string> screen = sim::RenderTerminalText(80, 12);
    std::vector<std::string> lines = sim::ActivityLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "14:47:28  Call 1 from 8005551234 rings");
    EXPECT_EQ(lines[1], "14:47:28  record: first new record");
    EXPECT_GE(LineWith(screen, "| 14:47:28  record: first new record"), 0);
    // Only records added after the terminal started are shown; what the file already held is
    // skipped.
    EXPECT_EQ(LineWith(screen, "an old record"), -1);
    {
        FILE *f = fopen("calls.txt", "ab");
        fputs(" done\n", f);
        fclose(f);
    }
    // Moving the clock on 2000 ms turns the 14:47:28 stamps into 14:47:30.
    sim::Advance(2000);
    sim::Note("played");
    lines = sim::ActivityLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "14:47:30  played");
    // The held partial text and the appended " done" come out as one record.
    EXPECT_EQ(lines[3], "14:47:30  record: second, half done");
    // A new file in the old one's place is read from its start.
    test::WriteFile("calls.txt", "fresh\n");
    // Rendering is what reads the replaced file here, as the following check shows.
    sim::RenderTerminalText(80, 12);
    EXPECT_EQ(sim::ActivityLines().back(), "14:47:30  record: fresh");
}

TEST_F(TerminalTest, LongBoxTextIsBrokenAtLineFeedsAndWrapped) {
    StartHeadless("");
    std::string longLine(100, 'w');
    std::vector<std::string> screen;
    // The box is modal, so this timer renders the screen while it is open and then answers it with
    // Enter, letting MessageBoxA return IDOK.
    sim::AddTimer(10, [&] {
        screen = sim::RenderTerminalText(100, 30);
        EXPECT_TRUE(sim::HandleTerminalKey('\n'));
    });
    EXPECT_EQ(MessageBoxA(NULL, ("first\nsecond\n" + longLine).c_str(), "Title", 0), IDOK);
    int first = LineWith(screen, "| first");
    ASSERT_GE(first, 0) << screen[0];
    // The title sits two lines above the text and starts at the same column.
    EXPECT_EQ(screen[(size_t)first - 2].find("| Title"), screen[(size_t)first].find("| first"));
    EXPECT_EQ(LineWith(screen, "(X)"), -1); // a box without the error icon has none
    EXPECT_EQ(LineWith(screen, "| second"), first + 1);
    // The 100-character line wraps as 68 + 32 = 100: 68 characters on one line and the remaining
    // 32 on the next.
    EXPECT_EQ(LineWith(screen, std::string(68, 'w')), first + 2);
    EXPECT_EQ(LineWith(screen, "| " + std::string(32, 'w') + " "), first + 3);
}

TEST_F(TerminalTest, TerminationSignalOnlyAsksAndTheLoopRunsTheHandler) {
    int ran = 0, signal = 0;
    // The handler captures locals by reference, so it is cleared before the test returns.
    sim::SetTerminationHandler([&ran, &signal](int signo) {
        ran++;
        signal = signo;
    });
    EXPECT_FALSE(sim::PollTermination());
    raise(SIGTERM);
    raise(SIGHUP); // a second signal before the poll asks once more, not twice
    EXPECT_EQ(ran, 0);
    // Polling reports a pending signal but only posts the handler, which runs once the queue is
    // dispatched.
    EXPECT_TRUE(sim::PollTermination());
    EXPECT_EQ(ran, 0); // posted, not run
    sim::DispatchAll();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(signal, SIGHUP); // the later one: a sign-out
    // The request is used up by the first poll, so a second poll finds nothing.
    EXPECT_FALSE(sim::PollTermination());
    sim::SetTerminationHandler(nullptr);
}

} // namespace
