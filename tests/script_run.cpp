// Running the built Linux program on a script and reading what it left.
#include "script_run.h"

#include "support.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#ifndef RINGWARD_BINARY
#error "RINGWARD_BINARY names the program under test"
#endif

namespace test {

// Notes are scanned in the order the program printed them, so the earliest note at or after fromMs
// that contains text wins. The signed result leaves -1 free to mean that no note matched.
int64_t ScriptRun::When(const std::string &text, uint64_t fromMs) const {
    for (const Note &n : notes)
        if (n.ms >= fromMs && n.text.find(text) != std::string::npos)
            return (int64_t)n.ms;
    return -1;
}

// Each note adds at most one to the count, however often text occurs in it. An empty text is found
// in every note, so it counts them all.
size_t ScriptRun::Count(const std::string &text) const {
    size_t count = 0;
    for (const Note &n : notes)
        count += n.text.find(text) != std::string::npos;
    return count;
}

std::vector<std::string> ScriptRun::ReportTags() const {
    std::vector<std::string> tags;
    const std::string head = "\nRingward: ";
    // Each search resumes one character past the previous hit. A report is found only after a
    // newline, so a report on the log's very first line gives no tag.
    for (size_t at = eventLog.find(head); at != std::string::npos;
         at = eventLog.find(head, at + 1)) {
        size_t comma = eventLog.find(", ", at + head.size());
        size_t line = eventLog.find('\n', at + head.size());
        // The comma must come before the end of the same line, so a report line without ", " takes
        // no tag from a later line. The tag is the seven characters after the comma, or fewer
        // where the log ends first.
        if (comma != std::string::npos && comma < line)
            tags.push_back(eventLog.substr(comma + 2, 7));
    }
    return tags;
}

ScriptRun RunScript(const std::string &script, const std::string &options) {
    // Logs left by an earlier run are removed first, so what is read back afterwards comes from
    // this run alone.
    remove("EventLog.txt");
    remove("Calls Received.txt");
    WriteFile("script.txt", script);
    // Standard output and standard error go to files, which are read back below once the command
    // has ended.
    std::string command = std::string("timeout 120 ") + RINGWARD_BINARY + " --script script.txt " +
                          options + " >out.txt 2>err.txt";
    int status = system(command.c_str());
    ScriptRun run;
    // A run ended by a signal gets 128 plus the signal's number, the way shells report it: SIGKILL
    // (9) gives 137.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.notes = NotesOf(ReadFile("out.txt"), "");
    run.err = ReadFile("err.txt");
    // The box lines are the notes of standard error whose text begins with "box ". The whole of
    // standard error is also kept in err.
    run.boxes = NotesOf(run.err, "box ");
    run.eventLog = ReadFile("EventLog.txt");
    run.callsLog = ReadFile("Calls Received.txt");
    return run;
}

} // namespace test
