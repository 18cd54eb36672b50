// Reading scripts of the simulated machine: lines, words and values, the files scripts and
// machines are read from, and each line handed to its word in the table (script_words.cpp).
// Portable standard C++.
#include "platform/sim/front/script.h"

#include "platform/sim/front/script_parse.h"

#include <errno.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

namespace sim {

// Reads scripts and machine files for the simulated machine. A file must be a regular file, and it
// is read whole up to a size cap. Each line is split into words (bare, quoted or key=value) and
// handed to the parser its first word names in the table. Timed lines begin with "at SECONDS" or
// "+SECONDS", must come in time order, and become ScriptEvents appended to the script; other words
// fill the script or the machine directly. One Parser carries the line count, the last time, the
// count of placed calls and the first error, which Fail shapes as "line: what" and the loaders
// prefix with the path.
bool Parser::Fail(const std::string &what) {
    error = std::to_string(line) + ": " + what;
    return false;
}

namespace {

// The cap is checked after each chunk, so at most one chunk past it is read before the file is
// refused; 8u << 20 bytes is reported as "8 MB".
const uint64_t kMaxScriptBytes = 8u << 20; // far more than any script: /dev/zero is no script
const size_t kReadChunk = 16384;
// Bounds both a parsed number of seconds and, times 1000, the absolute time in ms a timed line
// reaches.
const double kMaxSeconds = 1e9; // a time or a length: some 30 years

// Letters count in either case; -1 marks a character that is not a hexadecimal digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a quoted text starting at text[i] (the quote). "" when it is well formed, else what is
// wrong with it.
std::string ReadQuoted(const std::string &text, size_t &i, std::string &out) {
    // The opening character picks the rules: in single quotes every character up to the next
    // single quote is literal, while double quotes honour backslash escapes. out is appended to,
    // so a"b c" yields the one value ab c.
    char quote = text[i++];
    while (i < text.size() && text[i] != quote) {
        char c = text[i++];
        if (quote == '\'' || c != '\\') {
            out += c;
            continue;
        }
        // A backslash at the very end gives '\0', which falls through to the unknown-escape
        // message with no character after it.
        char e = i < text.size() ? text[i++] : '\0';
        if (e == 'n')
            out += '\n';
        else if (e == 'r')
            out += '\r';
        else if (e == 't')
            out += '\t';
        else if (e == '"' || e == '\\')
            out += e;
        else if (e == 'x' && i + 1 < text.size() && HexDigit(text[i]) >= 0 &&
                 HexDigit(text[i + 1]) >= 0) {
            // Exactly two digits are taken: \x414 yields the byte 0x41 followed by the character
            // 4, while \x4 at the end of the text is an error.
            out += (char)(HexDigit(text[i]) * 16 + HexDigit(text[i + 1]));
            i += 2;
        } else if (e == 'x')
            return "\\x needs two hexadecimal digits";
        else
            return std::string("unknown escape \\") + (e ? std::string(1, e) : "");
    }
    if (i >= text.size())
        return "a quoted text does not end";
    // Steps past the closing quote so that the caller goes on with the rest of the word.
    i++; // the closing quote
    return "";
}

// Splits a line into words; a word may be key=value, and either part may be quoted. "" or what
// is wrong with the line.
std::string SplitWords(const std::string &text, std::vector<Word> &words) {
    // Space, tab and carriage return separate words, so CRLF files split cleanly. # starts a
    // comment only where a word would start; inside a word it is an ordinary character.
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r') {
            i++;
            continue;
        }
        if (text[i] == '#')
            break;
        Word word;
        // Text collects in value. The first '=' outside quotes while key is still empty moves what
        // was read into key: a=b=c gives key a and value b=c, and "x y"=1 gives key x y.
        std::string *part = &word.value;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') {
            if (text[i] == '"' || text[i] == '\'') {
                std::string wrong = ReadQuoted(text, i, *part);
                if (!wrong.empty())
                    return wrong;
            } else if (text[i] == '=' && part == &word.value && word.key.empty()) {
                word.key = word.value;
                word.value.clear();
                i++;
            } else {
                *part += text[i++];
            }
        }
        // A word made only of "" is still pushed, with an empty value.
        words.push_back(word);
    }
    return "";
}

} // namespace

// A whole number, decimal, negative or 0x hexadecimal, that fits 64 bits.
static bool ParseNumber(const std::string &word, int64_t *value) {
    // The empty check is needed because strtoll on "" parses nothing and leaves end on the
    // terminator. Base 0 also reads a leading 0 as octal, so 010 is 8.
    if (word.empty())
        return false;
    char *end = nullptr;
    // strtoll only sets errno on overflow, so a stale ERANGE must be cleared first.
    errno = 0;
    long long parsed = strtoll(word.c_str(), &end, 0);
    if (*end != '\0' || errno == ERANGE)
        return false;
    *value = parsed;
    return true;
}

// Both bounds are inclusive.
bool ParseInRange(const std::string &word, int64_t lowest, int64_t highest, int64_t *value) {
    return ParseNumber(word, value) && *value >= lowest && *value <= highest;
}

// 2500 ms reads "2.500 s".
static std::string SecondsText(uint64_t ms) {
    char text[32];
    snprintf(text, sizeof text, "%llu.%03llu s", (unsigned long long)(ms / 1000),
             (unsigned long long)(ms % 1000));
    return text;
}

// Seconds as a plain decimal, such as 2 or 0.25: no sign, no exponent, no "nan" or "inf".
bool ParseSeconds(const std::string &word, uint64_t *ms) {
    // Only digits and at most one point are allowed, so -1, 1e3 and nan fail, while 5. and .5
    // pass. The value is rounded to the nearest millisecond: 0.25 gives 250.
    size_t digits = 0, points = 0;
    for (char c : word) {
        if (c >= '0' && c <= '9')
            digits++;
        else if (c == '.')
            points++;
        else
            return false;
    }
    if (digits == 0 || points > 1)
        return false;
    double seconds = strtod(word.c_str(), nullptr);
    // Checking before the multiplication keeps the conversion to uint64_t in range.
    if (seconds > kMaxSeconds)
        return false;
    *ms = (uint64_t)(seconds * 1000.0 + 0.5);
    return true;
}

// The TAPI error codes are cast to LONG so that a name gives the same signed value as its number
// does through ParseResult.
static const std::map<std::string, int64_t> &ResultNames() {
    static const std::map<std::string, int64_t> names = {
        {"LINEERR_ALLOCATED", (LONG)LINEERR_ALLOCATED},
        {"LINEERR_BADDEVICEID", (LONG)LINEERR_BADDEVICEID},
        {"LINEERR_INCOMPATIBLEAPIVERSION", (LONG)LINEERR_INCOMPATIBLEAPIVERSION},
        {"LINEERR_INUSE", (LONG)LINEERR_INUSE},
        {"LINEERR_INVALAPPHANDLE", (LONG)LINEERR_INVALAPPHANDLE},
        {"LINEERR_INVALCALLHANDLE", (LONG)LINEERR_INVALCALLHANDLE},
        {"LINEERR_INVALCALLSTATE", (LONG)LINEERR_INVALCALLSTATE},
        {"LINEERR_INVALDEVICECLASS", (LONG)LINEERR_INVALDEVICECLASS},
        {"LINEERR_INVALLINEHANDLE", (LONG)LINEERR_INVALLINEHANDLE},
        {"LINEERR_INVALPOINTER", (LONG)LINEERR_INVALPOINTER},
        {"LINEERR_NODEVICE", (LONG)LINEERR_NODEVICE},
        {"LINEERR_NODRIVER", (LONG)LINEERR_NODRIVER},
        {"LINEERR_NOMEM", (LONG)LINEERR_NOMEM},
        {"LINEERR_OPERATIONFAILED", (LONG)LINEERR_OPERATIONFAILED},
        {"LINEERR_OPERATIONUNAVAIL", (LONG)LINEERR_OPERATIONUNAVAIL},
        {"LINEERR_REINIT", (LONG)LINEERR_REINIT},
        {"LINEERR_RESOURCEUNAVAIL", (LONG)LINEERR_RESOURCEUNAVAIL},
        {"LINEERR_STRUCTURETOOSMALL", (LONG)LINEERR_STRUCTURETOOSMALL},
        {"LINEERR_UNINITIALIZED", (LONG)LINEERR_UNINITIALIZED},
        {"MMSYSERR_ERROR", MMSYSERR_ERROR},
        {"MMSYSERR_BADDEVICEID", MMSYSERR_BADDEVICEID},
        {"MMSYSERR_ALLOCATED", MMSYSERR_ALLOCATED},
        {"MMSYSERR_INVALHANDLE", MMSYSERR_INVALHANDLE},
        {"MMSYSERR_NODRIVER", MMSYSERR_NODRIVER},
        {"MMSYSERR_NOMEM", MMSYSERR_NOMEM},
        {"WAVERR_BADFORMAT", WAVERR_BADFORMAT},
        {"WAVERR_STILLPLAYING", WAVERR_STILLPLAYING},
        {"WAVERR_UNPREPARED", WAVERR_UNPREPARED},
        {"MMIOERR_FILENOTFOUND", MMIOERR_FILENOTFOUND},
        {"MMIOERR_ACCESSDENIED", MMIOERR_ACCESSDENIED},
        {"MMIOERR_CHUNKNOTFOUND", MMIOERR_CHUNKNOTFOUND},
        {"ERROR_FILE_NOT_FOUND", ERROR_FILE_NOT_FOUND},
        {"ERROR_ACCESS_DENIED", ERROR_ACCESS_DENIED},
        {"ERROR_INVALID_HANDLE", ERROR_INVALID_HANDLE},
        {"ERROR_MORE_DATA", ERROR_MORE_DATA},
        {"ERROR_READ_FAULT", ERROR_READ_FAULT},
        {"ERROR_DISK_FULL", ERROR_DISK_FULL},
        {"ERROR_IO_DEVICE", ERROR_IO_DEVICE},
    };
    return names;
}

static const std::map<std::string, DWORD> &MessageNames() {
    static const std::map<std::string, DWORD> names = {
        {"LINE_CALLINFO", LINE_CALLINFO}, {"LINE_CALLSTATE", LINE_CALLSTATE},
        {"LINE_CLOSE", LINE_CLOSE},       {"LINE_LINEDEVSTATE", LINE_LINEDEVSTATE},
        {"LINE_REPLY", LINE_REPLY},       {"LINE_APPNEWCALL", LINE_APPNEWCALL},
        {"LINE_CREATE", LINE_CREATE},     {"LINE_REMOVE", LINE_REMOVE},
    };
    return names;
}

// A name from the table, or any number that fits 64 bits, cut to its low 32 bits.
bool ParseMessage(const std::string &word, DWORD *msg) {
    auto it = MessageNames().find(word);
    if (it != MessageNames().end()) {
        *msg = it->second;
        return true;
    }
    int64_t value;
    if (!ParseNumber(word, &value))
        return false;
    *msg = (DWORD)value;
    return true;
}

// Calls count from 1, and only calls placed on earlier lines can be named: with callsPlaced 2,
// word 3 fails with a message. A word that is not a number, or is out of range, returns false with
// p.error untouched, for the caller to report.
bool ParsePlacedCall(Parser &p, const std::string &word, int *number) {
    int64_t n;
    if (!ParseInRange(word, 1, kMaxCount, &n))
        return false;
    if (n > p.callsPlaced)
        return p.Fail("no call " + word + " is placed on an earlier line");
    *number = (int)n;
    return true;
}

namespace {

// The time a timed line begins with: "at SECONDS" or "+SECONDS"; *first is the word after it.
bool ParseTime(Parser &p, const std::vector<Word> &words, size_t *first, uint64_t *ms) {
    // "+" counts from the previous timed line, or from 0 before the first one: "at 2" followed by
    // "+0.5" gives 2500 ms.
    if (words[0].value == "at" && words.size() >= 2 && ParseSeconds(words[1].value, ms))
        *first = 2;
    else if (words[0].value[0] == '+' && ParseSeconds(words[0].value.substr(1), ms)) {
        *ms += p.lastAtMs;
        *first = 1;
    } else
        return p.Fail("a time is needed: \"at SECONDS\" or \"+SECONDS\"");
    // Relative times add up, so this cap can be hit even when each step is small.
    if (*ms > (uint64_t)(kMaxSeconds * 1000))
        return p.Fail("that time is too far away");
    // Equal times pass: several events may share one instant.
    if (*ms < p.lastAtMs)
        return p.Fail("events must come in time order");
    if (words.size() <= *first)
        return p.Fail("nothing to do at that time");
    p.lastAtMs = *ms;
    return true;
}

// The word after the time must be a timed action. Its parser gets the words after the action name
// and fills the event, which is appended only when that parse succeeds; line keeps the source line
// for later messages.
bool ParseTimed(Parser &p, const std::vector<Word> &words) {
    size_t first = 0;
    uint64_t ms = 0;
    if (!ParseTime(p, words, &first, &ms))
        return false;
    const std::string &name = words[first].value;
    const ScriptWord *word = FindScriptWord(name);
    if (!word || word->kind != WORD_TIMED)
        return p.Fail("unknown action \"" + name + "\"");
    ScriptEvent event;
    event.word = word;
    event.atMs = ms;
    event.line = p.line;
    if (!word->parse(p, std::vector<Word>(words.begin() + (long)first + 1, words.end()), &event))
        return false;
    p.script->events.push_back(event);
    return true;
}

// An unknown first word is taken as a time, so "at" and "+N" lines reach ParseTimed through this
// path. Other words parse the rest of the line with no event. A machine file rejects every word
// except machine words, which also rules out timed lines.
bool ParseLine(Parser &p, const std::vector<Word> &words, bool machineOnly) {
    const ScriptWord *word = FindScriptWord(words[0].value);
    if (machineOnly && (!word || word->kind != WORD_MACHINE))
        return p.Fail("a machine file holds only device, registry and wave-device lines");
    if (!word || word->kind == WORD_TIMED)
        return ParseTimed(p, words);
    return word->parse(p, std::vector<Word>(words.begin() + 1, words.end()), nullptr);
}

// The line is counted before it is split, so every error names it, blank lines included. The first
// error ends the parse.
bool ParseLines(Parser &p, const std::string &text, bool machineOnly) {
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        p.line++;
        std::vector<Word> words;
        std::string wrong = SplitWords(line, words);
        if (!wrong.empty())
            return p.Fail(wrong);
        if (words.empty())
            continue;
        if (!ParseLine(p, words, machineOnly))
            return false;
    }
    return true;
}

} // namespace

// The checks come in this order so that each case has its own message; text is cleared only once
// the file has opened.
bool ReadScriptFile(const std::string &path, std::string *text, std::string *error) {
    namespace fs = std::filesystem;
    std::error_code failed;
    fs::file_status status = fs::status(path, failed);
    if (failed || !fs::exists(status)) {
        *error = "cannot read " + path;
        return false;
    }
    // Read nothing that is not a file: a FIFO would block, /dev/zero never ends.
    if (fs::is_directory(status)) {
        *error = path + " is a folder, not a file";
        return false;
    }
    if (!fs::is_regular_file(status)) {
        *error = path + " is not a regular file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    text->clear();
    char chunk[kReadChunk];
    // The last short read still reports its count and is appended; the read after it returns 0 and
    // ends the loop.
    while (text->size() <= kMaxScriptBytes && in.read(chunk, sizeof chunk).gcount() > 0)
        text->append(chunk, (size_t)in.gcount());
    if (text->size() > kMaxScriptBytes) {
        *error = path + " is longer than " + std::to_string(kMaxScriptBytes >> 20) + " MB";
        return false;
    }
    return true;
}

// Parses into a scratch Script seeded with *machine, so lines add to what is already there.
// *machine is replaced only when every line parses, so after a failure it is unchanged.
bool ParseMachineFile(const std::string &path, const std::string &baseDir,
                      MachineDescription *machine, std::string *error) {
    std::string text;
    if (!ReadScriptFile(path, &text, error))
        return false;
    Script script;
    script.machine = *machine;
    Parser p;
    p.script = &script;
    p.baseDir = baseDir;
    if (!ParseLines(p, text, true)) {
        *error = path + ":" + p.error;
        return false;
    }
    *machine = script.machine;
    return true;
}

// Windows paths (the test DLL's) may use either slash.
static std::string DirectoryOf(const std::string &path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// Errors read "path:line: what".
bool LoadScriptFile(const std::string &path, Script *script, std::string *error) {
    std::string text;
    if (!ReadScriptFile(path, &text, error))
        return false;
    if (ParseScript(text, DirectoryOf(path), script, error))
        return true;
    *error = path + ":" + *error;
    return false;
}

// Starts from an empty description, so the file's lines replace the script's machine rather than
// adding to it.
bool LoadMachineFile(const std::string &path, MachineDescription *machine, std::string *error) {
    *machine = MachineDescription();
    machine->given = true;
    machine->standard = false;
    return ParseMachineFile(path, "", machine, error);
}

// Accepts a name, or a number from -2^31 to 0xFFFFFFFF; values above 0x7FFFFFFF are read back as
// LONG, so 0xFFFFFFFF becomes -1.
bool ParseResult(const std::string &word, int64_t *value) {
    auto it = ResultNames().find(word);
    if (it != ResultNames().end()) {
        *value = it->second;
        return true;
    }
    if (!ParseInRange(word, -0x80000000LL, 0xFFFFFFFFLL, value))
        return false;
    if (*value > 0x7FFFFFFF)
        *value = (int64_t)(LONG)(DWORD)*value; // 0x8000004D is the LONG the platform returns
    return true;
}

// The script is reset first, so nothing from an earlier parse survives. A loop of 10 s with the
// last timed line at 12 s fails; a loop equal to the last time passes.
bool ParseScript(const std::string &text, const std::string &baseDir, Script *script,
                 std::string *error) {
    *script = Script();
    Parser p;
    p.script = script;
    p.baseDir = baseDir;
    bool ok = ParseLines(p, text, false);
    // A round must end before the next begins: rounds that overlap would pile up for ever.
    if (ok && script->loopMs > 0 && !script->events.empty() &&
        script->loopMs < script->events.back().atMs) {
        // Points the error at the loop line instead of the last line read.
        p.line = p.loopLine;
        ok = p.Fail("loop: shorter than the round of timed lines it repeats (the last at " +
                    SecondsText(script->events.back().atMs) + ")");
    }
    if (!ok)
        *error = p.error;
    return ok;
}

} // namespace sim
