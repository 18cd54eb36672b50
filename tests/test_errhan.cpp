// ErrHan and the exception filter: every condition code, the report texts byte for byte, where
// a report goes, and what is left in the judged value.
#include "diag/errhan.h"
#include "support.h"

#include <signal.h>
#include <string>

namespace {

class ErrHanTest : public test::Machine {};

struct CodeCase {
    DWORD code;
    LONG value;
    int expectedReturn;
    LONG expectedValue;
};

// Each row gives a condition code, the value passed in, the expected return and the value expected
// afterwards. In these rows a failing check returns 1 and shows one box. It leaves the value at
// -1, except the ZU row, which keeps 5. A passing check returns 0 and leaves the value at 0, even
// when it came in as 0x1234, 17 or -2.
TEST_F(ErrHanTest, ConditionCodesJudgeAsTheirTableSays) {
    // The LINEERR constant is cast to LONG so it sits in the table as the signed value that ErrHan
    // sees and judges.
    const LONG kTooSmall = (LONG)LINEERR_STRUCTURETOOSMALL;
    const CodeCase cases[] = {
        {cond::Z, 0, 0, 0},       {cond::Z, 1, 1, -1},   {cond::Z, -1, 1, -1},
        {cond::ZU, 0, 0, 0},      {cond::ZU, 5, 1, 5},   {cond::NZ, 0, 1, -1},
        {cond::NZ, 0x1234, 0, 0}, {cond::NZ, -7, 0, 0},  {cond::NN, 0, 0, 0},
        {cond::NN, 17, 0, 0},     {cond::NN, -1, 1, -1}, {cond::NN, kTooSmall, 1, -1},
        {cond::GT, 0, 1, -1},     {cond::GT, 3, 0, 0},   {cond::GT, -3, 1, -1},
        {cond::TF, 1, 0, 0},      {cond::TF, 2, 1, -1},  {cond::TF, 0, 1, -1},
        {cond::ONE, 1, 0, 0},     {cond::ONE, 2, 1, -1}, {cond::ONE, 0, 1, -1},
        {cond::NM1, 0, 0, 0},     {cond::NM1, -2, 0, 0}, {cond::NM1, -1, 1, -1},
        {cond::F, 0, 1, -1},      {cond::F, 42, 1, -1},  {0x1234, 0, 1, -1},
    };
    for (const CodeCase &c : cases) {
        // The box list is cleared on every pass, so the count checked below covers only this call
        // and must equal the expected return.
        sim::ClearMessageBoxes();
        LONG value = c.value;
        int result = ErrHan(&value, c.code, "TST 300", "F - Something failed.");
        EXPECT_EQ(result, c.expectedReturn) << std::hex << c.code << " " << c.value;
        EXPECT_EQ(value, c.expectedValue) << std::hex << c.code << " " << c.value;
        EXPECT_EQ(sim::MessageBoxes().size(), (size_t)c.expectedReturn)
            << std::hex << c.code << " " << c.value;
    }
}

// Even with the log open, a passing check adds nothing to the file and shows no box. A nonzero
// value judged by NZ passes and is set to 0.
TEST_F(ErrHanTest, PassingCheckWritesNothing) {
    test::OpenLogs();
    LONG value = 0;
    EXPECT_EQ(ErrHan(&value, cond::Z, "TST 300", "F - x."), 0);
    LONG pointer = 0x5000;
    EXPECT_EQ(ErrHan(&pointer, cond::NZ, "TST 320", "F - x."), 0);
    EXPECT_EQ(pointer, 0);
    EXPECT_EQ(test::ReadFile("EventLog.txt"), "");
    EXPECT_TRUE(sim::MessageBoxes().empty());
}

// A report has three lines: the time, then the caption name with the value as signed decimal, the
// tag and the message, then "GLE =" and the last error. The log gets the report plus a blank line.
// The box gets the same text with no owner.
TEST_F(ErrHanTest, FailureReportIsExactInLogAndBox) {
    test::OpenLogs();
    sim::SetLastErrorValue(0);
    LONG value = (LONG)LINEERR_OPERATIONFAILED;
    EXPECT_EQ(ErrHan(&value, cond::Z, "IVM 360", "F - Error during lineGetDevCaps."), 1);
    const std::string report = "Mon Dec 07 14:47:28 2026\n"
                               "Ringward: -2147483576, IVM 360: F - Error during lineGetDevCaps.\n"
                               "GLE = 0";
    EXPECT_EQ(test::ReadFile("EventLog.txt"), report + "\n\n");
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    const sim::MessageBoxRecord &box = sim::MessageBoxes()[0];
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.caption, "Ringward");
    EXPECT_EQ(box.style, 0x10010u);
    EXPECT_EQ(box.text, report);
}

TEST_F(ErrHanTest, ReportShowsValueAsGivenAndLastErrorSigned) {
    // 3,661,000 ms is 1 h 1 min 1 s, so the expected time moves by one hour, one minute and one
    // second.
    sim::Advance(3600 * 1000 + 61 * 1000); // one hour and a minute later
    // The last error 0xFFFFFFFE is printed signed, as -2. The value is printed as given even under
    // F.
    sim::SetLastErrorValue(0xFFFFFFFE);
    LONG value = (LONG)LINEERR_STRUCTURETOOSMALL;
    ErrHan(&value, cond::F, "MLC 560", "F - Error during lineGetCallInfo.");
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_EQ(sim::MessageBoxes()[0].text,
              "Mon Dec 07 15:48:29 2026\n"
              "Ringward: -2147483571, MLC 560: F - Error during lineGetCallInfo.\nGLE = -2");
}

// A null value and an empty tag drop the value and tag part and the GLE line. A box with the same
// style is still shown, and the call returns 0.
TEST_F(ErrHanTest, InformationReportHasNoValueTagOrSystemError) {
    test::OpenLogs();
    EXPECT_EQ(ErrHan(nullptr, cond::I, "", "UXX 320: I - Exiting Dunmere"), 0);
    EXPECT_EQ(test::ReadFile("EventLog.txt"),
              "Mon Dec 07 14:47:28 2026\nRingward: UXX 320: I - Exiting Dunmere\n\n");
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_EQ(sim::MessageBoxes()[0].style, 0x10010u);
}

// Under an unknown code, a message of 12 or more characters becomes "ERRHAN:" plus the code in
// hex. "F - 12 chars" has 12 characters and is replaced; "F - 8 chars" has 11 and is kept.
TEST_F(ErrHanTest, UnknownCodeReplacesMessagesOfTwelveCharactersOrMore) {
    const char *const cases[][2] = {
        // message given, message shown
        {"F - Error during realloc.", "ERRHAN:1234"},
        {"F - 12 chars", "ERRHAN:1234"},
        {"F - 8 chars", "F - 8 chars"}, // 11 characters
    };
    for (const auto &c : cases) {
        sim::ClearMessageBoxes();
        LONG value = 0;
        EXPECT_EQ(ErrHan(&value, 0x1234, "TST 300", c[0]), 1);
        ASSERT_EQ(sim::MessageBoxes().size(), 1u);
        EXPECT_NE(sim::MessageBoxes()[0].text.find(std::string(", TST 300: ") + c[1] + "\n"),
                  std::string::npos)
            << c[0] << ": " << sim::MessageBoxes()[0].text;
    }
}

// A 2000-character message makes the report text exactly 1023 characters. The log holds that same
// cut text followed by the two newlines.
TEST_F(ErrHanTest, LongReportIsCutAt1023Characters) {
    test::OpenLogs();
    std::string message(2000, 'x');
    LONG value = 1;
    ErrHan(&value, cond::Z, "TST 300", message.c_str());
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_EQ(sim::MessageBoxes()[0].text.size(), 1023u);
    EXPECT_EQ(test::ReadFile("EventLog.txt"), sim::MessageBoxes()[0].text + "\n\n");
}

// Without OpenLogs no EventLog.txt is created, but the failure still returns 1 and shows its box.
TEST_F(ErrHanTest, WithoutEventLogOnlyTheBoxIsShown) {
    LONG value = 1;
    EXPECT_EQ(ErrHan(&value, cond::Z, "TST 300", "F - x."), 1);
    EXPECT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_FALSE(test::FileExists("EventLog.txt"));
}

// A null tag and a null message print as empty text, leaving ", : " with nothing after it.
TEST_F(ErrHanTest, NullTagAndMessageNeverReachTheFormat) {
    LONG value = 1;
    EXPECT_EQ(ErrHan(&value, cond::Z, nullptr, nullptr), 1);
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_NE(sim::MessageBoxes()[0].text.find("Ringward: 1, : \nGLE = 0"), std::string::npos);
}

TEST_F(ErrHanTest, ReportsAreLoggedInTheOrderTheyAreMade) {
    // A report's box runs the message loop; a report made from there comes after it.
    test::OpenLogs();
    // This posted line message runs while the outer report's box pumps messages, and it makes a
    // second failing report from inside that loop.
    sim::PostLineMessage({[](DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
                              LONG v = 2;
                              ErrHan(&v, cond::Z, "TST 320", "F - Nested.");
                          },
                          0, 0, 0, 0, 0, 0});
    LONG value = 1;
    // The outer text must appear in the log first, so the log write has to come before the box
    // that runs the nested report.
    ErrHan(&value, cond::Z, "TST 300", "F - Outer.");
    std::string log = test::ReadFile("EventLog.txt");
    size_t outer = log.find("TST 300: F - Outer.");
    size_t nested = log.find("TST 320: F - Nested.");
    ASSERT_NE(outer, std::string::npos);
    ASSERT_NE(nested, std::string::npos);
    EXPECT_LT(outer, nested);
}

TEST_F(ErrHanTest, ExceptionFilterMakesTwoReportsAndLetsTheSystemGoOn) {
    test::OpenLogs();
    sim::SetLastErrorValue(5);
    // The zeroed record gives Flags 0x0. A null context record is passed with it.
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.ExceptionAddress = (PVOID)0x401A2C;
    EXCEPTION_POINTERS pointers = {&record, nullptr};
    // The filter makes a failure report with value 0 that lists the code, flags and address in hex
    // with the last error. It then makes the information report and returns
    // EXCEPTION_CONTINUE_SEARCH.
    EXPECT_EQ(TopLevelExceptionFilter(&pointers), EXCEPTION_CONTINUE_SEARCH);
    EXPECT_EQ(test::ReadFile("EventLog.txt"),
              "Mon Dec 07 14:47:28 2026\n"
              "Ringward: 0, UXX 300: F - Unhandled exception occurred.\n"
              "Code: 0xC0000005\nFlags: 0x0\nAddress: 0x401A2C\nGLE = 5\n\n"
              "Mon Dec 07 14:47:28 2026\nRingward: UXX 320: I - Exiting Dunmere\n\n");
    EXPECT_EQ(sim::MessageBoxes().size(), 2u);
}

// This runs in the death-test child: it opens the log, installs the filter and then writes to an
// unmapped address.
void CrashWithFilter() {
    test::OpenLogs();
    SetUnhandledExceptionFilter(TopLevelExceptionFilter);
    test::WriteToUnmappedAddress();
}

TEST_F(ErrHanTest, AccessViolationIsReportedThenTheProcessDies) {
    // The filter returns CONTINUE_SEARCH, so the child still dies by SIGSEGV. The parent then
    // reads the log file the child wrote before dying.
    EXPECT_EXIT(CrashWithFilter(), ::testing::KilledBySignal(SIGSEGV), "");
    std::string log = test::ReadFile("EventLog.txt");
    // The fault address is not fixed, so only the text up to "0x" is matched.
    EXPECT_NE(log.find("Ringward: 0, UXX 300: F - Unhandled exception occurred.\n"
                       "Code: 0xC0000005\nFlags: 0x0\nAddress: 0x"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Ringward: UXX 320: I - Exiting Dunmere\n\n"), std::string::npos);
}

} // namespace
