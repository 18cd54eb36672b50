// The modem's chipset maker: StrStrNoCase's case folding of A to Z only, and
// GetModemManufacturer against the simulated registry, with each of its three reports.
#include "platform/sim/registry.h"
#include "screening/screening.h"
#include "support.h"

#include <string>

namespace {

// One row of the search table: the text searched, the pattern looked for, and where the match is
// expected to start.
struct FindCase {
    const char *text;
    const char *pattern;
    int offset; // where the match starts; -1: none
};

TEST(StrStrNoCase, FindsPatternsRegardlessOfLetterCase) {
    // Unlike strstr, which finds an empty pattern at the text's start, StrStrNoCase is expected to
    // return nullptr whenever the pattern or the text is empty.
    const FindCase cases[] = {
        {"Agere Systems", "agere", 0},
        {"LUCENT", "Lucent", 0},
        {"lsi logic", "LSI", 0},
        {"Modems by AGERE", "Agere", 10},
        {"aaab", "aab", 1}, // a partial match must not skip a start position
        {"Generic Modem Co", "Agere", -1},
        {"abc", "", -1},
        {"", "a", -1},
        {"", "", -1},
        {"ab", "abc", -1},
        {"xxab", "abc", -1}, // longer than the rest of the text
        {"abc", "abc", 0},
        {"xabc", "C", 3},
        {"xyz", "XYZ", 0}, // the last letters fold as the first do
        // Only A to Z fold: bytes 0x20 apart that are not letters stay different.
        {"[LSI]", "{lsi}", -1},
        {"A@B", "a`b", -1},
        {"\xC4gere", "\xE4gere", -1},
        {"\xC4gere", "\xC4GERE", 0},
        {"1-2", "1-2", 0},
    };
    // Each row is checked by pointer identity, so a match one byte off fails as surely as no match
    // at all.
    for (const FindCase &c : cases) {
        const char *found = StrStrNoCase(c.text, c.pattern);
        // An offset of -1 becomes nullptr; any other offset becomes a pointer into the text, e.g.
        // "Modems by AGERE" searched for "Agere" expects text + 10.
        const char *expected = c.offset < 0 ? nullptr : c.text + c.offset;
        EXPECT_EQ(found, expected) << c.text << " / " << c.pattern;
    }
}

// A null text, a null pattern or both are each expected to give nullptr.
TEST(StrStrNoCase, NullArgumentsFindNothing) {
    EXPECT_EQ(StrStrNoCase(nullptr, "lsi"), nullptr);
    EXPECT_EQ(StrStrNoCase("lsi", nullptr), nullptr);
    EXPECT_EQ(StrStrNoCase(nullptr, nullptr), nullptr);
}

// The first modem instance under the modem class key; the tests store values here in the simulated
// registry, and Read looks here by default.
const char kModemKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}\\0000";

class ManufacturerTest : public test::Machine {
  protected:
    // Logs are opened because each failure report also goes to EventLog.txt, which ExpectOneReport
    // reads back; the last error is zeroed so every report ends with GLE = 0.
    void SetUp() override {
        test::Machine::SetUp();
        test::OpenLogs();
        sim::SetLastErrorValue(0);
        // A stale name left in manufacturer shows that each failure empties it (the failure tests
        // expect "") and a success overwrites it.
        snprintf(g_state.manufacturer, sizeof g_state.manufacturer, "Stale Maker Inc");
    }

    // Runs GetModemManufacturer and checks that a failure leaves out untouched.
    LONG Read(const char *subKey = kModemKey) {
        // Pointing out at a local sentinel makes an untouched result visible: after a failure out
        // must still hold that address, not null and not the manufacturer buffer.
        out = &sentinel;
        LONG result = GetModemManufacturer(subKey, &out);
        if (result != 0) {
            EXPECT_EQ(out, &sentinel);
        }
        return result;
    }

    void ExpectOneReport(const std::string &line) {
        // A report is a time line, the given line and the last error; the number after the program
        // name is the registry status, e.g. 5 for ERROR_ACCESS_DENIED, while GLE stays 0 from
        // SetUp.
        const std::string report = "Mon Dec 07 14:47:28 2026\n" + line + "\nGLE = 0";
        // The event log is flushed before it is read, so the file holds the whole report followed
        // by a blank line.
        fflush(g_state.eventLog);
        EXPECT_EQ(test::ReadFile("EventLog.txt"), report + "\n\n");
        // Exactly one box, with the same text as the log entry, no owner window and the program's
        // name as caption.
        ASSERT_EQ(sim::MessageBoxes().size(), 1u);
        EXPECT_EQ(sim::MessageBoxes()[0].text, report);
        EXPECT_EQ(sim::MessageBoxes()[0].owner, nullptr);
        EXPECT_EQ(sim::MessageBoxes()[0].caption, "Ringward");
        EXPECT_EQ(sim::MessageBoxes()[0].style, 0x10010u);
    }

    char sentinel = 0;
    char *out = nullptr;
};

// On success out points at g_state.manufacturer itself, the key is closed again and no box is
// shown.
TEST_F(ManufacturerTest, ReadsTheValueAndClosesTheKey) {
    sim::SetRegistryString(kModemKey, "Manufacturer", "Agere Systems");
    EXPECT_EQ(Read(), 0);
    EXPECT_EQ(out, g_state.manufacturer);
    EXPECT_STREQ(g_state.manufacturer, "Agere Systems");
    EXPECT_EQ(sim::OpenRegistryKeys(), 0);
    EXPECT_TRUE(sim::MessageBoxes().empty());

    // The journal shows the handle 256 returned by the open being queried and then closed, in that
    // order.
    std::string journal = sim::JournalText();
    EXPECT_EQ(journal, "[0] RegOpenKeyExA(2147483650, 0, 1, 1, \"" + std::string(kModemKey) +
                           "\") = 0\n"
                           "[0] RegQueryValueExA(256, 0, 1, 1, 64, \"Manufacturer\") = 0\n"
                           "[0] RegCloseKey(256) = 0\n");
}

// The value sits under another key, so opening kModemKey fails with status 2 and no query is
// attempted.
TEST_F(ManufacturerTest, MissingKeyIsReportedAtSbd300) {
    sim::SetRegistryString("SYSTEM\\Other", "Manufacturer", "Agere Systems");
    EXPECT_EQ(Read(), -1);
    EXPECT_STREQ(g_state.manufacturer, "");
    ExpectOneReport("Ringward: 2, SBD 300: F - Error opening modem key.");
    EXPECT_TRUE(sim::CallsTo("RegQueryValueExA").empty());
}

TEST_F(ManufacturerTest, RefusedOpenReportsTheStatus) {
    sim::SetRegistryString(kModemKey, "Manufacturer", "Agere Systems");
    sim::FailCall("RegOpenKeyExA", ERROR_ACCESS_DENIED);
    EXPECT_EQ(Read(), -1);
    ExpectOneReport("Ringward: 5, SBD 300: F - Error opening modem key.");
}

// 64 characters plus the NUL make 65 bytes, which the query refuses with status 234; the box
// handler records how many keys are open when the report appears, and 0 means the key was closed
// first.
TEST_F(ManufacturerTest, ValueTooLargeIsReportedAtSbd320AfterTheKeyIsClosed) {
    sim::SetRegistryString(kModemKey, "Manufacturer", std::string(64, 'A')); // 65 bytes
    int keysOpenDuringReport = -1;
    sim::SetMessageBoxHandler([&](const sim::MessageBoxRecord &) {
        keysOpenDuringReport = sim::OpenRegistryKeys();
        return IDOK;
    });
    EXPECT_EQ(Read(), -1);
    EXPECT_EQ(keysOpenDuringReport, 0);
    EXPECT_EQ(sim::CallsTo("RegCloseKey").size(), 1u);
    EXPECT_STREQ(g_state.manufacturer, "");
    ExpectOneReport("Ringward: 234, SBD 320: F - Error querying registry.");
}

// The key exists but has no Manufacturer value, so the query fails with status 2 and the key is
// still closed.
TEST_F(ManufacturerTest, MissingValueIsReportedAtSbd320) {
    sim::SetRegistryString(kModemKey, "DriverDesc", "Some Modem");
    EXPECT_EQ(Read(), -1);
    EXPECT_EQ(sim::OpenRegistryKeys(), 0);
    ExpectOneReport("Ringward: 2, SBD 320: F - Error querying registry.");
}

// Even though the value could be read, a failed close turns the call into -1 with its own report.
TEST_F(ManufacturerTest, CloseFailureIsReportedAtSbd340) {
    sim::SetRegistryString(kModemKey, "Manufacturer", "LSI Logic");
    sim::FailCall("RegCloseKey", ERROR_INVALID_HANDLE);
    EXPECT_EQ(Read(), -1);
    ExpectOneReport("Ringward: 6, SBD 340: F - Error closing the registry key.");
}

struct StoredValue {
    DWORD type;
    std::string bytes;
    const char *text; // what manufacturer must hold
};

// manufacturer is filled with 'X' before each read, so an unterminated copy would show; a null
// text means 63 'L's, the most the buffer holds with its NUL, whether or not the stored 64 bytes
// end in one.
TEST_F(ManufacturerTest, TextIsTerminatedWithinTheBufferWhateverIsStored) {
    const StoredValue cases[] = {
        {REG_SZ, std::string(63, 'L') + '\0', nullptr}, // the largest that fits: 63 characters
        {REG_SZ, std::string(64, 'L'), nullptr},        // 64 bytes, no NUL
        {REG_SZ, "Agere", "Agere"},                     // short, no NUL
        {REG_BINARY, std::string("LSI\0x", 5), "LSI"},  // the type is not examined
        {REG_SZ, std::string(1, '\0'), ""},
        {REG_SZ, "", ""},
    };
    for (const StoredValue &c : cases) {
        memset(g_state.manufacturer, 'X', sizeof g_state.manufacturer);
        sim::SetRegistryValue(kModemKey, "Manufacturer", c.type, c.bytes);
        EXPECT_EQ(Read(), 0);
        std::string expected = c.text ? c.text : std::string(63, 'L');
        EXPECT_EQ(std::string(g_state.manufacturer), expected);
    }
    EXPECT_TRUE(sim::MessageBoxes().empty());
}

TEST_F(ManufacturerTest, KeyNamesAreMatchedWithoutRegardToCase) {
    // Both the key path and the value name are stored in a case unlike the one the program asks
    // for, and are still found.
    sim::SetRegistryString("system\\currentcontrolset\\control\\class\\"
                           "{4d36e96d-e325-11ce-bfc1-08002be10318}\\0000",
                           "MANUFACTURER", "Lucent");
    EXPECT_EQ(Read(), 0);
    EXPECT_STREQ(g_state.manufacturer, "Lucent");
}

} // namespace
