// The application object and the main dialog on the simulated window system: the start-up
// order and its failures, the command line, the Start/Stop switch, Exit only while stopped, IDOK
// ignored, the About box from the system menu, the icon of the minimised window, the status
// line and the reload of the lists.
#include "app/app.h"
#include "app/status.h"
#include "platform/sim/multimedia.h"
#include "platform/sim/registry.h"
#include "platform/sim/telephony.h"
#include "platform/sim/ui.h"
#include "platform/sim/win32/user32_resources.h"
#include "support.h"
#include "ui_steps.h"
#include "wave_files.h"

#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Registry path for the simulated voice modem. AddModem puts the device and its Manufacturer value
// under this same key, so the two always agree.
const char kModemKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}\\0000";
// The event-log line written when screening starts at the simulated clock's first moment, leading
// newline included. Tests that start screening once compare the whole of EventLog.txt to it, so
// any other line logged there would fail them.
const char kStartLine0[] = "\nStarting screening calls at Mon Dec 07 14:47:28 2026\n";
// The screening line while screening is off and no call has come in. StatusOf puts it second when
// there is an alert and first otherwise.
const char kOff[] = "Screening is off. Today: 0 calls, 0 blocked.";

// Each test prepares files and the line service, queues Steps that run once the dialog is shown,
// then runs the dialog. RunDialog runs it in this process and RunDialogToExit runs it in a child
// that must exit. Only RunDialogToExit fills the three string fields.
class DialogTest : public test::Machine {
  protected:
    // The modal handler is installed after the base set-up, so that a message box holds the dialog
    // until a step or timer answers it. Tests that need other behaviour replace the handler after
    // Restart.
    void SetUp() override {
        test::Machine::SetUp();
        sim::SetMessageBoxHandler(sim::ModalMessageBox);
    }

    // Registers one voice modem device at index 0 and its manufacturer. Without this, start-up
    // reports that no modem was found and ends the program.
    void AddModem() {
        sim::TheLineService().Devices().push_back(sim::VoiceModemDevice(kModemKey, 0));
        sim::SetRegistryString(kModemKey, "Manufacturer", "Agere Systems");
    }
    // The lists, and the two messages they can choose.
    void WriteLists(bool withAcceptList = true) {
        // A single block entry, so tests expect blockCount to be 1 after start-up.
        test::WriteFile("Block.txt", "800555\n");
        // Without this file, start-up still succeeds with acceptCount 0, as the first test checks.
        if (withAcceptList)
            test::WriteFile("Accept Always.txt", "8005551234\n");
        test::WriteStandardMessages();
    }
    // The least that start-up needs in order to succeed: a modem, both lists and the standard
    // messages.
    void ReadyMachine() {
        AddModem();
        WriteLists();
    }
    // The two standard messages, for calls that are blocked.
    static void WriteMessages() {
        // 4000 samples at 8000 Hz mono 16-bit play for half a second. The 800 samples of the other
        // message play for a tenth of a second.
        test::WriteFile("ZapMessage.wav", test::PcmWave(1, 8000, 16, test::Samples(4000)));
        test::WriteFile("AnonCallerMessage.wav", test::PcmWave(1, 8000, 16, test::Samples(800)));
    }

    // Runs the main dialog, as InitInstance does, until nothing more can happen; the actions
    // posted beforehand are handled once it is shown. The shutdown of its destructor is
    // latched off so that the test goes on.
    void RunDialog() {
        {
            // The dialog lives in an inner scope, so its destructor runs at the closing brace,
            // after the latch below is set.
            CQuorvelDlg dlg;
            // Points the application's main window at the dialog while it runs. It is reset
            // afterwards so that nothing keeps a pointer to the destroyed dialog.
            theApp.m_pMainWnd = &dlg;
            dlg.DoModal();
            theApp.m_pMainWnd = nullptr;
            // Set before the brace closes: the destructor then finds shutdown already started, and
            // the process keeps running for the checks that follow.
            g_state.shutdownStarted = 1;
        }
    }

    // The same in a child process that must end with exit code 0; afterwards journal, boxes
    // and eventLog hold what it did.
    void RunDialogToExit() {
        // In the child, the dialog itself must end the process with code 0. If DoModal returns
        // instead, the child exits with 3 and the test fails. DumpOnExit leaves the child's
        // records in the files that the parent reads next.
        EXPECT_EXIT(
            {
                test::DumpOnExit();
                CQuorvelDlg dlg;
                theApp.m_pMainWnd = &dlg;
                dlg.DoModal();
                fprintf(stderr, "the dialog came back\n");
                _exit(3);
            },
            ::testing::ExitedWithCode(0), "");
        // The child's memory is gone, so what it did comes back only through these files.
        journal = test::ReadFile("journal.txt");
        boxes = test::ReadFile("boxes.txt");
        eventLog = test::ReadFile("EventLog.txt");
    }

    using Step = test::Step;
    // Steps run in order once the dialog is up; a Pause lets simulated time pass between two of
    // them.
    static void Steps(std::vector<Step> steps) { test::Steps(std::move(steps)); }
    static Step Pause(uint64_t ms) { return test::Pause(ms); }

    // Brings machine, state and window system back to boot, for another round in one test.
    void Restart() {
        test::BackToBoot();
        sim::SetMessageBoxHandler(sim::ModalMessageBox);
        remove("EventLog.txt");
        remove("Calls Received.txt");
        remove("Accept Always.txt");
    }
    // Looked up on every call rather than kept, since each round creates a new dialog window.
    static HWND Main() { return sim::FindDialog(IDD_QUORVEL_DIALOG); }
    // The Start/Stop button's text, which is how the dialog shows whether screening is on.
    static std::string Caption() { return sim::ControlText(IDC_STARTSTOP, Main()); }
    // The status line's lines, top to bottom.
    static std::vector<std::string> Status() {
        std::vector<std::string> lines;
        // Relies on the four status control ids being consecutive from IDC_STATUS1 to IDC_STATUS4.
        for (int id = IDC_STATUS1; id <= IDC_STATUS4; id++)
            lines.push_back(sim::ControlText(id, Main()));
        return lines;
    }
    // The lines as they should read, with the default modem: what needs the user (none when
    // empty) on top, the rest under it.
    static std::vector<std::string> StatusOf(const std::string &alert, const std::string &screening,
                                             const std::string &last = "Last call: none yet.") {
        // Worked case: StatusOf("", kOff) gives {kOff, "Last call: none yet.", "Modem: Agere
        // Systems", ""}. With an alert, the alert takes the top line and the modem line moves down
        // to the fourth.
        std::vector<std::string> lines = {screening, last, "Modem: Agere Systems"};
        if (!alert.empty())
            lines.insert(lines.begin(), alert);
        // Pads with empty strings to the four controls, so an unused line must read empty.
        lines.resize(4);
        return lines;
    }
    static void CallAt(uint64_t ms, const char *number, const char *name, int rings = 4) {
        sim::TheLineService().ScheduleCall(sim::MakeCall(number, name, rings), ms);
    }
    // Handle returned by the first LoadIconW call, or -1 when none was made, so that a missing
    // load can never match a null icon handle.
    static int64_t LoadedIcon() {
        std::vector<sim::ApiCall> loads = sim::CallsTo("LoadIconW");
        return loads.empty() ? -1 : loads[0].result;
    }
    bool JournalHas(const std::string &function) const {
        // Requires "(" straight after the name, so "lineOpen" would not match a journal entry for
        // lineOpenA.
        return journal.find("] " + function + "(") != std::string::npos;
    }

    std::string journal, boxes, eventLog;
};

// ---- Start-up ----

TEST_F(DialogTest, StartsStoppedWithFocusOnStartAndLogsOpen) {
    // One round with Accept Always.txt and one without; each round starts from boot.
    for (bool withAcceptList : {true, false}) {
        Restart();
        AddModem();
        WriteLists(withAcceptList);
        bool checked = false;
        // Runs once the dialog is shown, so it sees the state left by start-up.
        Steps({[&] {
            EXPECT_TRUE(sim::DialogOpen(IDD_QUORVEL_DIALOG));
            EXPECT_EQ(Caption(), "Start screening calls");
            EXPECT_EQ(sim::FocusedControlId(Main()), IDC_STARTSTOP);
            EXPECT_EQ(g_state.screening, 0);
            EXPECT_EQ(g_state.mainWindow, Main());
            // ASSERT stops this step before the next line dereferences a null button.
            ASSERT_NE(g_state.startStopButton, nullptr);
            EXPECT_EQ(g_state.startStopButton->m_hWnd, GetDlgItem(Main(), IDC_STARTSTOP));
            EXPECT_NE(g_state.eventLog, nullptr);
            EXPECT_NE(g_state.callsLog, nullptr);
            EXPECT_NE(g_state.hLine, 0u);
            EXPECT_EQ(g_state.acceptCount, withAcceptList ? 1 : 0);
            EXPECT_EQ(g_state.blockCount, 1);
            // In the middle of the 1024 x 768 screen (682 x 472 dialog units).
            sim::WindowView w = sim::TopLevelWindows()[0];
            // Worked case: a dialog 300 units wide would sit at x = (682 - 300) / 2 = 191.
            EXPECT_EQ(std::vector<int>({w.x, w.y}),
                      std::vector<int>({(682 - w.cx) / 2, (472 - w.cy) / 2}));
            EXPECT_EQ(Status(), StatusOf("", kOff));
            checked = true;
        }});
        // With no step that ends it, the dialog runs until nothing more can happen, then returns.
        RunDialog();
        EXPECT_TRUE(checked);
        // Any box here would mean that start-up reported a problem.
        EXPECT_TRUE(sim::MessageBoxes().empty()) << test::BoxesText();
        EXPECT_TRUE(test::FileExists("EventLog.txt"));
        EXPECT_TRUE(test::FileExists("Calls Received.txt"));
    }
}

TEST_F(DialogTest, StartUpClearsTheStateItOwns) {
    // The state is dirtied before the run; start-up must reset each of these fields before the
    // first step looks at them.
    ReadyMachine();
    g_state.screening = 1;
    g_state.shutdownStarted = 1;
    // A message file name left over from before must not survive start-up.
    strcpy(g_state.messageFile, "Old.wav");
    bool checked = false;
    Steps({[&] {
        EXPECT_EQ(g_state.screening, 0);
        EXPECT_EQ(g_state.shutdownStarted, 0);
        EXPECT_STREQ(g_state.messageFile, "");
        checked = true;
    }});
    RunDialog();
    EXPECT_TRUE(checked);
}

TEST_F(DialogTest, StartUpRunsInItsOrder) {
    ReadyMachine();
    RunDialog();
    std::vector<std::string> order;
    // Keeps only the start-up calls of interest, in journal order, and stops at lineOpenA so that
    // later calls cannot confuse the order.
    for (const sim::ApiCall &call : sim::Journal()) {
        const std::string &f = call.function;
        if (f == "GetSystemMenu" || f == "LoadStringA" || f == "AppendMenuA" || f == "GetDlgItem" ||
            f == "GetFileAttributesExA" || f == "lineInitializeExA" || f == "lineOpenA" ||
            (f == "SendMessageA" && call.args[1] == WM_SETICON))
            order.push_back(f == "SendMessageA" ? "WM_SETICON " + std::to_string(call.args[2]) : f);
        if (f == "lineOpenA")
            break;
    }
    // The lists are stamped just before they are read.
    EXPECT_EQ(order,
              std::vector<std::string>({"GetSystemMenu", "LoadStringA", "AppendMenuA",
                                        "AppendMenuA", "LoadStringA", "AppendMenuA", "WM_SETICON 1",
                                        "WM_SETICON 0", "GetDlgItem", "GetFileAttributesExA",
                                        "GetFileAttributesExA", "lineInitializeExA", "lineOpenA"}));
}

TEST_F(DialogTest, IconComesFromResource128AndIsTheWindowsIcon) {
    ReadyMachine();
    Steps({[] {
        // The big and the small icon are both the one handle that LoadIconW returned.
        EXPECT_EQ((int64_t)SendMessageA(Main(), WM_GETICON, ICON_BIG, 0), LoadedIcon());
        EXPECT_EQ((int64_t)SendMessageA(Main(), WM_GETICON, ICON_SMALL, 0), LoadedIcon());
        // Dragged while minimised, the window shows the same icon.
        EXPECT_EQ((int64_t)SendMessageA(Main(), WM_QUERYDRAGICON, 0, 0), LoadedIcon());
    }});
    RunDialog();
    std::vector<sim::ApiCall> loads = sim::CallsTo("LoadIconW");
    // The icon is loaded once, and both icon sizes share that handle.
    ASSERT_EQ(loads.size(), 1u);
    // The icon comes from this module's resources under IDR_MAINFRAME.
    EXPECT_EQ(loads[0].args, std::vector<uint64_t>({(uint64_t)(uintptr_t)GetModuleHandleA(NULL),
                                                    (uint64_t)IDR_MAINFRAME}));
    EXPECT_NE(loads[0].result, 0);
}

TEST_F(DialogTest, SystemMenuEndsWithSeparatorAboutAndReload) {
    ReadyMachine();
    Steps({[] {
        std::vector<sim::MenuItemView> items = sim::SystemMenuItems(Main());
        // The three checks index from the end, so the menu must hold at least three items.
        ASSERT_GE(items.size(), 3u);
        EXPECT_TRUE(items[items.size() - 3].separator);
        // 0x10 is the About command. The About test shows that any id from 0x10 to 0x1F opens
        // About, while 0x20 stays free for Reload.
        EXPECT_EQ(items[items.size() - 2].id, 0x10u);
        EXPECT_EQ(items[items.size() - 2].text, "&About Quorvel...");
        EXPECT_EQ(items.back().id, 0x20u);
        EXPECT_EQ(items.back().text, "&Reload lists");
    }});
    RunDialog();
    std::vector<sim::ApiCall> appends = sim::CallsTo("AppendMenuA");
    // Exactly three appends: the separator and the two commands, with nothing more added to the
    // menu.
    ASSERT_EQ(appends.size(), 3u);
    EXPECT_EQ(appends[0].args[1], (uint64_t)MF_SEPARATOR);
    EXPECT_EQ(appends[1].args[1], (uint64_t)MF_STRING);
    EXPECT_EQ(appends[1].args[2], 0x10u);
    EXPECT_EQ(appends[1].text, "&About Quorvel...");
    EXPECT_EQ(appends[2].args[2], 0x20u);
    EXPECT_EQ(appends[2].text, "&Reload lists");
}

TEST_F(DialogTest, UnwritableEventLogShowsItsBoxAndTouchesNothingElse) {
    ReadyMachine();
    // A folder with the log's name cannot be opened as a file, so opening the event log fails at
    // start-up.
    ASSERT_EQ(mkdir("EventLog.txt", 0755), 0); // a folder in its place cannot be opened
    RunDialogToExit();
    // The box's record must match exactly: only this one box is shown, owned by the dialog.
    EXPECT_EQ(boxes, "owned|Ringward|10010|Error opening event log file.  Shutting down.\n");
    // The calls log is never created, because start-up stops at the first file it cannot open.
    EXPECT_FALSE(test::FileExists("Calls Received.txt"));
    // Telephony is never initialised, so there is nothing to shut down.
    EXPECT_FALSE(JournalHas("lineInitializeExA"));
    EXPECT_FALSE(JournalHas("lineShutdown"));
}

TEST_F(DialogTest, UnwritableCallsLogShowsItsBoxAndClosesTheEventLog) {
    ReadyMachine();
    // The same folder trick as above, this time for the second log.
    ASSERT_EQ(mkdir("Calls Received.txt", 0755), 0);
    RunDialogToExit();
    EXPECT_EQ(boxes, "owned|Ringward|10010|Error opening calls received file.  Shutting down.\n");
    EXPECT_TRUE(test::FileExists("EventLog.txt"));
    // The event log was opened before the calls log failed and is left empty, so nothing was
    // written to it on the way out.
    EXPECT_EQ(eventLog, "");
    EXPECT_FALSE(JournalHas("lineInitializeExA"));
}

TEST_F(DialogTest, MissingBlockListIsReportedAndEndsBeforeTelephony) {
    AddModem();
    // Accept Always.txt exists but Block.txt does not, so only the block list is missing.
    test::WriteFile("Accept Always.txt", "8005551234\n");
    RunDialogToExit();
    // This box has no owner window, unlike the box for an unwritable log file.
    EXPECT_NE(boxes.find("none|Ringward|10010|"), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("Ringward: 0, OID 300: F - Error opening Block.txt file."),
              std::string::npos)
        << boxes;
    // The same report also goes to the event log, which is open by then.
    EXPECT_NE(eventLog.find("OID 300: F - Error opening Block.txt file."), std::string::npos);
    EXPECT_FALSE(JournalHas("lineInitializeExA"));
}

TEST_F(DialogTest, FailedModemInitialisationIsReportedUnderOid320) {
    ReadyMachine();
    // lineInitializeExA now returns this error code, so the modem cannot be initialised.
    sim::FailCall("lineInitializeExA", (LONG)LINEERR_NODRIVER);
    RunDialogToExit();
    size_t first = boxes.find("IVM 300: F - Error during TAPI lineInitializeEx().");
    size_t second = boxes.find("Ringward: -1, OID 320: F - Voice modem initialization failed.");
    ASSERT_NE(first, std::string::npos) << boxes;
    ASSERT_NE(second, std::string::npos) << boxes;
    // The report of the failed call comes before the summary that ends the program.
    EXPECT_LT(first, second);
    EXPECT_NE(eventLog.find("OID 320: F - Voice modem initialization failed."), std::string::npos);
}

TEST_F(DialogTest, NoModemEndsTheProgramAfterItsReport) {
    // Lists only: with no modem registered, start-up must report that none was found.
    WriteLists();
    RunDialogToExit();
    EXPECT_NE(boxes.find("IVM 580: F - No Agere voice modem found or voice modem busy."),
              std::string::npos)
        << boxes;
    // The no-modem report replaces the initialisation-failure summary rather than adding to it.
    EXPECT_EQ(boxes.find("OID 320"), std::string::npos);
}

// ---- The messages, judged at start-up ----

// Each start-up report of a message as "TAG file".
std::vector<std::string> MessageReports() {
    std::vector<std::string> reports;
    for (const sim::MessageBoxRecord &box : sim::MessageBoxes()) {
        // Boxes without ", CMF " in their text are not message reports and are skipped.
        size_t tag = box.text.find(", CMF "), file = box.text.find("\nfile path: ");
        if (tag == std::string::npos)
            continue;
        // 12 is the length of "\nfile path: ". Worked: text "..., CMF 340: W - Message file is
        // missing.\nfile path: Gone.wav" gives tag "CMF 340" and name "Gone.wav", so the report
        // reads "CMF 340 Gone.wav".
        std::string name = file == std::string::npos ? "" : box.text.substr(file + 12);
        // The file name is cut at its first newline, in case more text follows it in the box.
        reports.push_back(box.text.substr(tag + 2, 7) + " " + name.substr(0, name.find('\n')));
    }
    return reports;
}

// One start-up case: the block list's text, the message files written for it, and the reports
// expected in the order they appear.
struct MessageCase {
    const char *name;
    const char *blockList;
    std::vector<std::pair<const char *, std::string>> files;
    std::vector<std::string> reports;
};

TEST_F(DialogTest, EachMessageThatWouldEndTheProgramIsReportedOnceAndStartUpGoesOn) {
    const std::string plays = test::PcmWave(1, 8000, 16, test::Samples(800));
    const std::string zeroHz = test::PcmWave(1, 0, 16, test::Samples(800));
    // In the second case Gone.wav is named twice yet reported once. ZapMessage.wav is both
    // standard and named by an entry, and is also reported once.
    const MessageCase cases[] = {
        {"all play",
         "800555\n900 @ Go Away.wav\nP\n",
         {{"ZapMessage.wav", plays}, {"AnonCallerMessage.wav", plays}, {"Go Away.wav", plays}},
         {}},
        {"named twice, and a standard one named by an entry",
         "800555 @ Gone.wav\n900 @ Gone.wav\n901 @ ZapMessage.wav\n",
         {{"AnonCallerMessage.wav", plays}},
         {"CMF 340 ZapMessage.wav", "CMF 340 Gone.wav"}},
        {"a format nothing plays, and a standard message no entry needs now",
         "800555\n",
         {{"ZapMessage.wav", zeroHz}},
         {"CMF 400 ZapMessage.wav", "CMF 340 AnonCallerMessage.wav"}},
    };
    for (const MessageCase &c : cases) {
        Restart();
        // Swaps the modal handler for one that answers each box, so that its reports do not hold
        // start-up.
        sim::SetMessageBoxHandler(sim::AnswerAfterDispatching);
        // Restart removes neither standard message, so each case writes only the files it lists.
        remove("ZapMessage.wav");
        remove("AnonCallerMessage.wav");
        AddModem();
        test::WriteFile("Block.txt", c.blockList);
        for (const auto &file : c.files)
            test::WriteFile(file.first, file.second);
        int screening = -1;
        // Pressing Start after the reports shows that start-up went on: screening must turn on in
        // every case.
        Steps({[] { sim::PressButton(IDC_STARTSTOP); }, [&] { screening = g_state.screening; }});
        RunDialog();
        EXPECT_EQ(MessageReports(), c.reports) << c.name;
        EXPECT_EQ(sim::MessageBoxes().size(), c.reports.size()) << c.name;
        EXPECT_EQ(screening, 1) << c.name;
    }
}

// The line is open while a start-up report waits for the user: a call that rings meanwhile is
// screened if "/screen" switched screening on, and only logged otherwise; either way the next
// blocked caller is screened once screening is on.
TEST_F(DialogTest, ACallWhileAStartUpReportIsOpenIsScreenedAsTheSwitchSays) {
    // One line of Calls Received.txt for the prize-line caller, without its time stamp.
    const std::string record = ",   PRIZE LINE      ,   900-555-0142,   Blocked\n";
    for (bool screenAtStart : {false, true}) {
        Restart();
        AddModem();
        test::WriteFile("Block.txt", "800555\n900 @ Go Away.wav\n");
        test::WriteFile("Go Away.wav", test::PcmWave(1, 8000, 16, test::Samples(800)));
        test::WriteFile("AnonCallerMessage.wav", test::PcmWave(1, 8000, 16, test::Samples(800)));
        // Does what "/screen" on the command line would do: screening turns on once start-up has
        // succeeded.
        g_state.screenAtStart = screenAtStart;
        // Calls at 1 s and at 70 s. The first rings while the report box is still open, and the
        // second comes after that box has been answered.
        for (uint64_t at : {1000, 70000})
            sim::TheLineService().ScheduleCall(sim::MakeCall("1-900-555-0142", "PRIZE LINE"), at);
        bool boxOpen = false;
        // At 30 s the test reads the report box and answers it, so the first call came in while
        // the box was open.
        sim::AddTimer(30000, [&] {
            boxOpen = sim::MessageBoxOpen();
            sim::AnswerMessageBox();
        });
        // After a minute, start screening by hand unless "/screen" already did.
        Steps({Pause(60000), [screenAtStart] {
                   if (!screenAtStart)
                       sim::PressButton(IDC_STARTSTOP);
               }});
        RunDialog();
        EXPECT_TRUE(boxOpen);
        EXPECT_EQ(MessageReports(), std::vector<std::string>({"CMF 340 ZapMessage.wav"}));
        std::string log = test::ReadFile("EventLog.txt");
        EXPECT_NE(log.find("12/07/2026 14:47:29 LineCallback event: dwMsg = 23"), std::string::npos)
            << log;
        // With "/screen" both calls are recorded as blocked. Without it, only the second is: the
        // first was merely logged.
        EXPECT_EQ(test::ReadFile("Calls Received.txt"),
                  (screenAtStart ? "12/07/2026 14:47:31" + record : "") + "12/07/2026 14:48:40" +
                      record)
            << screenAtStart;
        // One message played for each screened call.
        EXPECT_EQ(sim::PlayedBuffers().size(), screenAtStart ? 2u : 1u);
    }
}

// ---- Start/Stop ----

TEST_F(DialogTest, StartStopStartWritesTwoStartLines) {
    ReadyMachine();
    std::vector<std::string> seen;
    // Records the caption and the screening flag after each press.
    Step record = [&] { seen.push_back(Caption() + " " + std::to_string(g_state.screening)); };
    Steps({[] { sim::PressButton(IDC_STARTSTOP); }, record, Pause(61000),
           [] { sim::PressButton(IDC_STARTSTOP); }, record, Pause(1000),
           [] { sim::PressButton(IDC_STARTSTOP); }, record});
    RunDialog();
    EXPECT_EQ(seen, std::vector<std::string>({"Stop screening calls 1", "Start screening calls 0",
                                              "Stop screening calls 1"}));
    // Stop writes no line. Worked: the second start comes 61 s plus 1 s after the first, so its
    // time stamp is 62 s later.
    EXPECT_EQ(test::ReadFile("EventLog.txt"),
              std::string(kStartLine0) +
                  "\nStarting screening calls at Mon Dec 07 14:48:30 2026\n");
}

TEST_F(DialogTest, CaptionIsTrimmedAndComparedExactly) {
    struct Case {
        std::string caption;
        bool starts;
    };
    // "Start screening calls" has 21 characters. 10 spaces in front make 31, which fits the
    // caption read; 11 spaces make 32, and the cut drops the final 's'.
    const Case cases[] = {
        {"Start screening calls", true},
        {" \t Start screening calls\r\n", true},
        {"Start screening calls" + std::string(20, ' '), true},  // cut at 31, then trimmed
        {std::string(10, ' ') + "Start screening calls", true},  // exactly 31 characters
        {std::string(11, ' ') + "Start screening calls", false}, // the cut takes the last 's'
        {"start screening calls", false},
        {"Start screening calls!", false},
        {"", false},
    };
    for (const Case &c : cases) {
        Restart();
        ReadyMachine();
        // Overwrites the button's text before the press, so the press handler judges its state
        // from this caption alone.
        Steps({[&] { SetWindowTextA(GetDlgItem(Main(), IDC_STARTSTOP), c.caption.c_str()); },
               [] { sim::PressButton(IDC_STARTSTOP); },
               [&] {
                   // Only a caption that reads exactly "Start screening calls" after trimming
                   // starts screening. Anything else leaves it off, and the caption is reset to
                   // the Start text.
                   EXPECT_EQ(g_state.screening, c.starts ? 1 : 0) << '"' << c.caption << '"';
                   EXPECT_EQ(Caption(),
                             c.starts ? "Stop screening calls" : "Start screening calls");
               }});
        RunDialog();
        EXPECT_EQ(test::ReadFile("EventLog.txt"), c.starts ? kStartLine0 : "")
            << '"' << c.caption << '"';
        std::vector<sim::ApiCall> reads = sim::CallsTo("GetWindowTextA");
        // Each press reads the caption once, through a buffer of 32 bytes.
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].args[1], 32u); // the caption's buffer
    }
}

TEST_F(DialogTest, IdokLeavesEverythingAsItWas) {
    ReadyMachine();
    // IDOK in the stopped state: the dialog stays open and nothing changes.
    Steps({[] { sim::SendCommand(IDOK); },
           [] {
               EXPECT_TRUE(sim::DialogOpen(IDD_QUORVEL_DIALOG));
               EXPECT_EQ(Caption(), "Start screening calls");
               EXPECT_EQ(g_state.screening, 0);
           },
           [] { sim::PressButton(IDC_STARTSTOP); }, [] { sim::SendCommand(IDOK); },
           [] {
               EXPECT_TRUE(sim::DialogOpen(IDD_QUORVEL_DIALOG));
               EXPECT_EQ(Caption(), "Stop screening calls");
               EXPECT_EQ(g_state.screening, 1);
           }});
    RunDialog();
    EXPECT_TRUE(sim::MessageBoxes().empty());
    // Only the one start line is logged; IDOK adds nothing to the event log.
    EXPECT_EQ(test::ReadFile("EventLog.txt"), kStartLine0);
}

// ---- Leaving ----

struct WayOut {
    // A named way of leaving the dialog, so that both Leaving tests can run each one.
    const char *name;
    std::function<void()> act;
};
const std::vector<WayOut> &WaysOut() {
    // Built once and kept for the process.
    static const std::vector<WayOut> ways = {
        {"Exit button", [] { sim::PressButton(IDC_EXIT); }},
        {"IDCANCEL", [] { sim::SendCommand(IDCANCEL); }},
        {"Escape", [] { sim::PressKey(sim::Key::Escape); }},
        {"close", [] { sim::CloseWindow(); }},
    };
    return ways;
}

TEST_F(DialogTest, EveryWayOutIsRefusedWhileScreening) {
    for (const WayOut &way : WaysOut()) {
        Restart();
        ReadyMachine();
        // Starts screening, tries one way out, and the refusal box must then be open.
        Steps({[] { sim::PressButton(IDC_STARTSTOP); }, way.act,
               [&] {
                   ASSERT_TRUE(sim::MessageBoxOpen()) << way.name;
                   sim::MessageBoxRecord box = sim::OpenMessageBox();
                   EXPECT_EQ(box.text, "Please stop screening calls first.");
                   EXPECT_EQ(box.caption, "Ringward");
                   // Exact style value expected for the refusal box.
                   EXPECT_EQ(box.style, 0x10010u);
                   EXPECT_EQ(box.owner, Main());
                   // While the box is open, no dialog is active: the box holds the main dialog.
                   EXPECT_EQ(sim::ActiveDialog(), nullptr); // the box holds the dialog
               },
               [] { sim::PressButton(IDC_STARTSTOP); }, // a click on the held dialog: nothing
               [] { sim::AnswerMessageBox(); },
               [&] {
                   EXPECT_FALSE(sim::MessageBoxOpen());
                   EXPECT_TRUE(sim::DialogOpen(IDD_QUORVEL_DIALOG)) << way.name;
                   EXPECT_EQ(g_state.screening, 1);
                   EXPECT_EQ(Caption(), "Stop screening calls");
               }});
        RunDialog();
        // A single box per round: the press on the held dialog added none.
        EXPECT_EQ(sim::MessageBoxes().size(), 1u) << way.name;
        // The refusal never reaches line shutdown.
        EXPECT_TRUE(sim::CallsTo("lineShutdown").empty()) << way.name;
    }
}

TEST_F(DialogTest, EveryWayOutEndsTheProgramWhileStopped) {
    for (const WayOut &way : WaysOut()) {
        Restart();
        ReadyMachine();
        // The only step is the way out, taken while screening is off.
        Steps({way.act});
        RunDialogToExit();
        // Leaving while stopped shows no box, and it closes the line and shuts telephony down
        // before the child exits.
        EXPECT_EQ(boxes, "") << way.name;
        EXPECT_TRUE(JournalHas("lineClose")) << way.name;
        EXPECT_TRUE(JournalHas("lineShutdown")) << way.name;
        // Screening never started, so the event log stays empty.
        EXPECT_EQ(eventLog, "") << way.name;
    }
}

TEST_F(DialogTest, ExitAfterStartAndStopEndsTheProgram) {
    ReadyMachine();
    // Start then Stop, so Exit is taken in the stopped state.
    Steps({[] { sim::PressButton(IDC_STARTSTOP); }, [] { sim::PressButton(IDC_STARTSTOP); },
           [] { sim::PressButton(IDC_EXIT); }});
    RunDialogToExit();
    EXPECT_EQ(boxes, "");
    EXPECT_EQ(eventLog, kStartLine0);
}

TEST_F(DialogTest, LineIsServedWhileTheRefusalIsOpen) {
    ReadyMachine();
    sim::CallConfig call;
    // A number on the accept list, ringing twice at 1 s.
    call.number = "8005551234";
    call.name = "ACCEPTED FRIEND";
    call.rings = 2;
    sim::TheLineService().ScheduleCall(call, 1000);
    bool boxWasOpen = false;
    // Exit is refused while screening, so the refusal box opens before the call rings.
    Steps({[] { sim::PressButton(IDC_STARTSTOP); }, [] { sim::PressButton(IDC_EXIT); },
           [&] { boxWasOpen = sim::MessageBoxOpen(); }});
    // The user reads the box for a minute; the call comes and goes meanwhile.
    sim::AddTimer(60000, [] {
        EXPECT_TRUE(sim::MessageBoxOpen());
        sim::AnswerMessageBox();
    });
    RunDialog();
    EXPECT_TRUE(boxWasOpen);
    // Only the refusal box was shown; the call raised none.
    EXPECT_EQ(sim::MessageBoxes().size(), 1u) << test::BoxesText();
    std::string calls = test::ReadFile("Calls Received.txt");
    // The call was still answered on the line and logged as allowed while the box held the dialog.
    EXPECT_NE(calls.find("ACCEPTED FRIEND"), std::string::npos) << calls;
    EXPECT_NE(calls.find("Allowed"), std::string::npos) << calls;
}

// ---- About ----

TEST_F(DialogTest, AboutOpensForEverySystemCommandFrom0x10To0x1F) {
    ReadyMachine();
    int opened = 0;
    std::vector<Step> steps;
    // Sixteen commands in all, each opening About and each closed with Enter.
    for (UINT id = 0x10; id <= 0x1F; id++) {
        steps.push_back([id] { sim::ChooseSystemCommand(id); });
        steps.push_back([&opened, id] {
            HWND about = sim::FindDialog(IDD_ABOUTBOX);
            ASSERT_NE(about, nullptr) << id;
            EXPECT_EQ(sim::ActiveDialog(), about);
            std::vector<sim::WindowView> windows = sim::TopLevelWindows();
            ASSERT_EQ(windows.size(), 2u);
            // The About box is the second top-level window, owned by the main dialog.
            EXPECT_EQ(windows[1].owner, Main()); // owned by the main dialog, which waits
            // The first window, the main dialog, is disabled while About is open.
            EXPECT_FALSE(windows[0].enabled);
            EXPECT_EQ(windows[1].caption, "About Quorvel");
            EXPECT_EQ(sim::ControlText(IDOK, about), "OK");
            opened++;
        });
        steps.push_back([] { sim::PressKey(sim::Key::Enter); });
        steps.push_back([id] { EXPECT_FALSE(sim::DialogOpen(IDD_ABOUTBOX)) << id; });
    }
    // The neighbours of the range, and a standard system command, must not open About. 0x20 is
    // Reload lists.
    for (UINT id : {0x0Fu, 0x20u, (UINT)SC_MOVE}) {
        steps.push_back([id] { sim::ChooseSystemCommand(id); });
        steps.push_back([id] { EXPECT_FALSE(sim::DialogOpen(IDD_ABOUTBOX)) << id; });
    }
    Steps(steps);
    RunDialog();
    // 0x10 to 0x1F inclusive is 16 ids.
    EXPECT_EQ(opened, 16);
}

TEST_F(DialogTest, AboutEndsOnOkEnterSpaceEscapeAndClose) {
    const std::vector<std::pair<const char *, Step>> ends = {
        {"OK", [] { sim::PressButton(IDOK); }},
        {"Enter", [] { sim::PressKey(sim::Key::Enter); }},
        {"Space", [] { sim::PressKey(sim::Key::Space); }},
        {"Escape", [] { sim::PressKey(sim::Key::Escape); }},
        {"close", [] { sim::CloseWindow(); }},
    };
    ReadyMachine();
    int checked = 0;
    std::vector<Step> steps;
    for (const auto &end : ends) {
        // Opens About with its first command, then ends it in one way per round.
        steps.push_back([] { sim::ChooseSystemCommand(0x10); });
        steps.push_back([] { EXPECT_TRUE(sim::DialogOpen(IDD_ABOUTBOX)); });
        steps.push_back(end.second);
        // Captures end and checked by reference; both outlive RunDialog, which runs the step.
        steps.push_back([&end, &checked] {
            EXPECT_FALSE(sim::DialogOpen(IDD_ABOUTBOX)) << end.first;
            // Once About is gone, the main dialog is enabled and active again.
            EXPECT_EQ(sim::ActiveDialog(), Main()) << end.first; // enabled again
            checked++;
        });
    }
    Steps(steps);
    RunDialog(); // Escape and close end the About box, not the program
    EXPECT_EQ(checked, (int)ends.size());
    // Escape and close on About never reach the main dialog, so no refusal box appears.
    EXPECT_TRUE(sim::MessageBoxes().empty());
}

// ---- The minimised window ----

TEST_F(DialogTest, MinimisedWindowDrawsItsIconCentred) {
    struct Case {
        int width, height, x, y;
    };
    const Case cases[] = {
        {36, 36, 2, 2},   {37, 33, 3, 1}, {160, 24, 64, -3}, // (24 - 32 + 1) / 2 truncates to -3
        {0, 0, -15, -15}, {32, 32, 0, 0}, {33, 31, 1, 0},
    };
    ReadyMachine();
    size_t drawings = 0;
    std::vector<Step> steps;
    for (const Case &c : cases) {
        // Captures the case by reference: the cases array lives until RunDialog has run the steps.
        steps.push_back([&c] {
            // Sets the client size that the minimised window reports, then minimises it; the
            // painting that follows draws the icon.
            sim::SetMinimizedClientSize(c.width, c.height);
            sim::ToggleMinimized();
        });
        steps.push_back([&c, &drawings] {
            EXPECT_TRUE(sim::IsMinimized(Main()));
            // Exactly one icon drawing per minimise.
            ASSERT_EQ(sim::IconDrawings().size(), drawings + 1) << c.width << "x" << c.height;
            const sim::IconDrawing &d = sim::IconDrawings().back();
            EXPECT_EQ(d.window, Main());
            EXPECT_EQ(std::vector<int>({d.x, d.y}), std::vector<int>({c.x, c.y}))
                << c.width << "x" << c.height;
            // The icon drawn is the one that LoadIconW returned at start-up.
            EXPECT_EQ((int64_t)(uintptr_t)d.icon, LoadedIcon());
            drawings++;
        });
        steps.push_back([] { sim::ToggleMinimized(); });
        steps.push_back([&drawings] {
            EXPECT_FALSE(sim::IsMinimized(Main()));
            // Restored, the window paints normally, so no new icon drawing is added.
            EXPECT_EQ(sim::IconDrawings().size(), drawings); // restored: normal painting
        });
    }
    Steps(steps);
    RunDialog();
    EXPECT_EQ(drawings, 6u);
    // The first minimised painting, call by call.
    std::vector<std::string> paint;
    bool inPaint = false;
    for (const sim::ApiCall &call : sim::Journal()) {
        // Collects from the first BeginPaint up to and including its EndPaint.
        inPaint = inPaint || call.function == "BeginPaint";
        if (inPaint)
            paint.push_back(call.function == "SendMessageA"
                                ? "SendMessageA " + std::to_string(call.args[1])
                                : call.function);
        if (call.function == "EndPaint")
            break;
    }
    // The exact call sequence of the first painting of the minimised window.
    EXPECT_EQ(paint, std::vector<std::string>({"BeginPaint", "SendMessageA 39", "GetSystemMetrics",
                                               "GetSystemMetrics", "GetClientRect", "DrawIcon",
                                               "EndPaint"}));
}

// ---- The application object ----

TEST_F(DialogTest, InitInstanceRunsTheDialogAndEndsTheProgram) {
    ReadyMachine();
    Steps({[] {
               // Checked in the child: a wrong key or main window ends it with another code.
               const char *key = theApp.m_pszRegistryKey ? theApp.m_pszRegistryKey : "";
               if (strcmp(key, "Local AppWizard-Generated Applications") != 0)
                   _exit(5);
               if (!AfxGetMainWnd() || AfxGetMainWnd()->m_hWnd != Main())
                   _exit(6);
           },
           [] { sim::PressButton(IDC_EXIT); }});
    // AfxWinMain must end the process itself with code 0; returning to this block gives exit code
    // 3.
    EXPECT_EXIT(
        {
            HINSTANCE module = GetModuleHandleA(NULL);
            sim::ClearJournal();
            test::DumpOnExit();
            AfxWinMain(module, NULL, (LPSTR) "", SW_SHOWNORMAL);
            _exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    journal = test::ReadFile("journal.txt");
    // InitCommonControls must be the very first journal entry: its position equals that of the
    // first entry of any kind.
    EXPECT_EQ(journal.find("] InitCommonControls()"), journal.find("] ")) << journal;
    // The main dialog is created through DialogBoxParamA with these arguments.
    EXPECT_NE(journal.find("] DialogBoxParamA(4194304, 102, 0, 1, 1)"), std::string::npos)
        << journal;
    // The Exit press ended the program through line shutdown.
    EXPECT_NE(journal.find("] lineShutdown("), std::string::npos);
}

// "/screen" in any form starts screening once start-up has succeeded; anything else is named in
// a box before a file or the line is touched.
TEST_F(DialogTest, CommandLineTakesScreenAndRefusesEveryOtherSwitch) {
    const struct {
        const char *line;
        bool screens;
        const char *unknown;
    } cases[] = {
        {"", false, nullptr},           {"/screen", true, nullptr},
        {"-SCREEN", true, nullptr},     {" \t/Screen  ", true, nullptr},
        {"\"/screen\"", true, nullptr}, {"/screen /bogus", false, "/bogus"},
        {"screen", false, "screen"},    {"/screens", false, "/screens"},
    };
    for (const auto &c : cases) {
        Restart();
        ReadyMachine();
        // When "/screen" started screening, Stop is pressed first so that Exit is not refused.
        Steps({[] {
                   if (Caption() == "Stop screening calls")
                       sim::PressButton(IDC_STARTSTOP);
               },
               [] { sim::PressButton(IDC_EXIT); }});
        // Runs AfxWinMain in a child that must end with code 0, and returns its journal, boxes and
        // event log.
        test::Aftermath after = test::RunToExitZero([&] {
            AfxWinMain(GetModuleHandleA(NULL), NULL, const_cast<char *>(c.line), SW_SHOWNORMAL);
            exit(0);
        });
        // Only a command line that screens writes the start line.
        EXPECT_EQ(after.eventLog, c.screens ? kStartLine0 : "") << c.line;
        if (!c.unknown) {
            EXPECT_EQ(after.boxes, "") << c.line;
            continue;
        }
        // The refusal box has no owner. It names the first unknown switch and lists the known one.
        EXPECT_EQ(after.boxes, std::string("none|Ringward|10010|Unknown switch \"") + c.unknown +
                                   "\".  Known switches:\n/screen  start screening calls once "
                                   "the program has started\n")
            << c.line;
        // The refusal comes before any file is touched or the line is opened.
        EXPECT_FALSE(test::FileExists("EventLog.txt")) << c.line;
        EXPECT_EQ(after.journal.find("CreateFileMappingA"), std::string::npos) << c.line;
        EXPECT_EQ(after.journal.find("lineInitializeExA"), std::string::npos) << c.line;
    }
}

TEST_F(DialogTest, DialogThatCannotBeCreatedStillEndsTheProgram) {
    ReadyMachine();
    // DialogBoxParamA fails with -1, so no dialog is ever created.
    sim::FailCall("DialogBoxParamA", -1);
    EXPECT_EXIT(
        {
            test::DumpOnExit();
            AfxWinMain(NULL, NULL, (LPSTR) "", SW_SHOWNORMAL);
            _exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    // The failure ends the program quietly: no box, and no event log is made.
    EXPECT_EQ(test::ReadFile("boxes.txt"), "");
    EXPECT_FALSE(test::FileExists("EventLog.txt"));
}

// ---- The framework ----

// One object per handle, the same each time, until the framework's table of each kind is full;
// then a new handle gets none. The tables live as long as the process: hence the child.
TEST(FrameworkTest, KeepsOneObjectPerHandleUntilItsTableIsFull) {
    EXPECT_EXIT(
        {
            CWnd *windows[kAfxKeptObjects];
            CMenu *menus[kAfxKeptObjects];
            bool kept = true;
            for (int pass = 0; pass < 2; pass++) { // made, then found again
                for (int i = 0; i < kAfxKeptObjects; i++) {
                    // Two disjoint ranges of made-up handle values, one for windows and one for
                    // menus.
                    HWND hWnd = (HWND)(uintptr_t)(0x1000 + i);
                    HMENU hMenu = (HMENU)(uintptr_t)(0x2000 + i);
                    CWnd *window = CWnd::FromHandle(hWnd);
                    CMenu *menu = CMenu::FromHandle(hMenu);
                    // Each object must carry the handle it was asked for.
                    kept =
                        kept && window && window->m_hWnd == hWnd && menu && menu->m_hMenu == hMenu;
                    // In the first pass the objects are made and kept; in the second pass they
                    // must be the same objects.
                    if (pass == 0) {
                        windows[i] = window;
                        menus[i] = menu;
                    }
                    // In the first pass this compares each object with itself, so only the second
                    // pass tests identity.
                    kept = kept && window == windows[i] && menu == menus[i];
                }
            }
            bool full = !CWnd::FromHandle((HWND)0x3000) && !CMenu::FromHandle((HMENU)0x3000);
            _exit(kept && full ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

namespace {

// ---- The status line ----

// After each kind of call: the day's calls, and the last one as the user reads it, a caller's
// "&" and all, a long name cut; the modem under them.
TEST_F(DialogTest, StatusLineTellsTheDayAndTheLastCallerAfterEachKindOfCall) {
    AddModem();
    // The "P" entry makes a caller with that name count as blocked, as the third case expects.
    test::WriteFile("Block.txt", "800555\nP\n");
    test::WriteFile("Accept Always.txt", "8005551234\n");
    WriteMessages();
    const struct {
        const char *number;
        const char *name;
        const char *today;
        const char *last;
    } cases[] = {
        {"8005551234", "FRIEND", "1 call, 0 blocked", "14:48 Allowed 800-555-1234 FRIEND"},
        {"1-800-555-9999", "PEST & CO", "2 calls, 1 blocked",
         "14:49 Blocked 800-555-9999 PEST & CO"},
        {nullptr, "P", "3 calls, 2 blocked", "14:50 Blocked Private P"},
        {"2125550100", "A NAME OF MORE THAN SIXTEEN CHARACTERS", "4 calls, 2 blocked",
         "14:51 Allowed 212-555-0100 A NAME OF MORE T"},
        {nullptr, nullptr, "5 calls, 2 blocked", "14:52 Allowed No CID num No CID Name"},
        // The next day counts from nothing; the start of screening is then another day's.
        {"8005551234", "FRIEND", "1 call, 0 blocked", "14:53 Allowed 800-555-1234 FRIEND"},
    };
    const size_t count = sizeof cases / sizeof cases[0];
    std::vector<std::vector<std::string>> seen;
    for (size_t i = 0; i < count; i++) {
        // Worked: case 0 rings at 60000 ms. The last case, i = 5, rings at 360000 + 86400000 ms,
        // one day later.
        uint64_t at = 60000 * (i + 1) + (i == count - 1 ? 86400000 : 0);
        CallAt(at, cases[i].number, cases[i].name, 2);
        // The status is read 30 s after each call's start, once the call has been decided and
        // recorded.
        sim::AddTimer(at + 30000, [&seen] { seen.push_back(Status()); });
    }
    // Screening starts at once; the calls then come at one-minute intervals.
    Steps({[] { sim::PressButton(IDC_STARTSTOP); }});
    RunDialog();
    ASSERT_EQ(seen.size(), count);
    for (size_t i = 0; i < count; i++)
        EXPECT_EQ(seen[i],
                  StatusOf("",
                           std::string("Screening since ") + (i < count - 1 ? "" : "12/07 ") +
                               "14:47. Today: " + cases[i].today + ".",
                           std::string("Last call: ") + cases[i].last));
}

// Every ordinary text fits its line, which holds a quarter of its width in dialog units of
// average characters: the longest of each kind, with screening on since another day.
TEST_F(DialogTest, StatusLinesFitTheWindowInEveryOrdinaryCase) {
    // The dialog template as stored in the module's resources, giving each status control's width
    // in dialog units.
    const sim::DialogTemplate &dialog = sim::ModuleResources().dialogs.at(IDD_QUORVEL_DIALOG);
    // yesterday is exactly one day of seconds earlier.
    __time64_t now = _time64(NULL), yesterday = now - 86400;
    // A manufacturer name longer than the default one, so the modem line is tested at a greater
    // length.
    snprintf(g_state.manufacturer, sizeof g_state.manufacturer, "Lucent Technologies");
    const struct {
        const char *name;
        int lineDown, listsChanged, reloadFailed, reloadPending;
        __time64_t last;
        int screened, blocked;
    } cases[] = {
        {"a busy day, a list edited", 0, kAcceptListChanged, 0, 0, now, 123, 45},
        {"the line down, a list edited, the last call yesterday", 1, kBlockListChanged, 0, 0,
         yesterday, 0, 0},
        {"the line down, both lists edited", 1, kAcceptListChanged | kBlockListChanged, 0, 0,
         yesterday, 0, 0},
        {"a reload that failed", 0, 0, 1, 0, now, 99, 99},
        {"a reload waiting", 0, 0, 0, 1, now, 99, 99},
    };
    for (const auto &c : cases) {
        // Screening on since yesterday makes the screening line carry the start's day, its longest
        // form.
        g_state.screening = 1;
        g_state.screeningSince = yesterday;
        g_state.lineDown = c.lineDown;
        g_state.listsChanged = c.listsChanged;
        g_state.reloadFailed = c.reloadFailed;
        g_state.reloadPending = c.reloadPending;
        CallTally &t = g_state.tally;
        // Resets the tally so that no field from the previous case remains.
        t = CallTally{};
        t.day = 20261207; // the simulated clock's day
        t.screened = c.screened;
        t.blocked = c.blocked;
        t.last = c.last;
        // The last call blocked, and its name longer than the cut, for the longest "Last call"
        // line.
        t.lastBlocked = 1;
        snprintf(t.lastNumber, sizeof t.lastNumber, "5550198811");
        snprintf(t.lastName, sizeof t.lastName, "A NAME OF MORE THAN SIXTEEN CHARACTERS");
        char lines[kStatusLines][kStatusTextSize];
        // Formats straight from g_state, with no dialog running.
        FormatStatusLines(lines);
        for (int i = 0; i < kStatusLines; i++) {
            int width = -1;
            // width stays -1 if the control is missing, which makes any line fail the check.
            for (const sim::ControlTemplate &control : dialog.controls)
                if (control.id == IDC_STATUS1 + i)
                    width = control.cx;
            // Four dialog units per average character. Worked: a control 200 units wide holds a
            // line of at most 50 characters.
            EXPECT_LE(4 * (int)strlen(lines[i]), width) << c.name << ": " << lines[i];
        }
        // The modem line always takes the last of the lines.
        EXPECT_EQ(lines[kStatusLines - 1], std::string("Modem: Lucent Technologies")) << c.name;
    }
}

// What needs the user comes first: the line down, then lists edited on disk, noticed when the
// user comes back to the window.
TEST_F(DialogTest, StatusLineSaysFirstWhatNeedsTheUser) {
    const struct {
        const char *name;
        void (*act)();
        const char *alert;
    } cases[] = {
        {"nothing", [] {}, ""},
        {"Block.txt edited", [] { test::WriteFile("Block.txt", "800555\n900\n"); },
         "Block.txt has changed: reload the lists."},
        {"Accept Always.txt gone", [] { remove("Accept Always.txt"); },
         "Accept Always.txt has changed: reload the lists."},
        {"both edited",
         [] {
             test::WriteFile("Block.txt", "900\n");
             test::WriteFile("Accept Always.txt", "");
         },
         "Both lists have changed: reload the lists."},
        {"the line down and a list edited",
         [] {
             // Sets the line-down flag directly, without a line event.
             g_state.lineDown = 1;
             test::WriteFile("Block.txt", "900\n");
         },
         "The line is down. Block.txt has changed: reload the lists."},
    };
    for (const auto &c : cases) {
        Restart();
        ReadyMachine();
        std::vector<std::string> status;
        // Minimising and restoring brings the user back to the window, which is when edits to the
        // lists on disk are noticed.
        Steps({c.act, [] { sim::ToggleMinimized(); }, [] { sim::ToggleMinimized(); },
               [&] { status = Status(); }});
        RunDialog();
        // Screening is off throughout, so the line below the alert is always kOff.
        EXPECT_EQ(status, StatusOf(c.alert, kOff)) << c.name;
    }
}

// The line handler says so at once, before the report's box is answered.
TEST_F(DialogTest, StatusLineSaysTheLineIsDownAsSoonAsItIsLost) {
    ReadyMachine();
    std::vector<std::string> whileDown;
    // Closing the line opens a report box. The status is read while that box is still open, then
    // the box is answered.
    Steps({[] { sim::TheLineService().CloseLine(); },
           [&] {
               whileDown = Status();
               sim::AnswerMessageBox();
           }});
    RunDialog();
    // The alert is there before the box is answered.
    EXPECT_EQ(whileDown, StatusOf("The line is down.", kOff));
}

// ---- Reloading the lists ----

// "Reload lists" between calls, with the loaders and boxes of start-up; a "Block.txt" that cannot
// be read keeps the lists there were.
TEST_F(DialogTest, ReloadLoadsBothListsAgainOrKeepsThemWhenBlockTxtIsMissing) {
    const struct {
        const char *name;
        void (*edit)();
        int acceptCount, blockCount;
        const char *box;
        const char *alert;
    } cases[] = {
        {"no change", [] {}, 1, 1, nullptr, ""},
        {"an entry added", [] { test::WriteFile("Block.txt", "800555\n555-020-1234\n"); }, 1, 2,
         nullptr, ""},
        {"an entry whose message is missing",
         [] { test::WriteFile("Block.txt", "800555\n555-020-1234 @ Gone.wav\n"); }, 1, 2,
         "CMF 340: W - Message file is missing.\nfile path: Gone.wav", ""},
        {"Accept Always.txt gone", [] { remove("Accept Always.txt"); }, 0, 1, nullptr, ""},
        {"a full accept list",
         [] {
             std::string list;
             // 210 numbers, 10 more than the limit of 200, so loading stops at 200 and says so in
             // a box.
             for (int i = 0; i < 210; i++)
                 list += std::to_string(5550000 + i) + "\n";
             test::WriteFile("Accept Always.txt", list);
         },
         200, 1, "Limit of 200 numbers to accept reached.  Continuing.", ""},
        {"Block.txt gone",
         [] {
             test::WriteFile("Accept Always.txt", "900\n901\n");
             // Block.txt is missing, so the reload fails and keeps the lists it had: the Accept
             // list above is not loaded either.
             remove("Block.txt");
         },
         1, 1, "OID 300: F - Error opening Block.txt file.",
         "Lists not reloaded: Block.txt cannot be read."},
    };
    for (const auto &c : cases) {
        Restart();
        ReadyMachine();
        std::vector<std::string> status;
        // -1 marks a value that no step got to set.
        int counts[2] = {-1, -1}, acceptedWhileBoxed = -1;
        bool open = false;
        Steps({c.edit, [] { sim::ChooseSystemCommand(IDM_RELOADLISTS); },
               [&] {
                   // Answers the reload's box when there is one; otherwise this step does nothing.
                   if (!sim::MessageBoxOpen())
                       return;
                   // The counts are read while the box is still open, and must already be the new
                   // ones.
                   acceptedWhileBoxed = g_state.acceptCount; // calls meet these meanwhile
                   sim::AnswerMessageBox();
               },
               [&] {
                   status = Status();
                   counts[0] = g_state.acceptCount;
                   counts[1] = g_state.blockCount;
                   open = sim::DialogOpen(IDD_QUORVEL_DIALOG);
               }});
        RunDialog();
        EXPECT_TRUE(open) << c.name;
        EXPECT_EQ(std::vector<int>({counts[0], counts[1]}),
                  std::vector<int>({c.acceptCount, c.blockCount}))
            << c.name;
        EXPECT_EQ(status, StatusOf(c.alert, kOff)) << c.name;
        // When a box was shown, the accept count read during it matches the final count; when not,
        // it stays -1.
        EXPECT_EQ(acceptedWhileBoxed, c.box ? c.acceptCount : -1) << c.name;
        std::string boxes = test::BoxesText();
        if (c.box)
            EXPECT_NE(boxes.find(c.box), std::string::npos) << c.name << boxes;
        else
            EXPECT_EQ(boxes, "") << c.name;
    }
}

// An edit made while a call rings is noticed once it is over; a reload asked for during a call
// waits for its end; the next caller meets the new list.
TEST_F(DialogTest, ReloadDuringACallWaitsForItsEndAndTheNextCallerMeetsTheNewList) {
    ReadyMachine();
    WriteMessages();
    // A neighbour on neither list rings twice and is allowed.
    CallAt(1000, "3125550000", "NEIGHBOUR", 2); // decided at 3.5 s, over at about 13 s
    // The second call rings four times, so it is still going when the reload is asked for.
    CallAt(40000, "3125550001", "NEIGHBOUR", 4);
    // Not blocked by the old list, but blocked by the edited one.
    CallAt(90000, "555-020-1234", "NEW PEST");
    std::vector<std::string> states;
    std::vector<int> blockCounts;
    // Records the top two status lines and the block count at each look.
    auto look = [&] {
        std::vector<std::string> lines = Status();
        states.push_back(lines[0] + " | " + lines[1]);
        blockCounts.push_back(g_state.blockCount);
    };
    // The edit at 4 s falls during the first call; the first look shows no alert yet.
    Steps({[] { sim::PressButton(IDC_STARTSTOP); }, Pause(4000), // the first call rings
           [] { test::WriteFile("Block.txt", "800555\n555020\n"); }, look, Pause(30000),
           look,                                                                  // it is over
           Pause(10000), [] { sim::ChooseSystemCommand(IDM_RELOADLISTS); }, look, // the second
           Pause(40000), look});                                                  // over: reloaded
    RunDialog();
    const std::string oneCall = "Screening since 14:47. Today: 1 call, 0 blocked.",
                      twoCalls = "Screening since 14:47. Today: 2 calls, 0 blocked.";
    EXPECT_EQ(states, std::vector<std::string>(
                          {oneCall + " | Last call: 14:47 Allowed 312-555-0000 NEIGHBOUR",
                           "Block.txt has changed: reload the lists. | " + oneCall,
                           "The lists are reloaded when this call ends. | " + twoCalls,
                           twoCalls + " | Last call: 14:48 Allowed 312-555-0001 NEIGHBOUR"}));
    // The new entry is counted only once the held reload has run.
    EXPECT_EQ(blockCounts, std::vector<int>({1, 1, 1, 2}));
    // The third caller, at 90 s, is blocked by the reloaded list.
    EXPECT_NE(
        test::ReadFile("Calls Received.txt").find("NEW PEST        ,   555-020-1234,   Blocked"),
        std::string::npos)
        << test::ReadFile("Calls Received.txt");
}

} // namespace
