// The built Linux program run headless on a script in the current directory, and what it said:
// its exit code, the machine's notes with their simulated times, its boxes and its reports.
#ifndef RINGWARD_TEST_SCRIPT_RUN_H
#define RINGWARD_TEST_SCRIPT_RUN_H

#include "script_text.h"

#include <stdint.h>
#include <string>
#include <vector>

namespace test {

struct ScriptRun {
    int code = -1;
    std::vector<Note> notes; // standard output: what happened on the machine
    std::vector<Note> boxes; // standard error's box lines
    std::string err;         // standard error whole
    std::string eventLog, callsLog;

    // The time of the first note that contains text, at or after fromMs; -1 when none does.
    int64_t When(const std::string &text, uint64_t fromMs = 0) const;
    size_t Count(const std::string &text) const; // notes that contain text
    // The tags of the reports in "EventLog.txt", in order ("MLC 820").
    std::vector<std::string> ReportTags() const;
};

// Writes script to "script.txt", runs the program on it with the options given, on fresh logs,
// and reads what it left. A run that has not ended after a generous real-time limit is killed
// (code 124): a hang.
ScriptRun RunScript(const std::string &script, const std::string &options = "");

} // namespace test

#endif
