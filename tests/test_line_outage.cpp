// The whole program through a line that goes away: the telephony system closes the modem's line
// or removes its device, the title says so while the line is down, the dialog's timer opens it
// again (or the device's return does, at once), screening goes on as the button says, and an
// exit meanwhile releases only what is held.
#include "platform/sim/telephony.h"
#include "platform/sim/ui.h"
#include "program_run.h"
#include "screening/screening.h"
#include "support.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

namespace run = test::program;
using run::ProgramRun;

// A message of the telephony system to the program, as it comes also when no line is open.

// At ms the provider closes the program's line; removed, its device goes too, and its id
// answers LINEERR_NODEVICE from then on.
void CloseLineAt(uint64_t ms, bool removeDevice) {
    run::At(ms, [removeDevice] {
        sim::LineService &service = sim::TheLineService();
        if (removeDevice)
            service.RemoveDevice(0);
        else
            service.CloseLine();
    });
}

// What the user sees at ms, the main window's title, and whether the line is down, into file.
void NoteTitleAt(uint64_t ms, const char *file) {
    run::At(ms, [file] {
        std::string title;
        for (const sim::WindowView &window : sim::TopLevelWindows())
            if (window.templateId == 102)
                title = window.caption;
        test::WriteFile(file, title + "|" + std::to_string(g_state.lineDown));
    });
}

// When each call of function was made, with its result.
std::vector<std::string> Calls(const ProgramRun &run, const std::string &function) {
    std::vector<std::string> calls;
    std::stringstream lines(run.journal);
    std::string line;
    while (std::getline(lines, line)) {
        size_t name = line.find("] " + function + "(");
        if (name != std::string::npos)
            calls.push_back(line.substr(1, name - 1) + " " + line.substr(line.rfind(" = ") + 3));
    }
    return calls;
}

void ExpectAllReleased(const ProgramRun &run) {
    for (const char *what : {"blocks", "app", "line", "calls", "hCall", "hLine", "hLineApp"})
        EXPECT_EQ(run.Left(what), 0) << what;
}

class LineOutageTest : public test::Machine {};

TEST_F(LineOutageTest, AClosedLineIsOpenedAgainOnTheTimerAndScreensAsTheButtonSays) {
    ProgramRun run = run::RunProgram([] {
        run::AddModem();
        run::WriteStandardFiles();
        CloseLineAt(5000, false);
        run::PressStartAt(10000); // while the line is down
        NoteTitleAt(20000, "down.txt");
        run::CallAt(40000, "1-800-555-1234", "PEST, INC");
        NoteTitleAt(60000, "up.txt");
        run::UserExitsAt(70000);
    });
    ASSERT_TRUE(run.ExitedWithCodeZero()) << run.Describe();
    EXPECT_EQ(run.ReportTags(), (std::vector<std::string>{"MLC 820", "ROL 300"}));
    ASSERT_EQ(run.boxes.size(), 1u) << run.Describe(); // the log alone says it is open again
    EXPECT_NE(run.boxes[0].text.find("MLC 820"), std::string::npos);
    EXPECT_EQ(Calls(run, "lineOpenA"), (std::vector<std::string>{"0 0", "35000 0"}));
    EXPECT_EQ(test::ReadFile("down.txt"), "Ringward - line down|1");
    EXPECT_EQ(test::ReadFile("up.txt"), "Ringward|0");
    EXPECT_NE(run.callsLog.find("PEST; INC       ,   800-555-1234,   Blocked"), std::string::npos)
        << run.callsLog;
    EXPECT_NE(run.journal.find("] waveOutWrite("), std::string::npos);
    ExpectAllReleased(run);
}

TEST_F(LineOutageTest, ARemovedModemIsOpenedAtOnceWhenItComesBack) {
    ProgramRun run = run::RunProgram([] {
        run::AddModem();
        run::WriteStandardFiles();
        run::PressStartAt(1000);
        CloseLineAt(5000, true);
        run::At(50000, [] { sim::TheLineService().ReturnDevice(0); }); // under a new id
        run::CallAt(55000, "1-800-555-1234", "PEST, INC", 4, true, 0);
        run::UserExitsAt(80000);
    });
    ASSERT_TRUE(run.ExitedWithCodeZero()) << run.Describe();
    EXPECT_EQ(run.ReportTags(), (std::vector<std::string>{"MLC 820", "ROL 300"}));
    EXPECT_EQ(run.boxes.size(), 1u) << run.Describe(); // a try that finds no modem says nothing
    EXPECT_EQ(
        Calls(run, "lineNegotiateAPIVersion"),
        (std::vector<std::string>{"0 0", "35000 -2147483582", "50010 -2147483582", "50010 0"}));
    EXPECT_EQ(Calls(run, "lineOpenA"), (std::vector<std::string>{"0 0", "50010 0"}));
    EXPECT_NE(run.callsLog.find("Blocked"), std::string::npos) << run.callsLog;
    ExpectAllReleased(run);
}

TEST_F(LineOutageTest, AnExitWhileTheLineIsDownReleasesOnlyTheRegistration) {
    ProgramRun run = run::RunProgram([] {
        run::AddModem();
        run::WriteStandardFiles();
        run::PressStartAt(1000);
        run::CallAt(2000, "212-555-0100", "FRIEND", 10); // allowed, still ringing
        CloseLineAt(5000, false);
        run::UserExitsAt(8000);
    });
    ASSERT_TRUE(run.ExitedWithCodeZero()) << run.Describe();
    EXPECT_EQ(run.ReportTags(), (std::vector<std::string>{"MLC 820"})) << run.Describe();
    EXPECT_TRUE(Calls(run, "lineDrop").empty());
    EXPECT_TRUE(Calls(run, "lineDeallocateCall").empty());
    EXPECT_EQ(Calls(run, "lineClose"), (std::vector<std::string>{}));
    EXPECT_EQ(Calls(run, "lineShutdown").size(), 1u);
    EXPECT_EQ(run.Left("exitPressed"), 1);
    ExpectAllReleased(run);
}

} // namespace
