// Writing the Linux program's timed lines and reading its notes.
#include "script_text.h"

#include <sstream>
#include <stdio.h>

namespace test {

std::string TimedLine(uint64_t ms, const std::string &words) {
    char time[48];
    // The milliseconds are split into whole seconds and three zero-padded digits: 12345 gives "at
    // 12.345 " and 7 gives "at 0.007 ".
    snprintf(time, sizeof time, "at %llu.%03llu ", (unsigned long long)(ms / 1000),
             (unsigned long long)(ms % 1000));
    return time + words + "\n";
}

bool ParseNote(const std::string &line, Note *note) {
    unsigned long long seconds, ms;
    int end = 0;
    // A line that lacks its closing bracket still scans both numbers, but never reaches %n, so end
    // stays 0 and the line is refused. "[   12.345] rang" gives 12345 ms and the text "rang".
    if (sscanf(line.c_str(), "[%llu.%3llu] %n", &seconds, &ms, &end) != 2 || end == 0)
        return false;
    note->ms = seconds * 1000 + ms;
    note->text = line.substr((size_t)end);
    return true;
}

std::vector<Note> NotesOf(const std::string &text, const std::string &prefix) {
    std::vector<Note> notes;
    std::istringstream lines(text);
    std::string line;
    Note note;
    // One Note is reused for every line, and push_back copies each accepted one. An empty prefix
    // matches every note.
    while (std::getline(lines, line))
        if (ParseNote(line, &note) && note.text.compare(0, prefix.size(), prefix) == 0)
            notes.push_back(note);
    return notes;
}

} // namespace test
