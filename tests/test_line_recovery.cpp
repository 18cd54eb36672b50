// The line that goes away, on a line opened by discovery: what the handler forgets and releases
// when the telephony system closes the line, removes its device or reinitialises, its one
// report, the tries to open a line again (the dialog's timer stands in here as calls of
// RetryLine) and the report of a reopening that fails.
#include "platform/sim/multimedia.h"
#include "platform/sim/telephony.h"
#include "program_run.h"
#include "screening/screening.h"
#include "support.h"
#include "wave_files.h"

#include <string.h>
#include <string>
#include <vector>

namespace {

const char kLostReport[] = "MLC 820: W - The voice modem's line was closed.  Screening resumes "
                           "when it can be opened again.";

class LineRecoveryTest : public test::Machine {
  protected:
    void SetUp() override {
        Machine::SetUp();
        test::WriteFile("ZapMessage.wav", test::PcmWave(1, 8000, 16, test::Samples(800, 1)));
        Boot();
    }

    // Empty logs, one modem's line opened by discovery, screening on.
    static void Boot() {
        test::BackToBoot();
        remove("EventLog.txt");
        remove("Calls Received.txt");
        test::program::AddModem();
        test::OpenLogs();
        ASSERT_EQ(InitVoiceModem(), 0);
        strcpy(g_state.blockList[g_state.blockCount++], "555");
        strcpy(g_state.acceptList[g_state.acceptCount++], "212");
        g_state.screening = 1;
        sim::ClearJournal();
    }

    static void RunFor(uint64_t ms) {
        uint64_t end = sim::NowMs() + ms;
        sim::AddTimer(end, [] {});
        sim::RunMessageLoop([end] { return sim::NowMs() >= end; });
    }

    // A message from the telephony system, as it comes also when no line is open.
    static void Tell(DWORD hDevice, DWORD msg, DWORD_PTR p1, DWORD_PTR p2 = 0, DWORD_PTR p3 = 0) {
        sim::PostLineMessage({LineCallback, hDevice, msg, 1, p1, p2, p3});
        RunFor(1);
    }

    // The provider closes the program's line (LINE_CLOSE); removed, the device also goes
    // (LINE_REMOVE) and its id answers LINEERR_NODEVICE from then on.
    static void CloseLine(bool removeDevice) {
        if (removeDevice)
            sim::TheLineService().RemoveDevice(0);
        else
            sim::TheLineService().CloseLine();
        RunFor(1);
    }

    // A call on the line that is open.
    static void Ring(const char *number, int rings = 4) {
        sim::TheLineService().ScheduleCall(sim::MakeCall(number, "CALLER", rings), sim::NowMs());
    }

    // The platform calls made since the journal was cleared, by name.
    static std::vector<std::string> Calls() {
        std::vector<std::string> names;
        for (const sim::ApiCall &call : sim::Journal())
            if (!test::IsStreamCall(call.function))
                names.push_back(call.function);
        return names;
    }

    static int Count(const std::string &text, const std::string &what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            n++;
        return n;
    }

    // A blocked caller now is answered and hears the message.
    static void ExpectScreening() {
        size_t answered = sim::CallsTo("lineAnswer").size();
        sim::ClearPlayedBuffers();
        Ring("5550199");
        RunFor(10000);
        EXPECT_EQ(sim::CallsTo("lineAnswer").size(), answered + 1);
        EXPECT_EQ(sim::PlayedBuffers().size(), 1u);
        EXPECT_EQ(g_state.hCall, 0u);
    }
};

enum Loss { kClosed, kRemoved, kReinitialised };

struct LossCase {
    Loss loss;
    int screening;
    std::vector<std::string> calls; // what the loss makes the program call
    uint64_t retryMs;               // the timer then set
};

TEST_F(LineRecoveryTest, ALostLineIsForgottenReportedOnceAndTriedAgain) {
    const LossCase cases[] = {
        {kClosed, 1, {"SetTimer"}, 30000},
        {kClosed, 0, {"SetTimer"}, 30000},
        {kRemoved, 1, {"SetTimer"}, 30000},
        {kReinitialised, 1, {"lineShutdown", "SetTimer"}, 10},
    };
    for (const LossCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.loss) + " screening " + std::to_string(c.screening));
        Boot();
        g_state.screening = c.screening;
        Ring("2125550100", 10); // allowed, ringing
        RunFor(3000);
        HLINE line = g_state.hLine;
        // Another line's close and another device's removal are not the program's.
        Tell(line + 1, LINE_CLOSE, 0);
        Tell(0, LINE_REMOVE, 5);
        EXPECT_EQ(g_state.lineDown, 0);
        sim::ClearJournal();

        if (c.loss == kReinitialised)
            Tell(0, LINE_LINEDEVSTATE, LINEDEVSTATE_REINIT);
        else
            CloseLine(c.loss == kRemoved);
        EXPECT_EQ(Calls(), c.calls);
        ASSERT_FALSE(sim::CallsTo("SetTimer").empty());
        EXPECT_EQ(sim::CallsTo("SetTimer")[0].args[1], (uint64_t)kLineRetryTimer);
        EXPECT_EQ(sim::CallsTo("SetTimer")[0].args[2], c.retryMs);
        EXPECT_EQ(g_state.lineDown, 1);
        EXPECT_EQ(g_state.hCall, 0u);
        EXPECT_EQ(g_state.hLine, 0u);
        ASSERT_EQ(sim::MessageBoxes().size(), 1u);
        EXPECT_NE(sim::MessageBoxes()[0].text.find(kLostReport), std::string::npos);
        EXPECT_EQ(Count(test::ReadFile("EventLog.txt"), "MLC 820"), 1);

        if (c.loss == kRemoved) { // nothing to open until the device comes back with a new id
            RetryLine();
            EXPECT_EQ(g_state.lineDown, 1);
            sim::ClearJournal();
            sim::TheLineService().ReturnDevice(0); // back with a new id: LINE_CREATE
            RunFor(1);
            ASSERT_EQ(sim::CallsTo("SetTimer").size(), 1u);
            EXPECT_EQ(sim::CallsTo("SetTimer")[0].args[2], 10u); // at once
        }
        sim::ClearJournal();
        RetryLine();
        EXPECT_EQ(g_state.lineDown, 0);
        EXPECT_EQ(g_state.lineDevice, c.loss == kRemoved ? 1u : 0u);
        EXPECT_NE(g_state.hLine, 0u);
        EXPECT_EQ(sim::CallsTo("KillTimer").size(), 1u);
        EXPECT_EQ(sim::CallsTo("lineInitializeExA").size(), c.loss == kReinitialised ? 1u : 0u);
        std::string log = test::ReadFile("EventLog.txt");
        EXPECT_NE(log.find(", ROL 300: I - The voice modem's line is open again.\nGLE = "),
                  std::string::npos)
            << log;
        EXPECT_EQ(sim::MessageBoxes().size(), 1u); // the log says so: no box
        g_state.screening = 1;
        ExpectScreening();
    }
}

// A moment of a call at which the provider closes the line, while a message about the call
// still waits in the queue (none while the message plays: the handler is busy).
struct Phase {
    const char *name;
    const char *number;
    uint64_t atMs; // after the call began
    DWORD waiting; // a LINE_CALLSTATE state, or the caller-ID flag; 0 for none
};

TEST_F(LineRecoveryTest, ALineClosedUnderACallInAnyPhaseIsItsLossNotAFailure) {
    const Phase phases[] = {
        {"ringing, its caller ID waiting", "5550100", 2000, LINECALLINFOSTATE_CALLERID},
        {"answered, its connection waiting", "5550100", 2700, LINECALLSTATE_CONNECTED},
        {"playing the message", "5550100", 2850, 0},
        {"allowed, its end waiting", "2125550100", 4000, LINECALLSTATE_IDLE},
    };
    for (const Phase &p : phases) {
        SCOPED_TRACE(p.name);
        Boot();
        Ring(p.number);
        Phase phase = p;
        sim::AddTimer(sim::NowMs() + p.atMs, [phase] {
            sim::LineService &service = sim::TheLineService();
            HLINE line = service.OpenLine();
            DWORD msg =
                phase.waiting == LINECALLINFOSTATE_CALLERID ? LINE_CALLINFO : LINE_CALLSTATE;
            if (phase.waiting)
                sim::PostLineMessage({LineCallback, g_state.hCall, msg, 1, phase.waiting, 0, 0});
            service.Close(line);
            sim::PostLineMessage({LineCallback, line, LINE_CLOSE, 1, 0, 0, 0});
        });
        RunFor(6000);
        ASSERT_EQ(sim::MessageBoxes().size(), 1u) << test::BoxesText();
        EXPECT_NE(sim::MessageBoxes()[0].text.find(kLostReport), std::string::npos);
        EXPECT_EQ(g_state.lineDown, 1);
        EXPECT_EQ(g_state.hCall, 0u);
        RetryLine();
        ExpectScreening();
    }
}

TEST_F(LineRecoveryTest, AReopeningThatFailsIsReportedOncePerOutage) {
    for (int outage = 0; outage < 2; outage++) {
        sim::ClearMessageBoxes();
        CloseLine(false);
        sim::TheLineService().Devices()[0].openResult = (LONG)LINEERR_RESOURCEUNAVAIL;
        for (int attempt = 0; attempt < 3; attempt++)
            RetryLine();
        EXPECT_EQ(sim::CallsTo("lineOpenA").size(), 3u * (outage + 1) + outage);
        ASSERT_EQ(sim::MessageBoxes().size(), 2u);
        EXPECT_NE(sim::MessageBoxes()[1].text.find(
                      "Ringward: -2147483573, ROL 320: W - The voice modem's line could not be "
                      "opened again.  Ringward tries again every 30 seconds.\nIVM 560: F - Error "
                      "opening line.\nGLE = "),
                  std::string::npos)
            << sim::MessageBoxes()[1].text;
        sim::TheLineService().Devices()[0].openResult = 0;
        RetryLine();
        EXPECT_EQ(g_state.lineDown, 0);
    }
}

TEST_F(LineRecoveryTest, AReinitialisationStillUnderWayIsWaitedForWithoutAReport) {
    Tell(0, LINE_LINEDEVSTATE, LINEDEVSTATE_REINIT);
    sim::FailCall("lineInitializeExA", (LONG)LINEERR_REINIT);
    RetryLine();
    EXPECT_EQ(g_state.lineDown, 1);
    EXPECT_EQ(g_state.hLineApp, 0u);
    RetryLine();
    EXPECT_EQ(g_state.lineDown, 0);
    EXPECT_EQ(sim::MessageBoxes().size(), 1u); // the loss's own
}

// A REINIT that TAPI made of a newer message (dwParam2 names it) asks for no shutdown: the line
// stays; one made of LINE_CREATE brings a lost line back at once, as LINE_CREATE does.
TEST_F(LineRecoveryTest, ATranslatedReinitialisationIsTheMessageItStandsFor) {
    sim::ClearJournal();
    Tell(0, LINE_LINEDEVSTATE, LINEDEVSTATE_REINIT, LINE_LINEDEVSTATE, LINEDEVSTATE_REMOVED);
    Tell(0, LINE_LINEDEVSTATE, LINEDEVSTATE_REINIT, LINE_CREATE, 1);
    EXPECT_EQ(g_state.lineDown, 0);
    EXPECT_TRUE(sim::CallsTo("lineShutdown").empty());
    EXPECT_TRUE(sim::MessageBoxes().empty());

    CloseLine(true);
    sim::ClearJournal();
    Tell(0, LINE_LINEDEVSTATE, LINEDEVSTATE_REINIT, LINE_CREATE, 1);
    ASSERT_EQ(sim::CallsTo("SetTimer").size(), 1u);
    EXPECT_EQ(sim::CallsTo("SetTimer")[0].args[2], (uint64_t)kLineRetryAtOnceMs);
    EXPECT_EQ(g_state.numDevs, 2u);
}

} // namespace
