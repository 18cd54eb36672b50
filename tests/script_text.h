// The Linux program's scripts and notes as text: a timed line of a script, and a note, one line
// of its standard output (or a box line of its standard error) with the simulated time,
// "[   12.345] text".
#ifndef RINGWARD_TEST_SCRIPT_TEXT_H
#define RINGWARD_TEST_SCRIPT_TEXT_H

#include <stdint.h>
#include <string>
#include <vector>

namespace test {

// "at 12.345 words\n": words at ms from the start.
std::string TimedLine(uint64_t ms, const std::string &words);

struct Note {
    uint64_t ms;
    std::string text;
};

// A note's time and text; false for any other line.
bool ParseNote(const std::string &line, Note *note);

// The notes among text's lines whose text begins with prefix.
std::vector<Note> NotesOf(const std::string &text, const std::string &prefix = "");

} // namespace test

#endif
