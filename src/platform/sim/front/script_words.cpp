// The words of scripts, in one table: each with its arguments, what it does, the hosts that play
// it, the function that reads it and the one that plays it; and the playing of a script's
// timed lines, round after round, on a host. A new word is a row here and a function or two.
//
// Portable standard C++, built into the Linux programs and into the test telephony DLL. The
// words that act on the window system (a user's clicks and keys) are played only by the Linux
// machine, which has one (RINGWARD_SIM_DESKTOP); in the DLL their rows have nothing to play.
#include "platform/sim/front/script_parse.h"

#include "app/resource.h"
#include "platform/sim/machine/journal.h"
#include "platform/sim/sim.h"

#ifdef RINGWARD_SIM_DESKTOP
#include "platform/sim/ui.h"

#include <signal.h>
#endif

#include <memory>

namespace sim {

// Calls are numbered from 1 in the order this round placed them, and any number outside that range
// gives 0. For example, with calls {7, 9}, Call(2) is 9 and Call(3) is 0.
int ScriptRound::Call(int nth) const {
    return nth >= 1 && (size_t)nth <= calls.size() ? calls[(size_t)nth - 1] : 0;
}

namespace {

// ---- Settings of the script as a whole ------------------------------------------------------

bool ParseBoxes(Parser &p, const Words &args, ScriptEvent *) {
    // Only the value of the single argument is checked: it must be auto or wait, and autoBoxes is
    // set true only for auto.
    if (args.size() != 1 || (args[0].value != "auto" && args[0].value != "wait"))
        return p.Fail("boxes: auto or wait");
    p.script->autoBoxes = args[0].value == "auto";
    return true;
}

bool ParseLoop(Parser &p, const Words &args, ScriptEvent *) {
    // The loop word's line is recorded before its argument is checked, so it is set even when this
    // line fails.
    p.loopLine = p.line;
    // Zero seconds is refused because ScheduleRound reads a loopMs of 0 as no loop at all.
    if (args.size() != 1 || !ParseSeconds(args[0].value, &p.script->loopMs) ||
        p.script->loopMs == 0)
        return p.Fail("loop: needs seconds");
    return true;
}

// ---- The line ---------------------------------------------------------------------------------

bool ParseCall(Parser &p, const Words &args, ScriptEvent *event) {
    // Settings are written into the event's CallConfig in place. Any setting the line does not
    // name keeps the value the event already held.
    CallConfig &call = event->call;
    for (const Word &w : args) {
        // Holds the parsed rings or device. An out-of-range or non-numeric value makes
        // ParseInRange false, so the word falls through to the final branch and fails as a bad
        // setting.
        int64_t number = 0;
        // no-callerid is the only bare word accepted. A keyed word whose value is no-callerid does
        // not match here.
        if (w.key.empty() && w.value == "no-callerid")
            call.callerIdDelivered = false;
        else if (w.key == "number") {
            // The value none marks the number as not delivered and stores it empty. Any other
            // value, even an empty one, counts as delivered.
            call.numberDelivered = w.value != "none";
            call.number = call.numberDelivered ? w.value : "";
        } else if (w.key == "name") {
            call.nameDelivered = w.value != "none";
            call.name = call.nameDelivered ? w.value : "";
        } else if (w.key == "rings" && ParseInRange(w.value, 1, kMaxCount, &number))
            call.rings = (int)number;
        else if (w.key == "device" && ParseInRange(w.value, 0, kMaxDword, &number))
            call.device = (DWORD)number;
        else if (w.key == "hangup-after") {
            uint64_t ms;
            if (!ParseSeconds(w.value, &ms))
                return p.Fail("call: hangup-after needs seconds");
            // ParseSeconds yields unsigned milliseconds, and the cast stores them in CallConfig's
            // signed field.
            call.hangUpAfterMs = (int64_t)ms;
        } else
            return p.Fail("call: unknown or bad setting " + (w.key.empty() ? w.value : w.key));
    }
    // The count is raised only after every setting has been accepted, so a failing call line
    // leaves callsPlaced unchanged.
    p.callsPlaced++;
    return true;
}

// Handles are appended in playing order, so round.Call(N) in a later hangup or call:N target finds
// the Nth call of this same round. Each round has its own list, so a looped round numbers its
// calls from 1 again.
void PerformCall(const ScriptEvent &event, ScriptRound &round) {
    ScriptHost &host = *round.host;
    round.calls.push_back(host.Line().ScheduleCall(event.call, host.NowMs()));
}

bool ParseHangUp(Parser &p, const Words &args, ScriptEvent *event) {
    if (args.size() != 1)
        return p.Fail("hangup: needs the call's number");
    // If ParsePlacedCall fails and has already set a message, that message is kept and false is
    // returned. Only when p.error is still empty is the generic message set.
    return ParsePlacedCall(p, args[0].value, &event->callNumber) ||
           (p.error.empty() && p.Fail("hangup: needs the call's number"));
}

void PerformHangUp(const ScriptEvent &event, ScriptRound &round) {
    // A call number this round has not placed reaches HangUpFarEnd as 0.
    round.host->Line().HangUpFarEnd(round.Call(event.callNumber));
}

// There are three forms of target. line means the open line, call:N means the round's Nth call,
// and a bare number is used as the device value itself.
bool ParseTarget(Parser &p, const std::string &value, ScriptEvent *event) {
    int64_t number;
    if (value == "line") {
        event->target = TARGET_LINE;
        return true;
    }
    // The compare matches only the prefix. For call:2, substr(5) passes 2 on to ParsePlacedCall.
    if (value.compare(0, 5, "call:") == 0) {
        event->target = TARGET_CALL;
        if (ParsePlacedCall(p, value.substr(5), &event->callNumber))
            return true;
    } else if (ParseInRange(value, 0, kMaxDword, &number)) {
        event->target = TARGET_VALUE;
        event->targetValue = (DWORD)number;
        return true;
    }
    // Error handling follows the hangup convention. A bad call:N leaves target set to TARGET_CALL
    // while false is returned.
    return p.error.empty() && p.Fail("message: to= is line, call:N or a number");
}

// to= may appear anywhere on the line. The other words are positional: the first names the message
// and the next two or three are P1 to P3. For example, LINE_CALLSTATE 4 0 to=call:1 fills msg,
// params[0]=4 and params[1]=0.
bool ParseRawMessage(Parser &p, const Words &args, ScriptEvent *event) {
    size_t params = 0;
    bool haveMsg = false;
    for (const Word &w : args) {
        int64_t value;
        if (w.key == "to") {
            if (!ParseTarget(p, w.value, event))
                return false;
        } else if (!haveMsg) {
            if (!ParseMessage(w.value, &event->msg))
                return p.Fail("message: unknown message " + w.value);
            haveMsg = true;
        } else if (params < 3 && ParseResult(w.value, &value)) {
            // The value is narrowed to 32 bits before widening to DWORD_PTR. A -1 therefore
            // becomes 0xFFFFFFFF, zero-extended, rather than all ones in a 64-bit pointer.
            event->params[params++] = (DWORD_PTR)(DWORD)value;
        } else
            return p.Fail("message: bad parameter " + w.value);
    }
    // A fourth parameter has already failed above as a bad parameter. With only two given,
    // params[2] keeps whatever the event held.
    if (!haveMsg || params < 2)
        return p.Fail("message: needs MSG P1 P2 [P3]");
    return true;
}

// The device is resolved at play time, because call handles and the open line exist only once the
// round is running. The default case covers TARGET_LINE.
DWORD MessageDevice(const ScriptEvent &event, ScriptRound &round) {
    switch (event.target) {
    case TARGET_CALL:
        return round.host->Line().CallHandle(round.Call(event.callNumber));
    case TARGET_VALUE:
        return event.targetValue;
    default:
        return round.host->Line().OpenLine();
    }
}

void PerformMessage(const ScriptEvent &event, ScriptRound &round) {
    round.host->Line().InjectMessage(round.host->NowMs(), MessageDevice(event, round), event.msg,
                                     event.params[0], event.params[1], event.params[2]);
}

// The machine's Nth device (from 0, as the machine lists them), whatever its device id now.
bool ParseDeviceNumber(Parser &p, const Words &args, ScriptEvent *event) {
    // Shared by remove-device and return-device; the error names whichever word is being parsed. A
    // keyed argument is refused, and only a bare number is accepted.
    int64_t n = 0;
    if (args.size() != 1 || !args[0].key.empty() || !ParseInRange(args[0].value, 0, kMaxDword, &n))
        return p.Fail(std::string(event->word->name) + ": needs the device's number");
    event->device = (DWORD)n;
    return true;
}

void PerformCloseLine(const ScriptEvent &, ScriptRound &round) {
    round.host->Line().CloseLine();
}

void PerformRemoveDevice(const ScriptEvent &event, ScriptRound &round) {
    // event.device is the device's position in the machine's list, not a device id.
    round.host->Line().RemoveDevice(event.device);
}

void PerformReturnDevice(const ScriptEvent &event, ScriptRound &round) {
    round.host->Line().ReturnDevice(event.device);
}

void PerformReinit(const ScriptEvent &, ScriptRound &round) {
    round.host->Line().Reinitialize();
}

// ---- Injected failures ------------------------------------------------------------------------

bool ParseFault(Parser &p, const Words &args, ScriptEvent *event) {
    // FUNCTION and RESULT are taken by position from their values, and any key on them is ignored.
    if (args.size() < 2)
        return p.Fail("fail: needs FUNCTION RESULT");
    event->function = args[0].value;
    // Only functions that IsJournalled accepts can be given an injected failure.
    if (!IsJournalled(event->function))
        return p.Fail("fail: " + event->function + " is not a platform function that can fail");
    if (!ParseResult(args[1].value, &event->result))
        return p.Fail("fail: unknown result " + args[1].value);
    // Only nth and text may follow. A repeated key overwrites the earlier one, and nth must lie in
    // 1..kMaxCount.
    for (size_t i = 2; i < args.size(); i++) {
        int64_t nth;
        if (args[i].key == "nth" && ParseInRange(args[i].value, 1, kMaxCount, &nth))
            event->nth = (int)nth;
        else if (args[i].key == "text")
            event->text = args[i].value;
        else
            return p.Fail("fail: only nth=N and text=TEXT may follow");
    }
    return true;
}

void PerformFault(const ScriptEvent &event, ScriptRound &round) {
    // The note is told before the failure is armed through FailCall.
    round.host->Tell("next failure of " + event.function + " set");
    FailCall(event.function, event.result, event.nth, event.text);
}

// ---- The user, on the window system -----------------------------------------------------------

bool ParseId(const std::string &text, DWORD *id) {
    // *id is written only on success and stays untouched when the text is out of range.
    int64_t value;
    if (!ParseInRange(text, 0, kMaxDword, &value))
        return false;
    *id = (DWORD)value;
    return true;
}

bool ParseNothing(Parser &p, const Words &args, ScriptEvent *event) {
    // Any argument at all fails the line. The message distinguishes a single argument from
    // several.
    return args.empty() || p.Fail(std::string(event->word->name) + ": " +
                                  (args.size() > 1 ? "at most one argument" : "takes no argument"));
}

// The one argument of a user action, when it has one.
bool OneArgument(Parser &p, const Words &args, ScriptEvent *event) {
    // With no argument, event->argument is empty, so the parsers below compare against an empty
    // string.
    if (args.size() > 1)
        return p.Fail(std::string(event->word->name) + ": at most one argument");
    event->argument = args.empty() ? "" : args[0].value;
    return true;
}

// start and stop both press the same control, IDC_STARTSTOP, and exit presses IDC_EXIT. Anything
// else must parse as a numeric control id.
bool ParseButton(Parser &p, const Words &args, ScriptEvent *event) {
    if (!OneArgument(p, args, event))
        return false;
    const std::string &arg = event->argument;
    if (arg == "start" || arg == "stop")
        event->id = IDC_STARTSTOP;
    else if (arg == "exit")
        event->id = IDC_EXIT;
    else if (!ParseId(arg, &event->id))
        return p.Fail("press: start, stop, exit or a control id");
    return true;
}

bool ParseCommandId(Parser &p, const Words &args, ScriptEvent *event) {
    if (!OneArgument(p, args, event))
        return false;
    return ParseId(event->argument, &event->id) ||
           p.Fail(std::string(event->word->name) + ": needs a command id");
}

bool ParseSignal(Parser &p, const Words &args, ScriptEvent *event) {
    if (!OneArgument(p, args, event))
        return false;
    // Only TERM and HUP pass. PerformSignal raises SIGHUP for anything not TERM, so it depends on
    // this check.
    return event->argument == "TERM" || event->argument == "HUP" || p.Fail("signal: TERM or HUP");
}

bool ParseEndSession(Parser &p, const Words &args, ScriptEvent *event) {
    if (!OneArgument(p, args, event))
        return false;
    const std::string &how = event->argument;
    // An empty argument is allowed. PerformEndSession treats only logoff as a sign-out, so empty
    // plays as a shutdown.
    return how.empty() || how == "shutdown" || how == "logoff" ||
           p.Fail("end-session: shutdown or logoff");
}

#ifdef RINGWARD_SIM_DESKTOP
void PerformPress(const ScriptEvent &event, ScriptRound &) {
    PressButton((int)event.id);
}
void PerformOk(const ScriptEvent &, ScriptRound &) {
    AnswerMessageBox(IDOK);
}
void PerformKey(const ScriptEvent &event, ScriptRound &) {
    // The key words carry their key in the row's trailing value, written by KEY, and it is cast
    // back to Key here.
    PressKey((Key)event.word->value);
}
void PerformClose(const ScriptEvent &, ScriptRound &) {
    CloseWindow();
}
void PerformMenuEntry(const ScriptEvent &event, ScriptRound &) {
    // about and reload carry their system-menu id in the row's value.
    ChooseSystemCommand((UINT)event.word->value);
}
void PerformCommand(const ScriptEvent &event, ScriptRound &) {
    SendCommand((int)event.id);
}
void PerformSysCommand(const ScriptEvent &event, ScriptRound &) {
    ChooseSystemCommand(event.id);
}
void PerformMinimized(const ScriptEvent &event, ScriptRound &) {
    // minimize carries true and restore carries false. The window is toggled only when its state
    // differs, so a second minimize does nothing.
    if (IsMinimized() != (event.word->value != 0))
        ToggleMinimized();
}
void PerformSignal(const ScriptEvent &event, ScriptRound &) {
    raise(event.argument == "TERM" ? SIGTERM : SIGHUP);
}
void PerformEndSession(const ScriptEvent &event, ScriptRound &) {
    EndSession(event.argument == "logoff");
}
// Without a desktop these rows get a null perform and a key value of 0, so Play passes them over.
#define DESKTOP(perform) perform
#define KEY(name) (int)Key::name
#else
#define DESKTOP(perform) nullptr
#define KEY(name) 0
#endif

} // namespace

// The table. README's table of script words names the same words (a test holds them together).
const std::vector<ScriptWord> &ScriptWords() {
    // Built once, on the first call. FindScriptWord hands out pointers into this vector, and those
    // pointers stay valid for the rest of the program. Each row gives the name, kind, hosts,
    // argument summary, description, parse function, perform function and, for some rows, a value.
    static const std::vector<ScriptWord> words = {
        {"machine", WORD_SETTING, HOST_BOTH, "default|none|FILE",
         "the machine: the default one, one without line devices, or a file of device, "
         "registry and wave-device lines",
         ParseMachineWord, nullptr},
        {"device", WORD_MACHINE, HOST_BOTH,
         "name=.. key=.. manufacturer=.. wave=N version=.. negotiate=.. caps=.. open=.. "
         "bearer=.. media=.. features=.. devspecific-size=N ring-messages call-modes=.. "
         "disconnect=.. give-up=.. answer-order=.. drop-order=.. toosmall=.. idle-drop=.. "
         "answer-hangup=.. close-replies=.. reopen-after=S",
         "a line device, in device-id order, and how its provider behaves", ParseDeviceWord,
         nullptr},
        {"registry", WORD_MACHINE, HOST_MACHINE, "key=.. name=.. text=..",
         "a string value under HKEY_LOCAL_MACHINE", ParseRegistryWord, nullptr},
        {"wave-device", WORD_MACHINE, HOST_MACHINE, "name=.. formats=pcm/1/8000/16,... [preferred]",
         "a wave-out device and the formats it plays natively", ParseWaveDeviceWord, nullptr},
        {"boxes", WORD_SETTING, HOST_MACHINE, "auto|wait",
         "answer message boxes at once, or wait for ok", ParseBoxes, nullptr},
        {"loop", WORD_SETTING, HOST_BOTH, "SECONDS",
         "the timed lines come again, this long after the first round began", ParseLoop, nullptr},
        {"call", WORD_TIMED, HOST_BOTH,
         "number=.. name=.. rings=N hangup-after=S device=N no-callerid",
         "an incoming call; the caller gives up after its rings, or hangs up S seconds after "
         "being answered",
         ParseCall, PerformCall},
        {"hangup", WORD_TIMED, HOST_BOTH, "N", "the far end of the script's Nth call hangs up",
         ParseHangUp, PerformHangUp},
        {"message", WORD_TIMED, HOST_BOTH, "MSG P1 P2 [P3] [to=line|call:N|NUMBER]",
         "a raw line message", ParseRawMessage, PerformMessage},
        {"close-line", WORD_TIMED, HOST_BOTH, "",
         "the provider closes the open line: LINE_CLOSE; the device stays and can be opened again",
         ParseNothing, PerformCloseLine},
        {"remove-device", WORD_TIMED, HOST_BOTH, "N",
         "the machine's Nth device (from 0) leaves the system: LINE_CLOSE if its line is open, "
         "then LINE_REMOVE; it cannot be opened",
         ParseDeviceNumber, PerformRemoveDevice},
        {"return-device", WORD_TIMED, HOST_BOTH, "N",
         "the Nth device comes back: LINE_CREATE with its new device id", ParseDeviceNumber,
         PerformReturnDevice},
        {"reinit", WORD_TIMED, HOST_BOTH, "",
         "the telephony configuration changes: LINE_LINEDEVSTATE with LINEDEVSTATE_REINIT",
         ParseNothing, PerformReinit},
        {"fail", WORD_TIMED, HOST_BOTH, "FUNCTION RESULT [nth=N] [text=TEXT]",
         "the Nth next call of a platform function (with that text argument) returns RESULT",
         ParseFault, PerformFault},
        {"press", WORD_TIMED, HOST_MACHINE, "start|stop|exit|ID",
         "a click on a button of the active dialog", ParseButton, DESKTOP(PerformPress)},
        {"ok", WORD_TIMED, HOST_MACHINE, "", "answers the open message box", ParseNothing,
         DESKTOP(PerformOk)},
        {"escape", WORD_TIMED, HOST_MACHINE, "", "the Escape key", ParseNothing,
         DESKTOP(PerformKey), KEY(Escape)},
        {"enter", WORD_TIMED, HOST_MACHINE, "", "the Enter key", ParseNothing, DESKTOP(PerformKey),
         KEY(Enter)},
        {"tab", WORD_TIMED, HOST_MACHINE, "", "the Tab key", ParseNothing, DESKTOP(PerformKey),
         KEY(Tab)},
        {"shift-tab", WORD_TIMED, HOST_MACHINE, "", "Shift and Tab", ParseNothing,
         DESKTOP(PerformKey), KEY(ShiftTab)},
        {"space", WORD_TIMED, HOST_MACHINE, "", "the space bar", ParseNothing, DESKTOP(PerformKey),
         KEY(Space)},
        {"close", WORD_TIMED, HOST_MACHINE, "", "the title bar's close button", ParseNothing,
         DESKTOP(PerformClose)},
        {"about", WORD_TIMED, HOST_MACHINE, "", "the system menu's About entry", ParseNothing,
         DESKTOP(PerformMenuEntry), IDM_ABOUTBOX},
        {"reload", WORD_TIMED, HOST_MACHINE, "", "the system menu's Reload lists entry",
         ParseNothing, DESKTOP(PerformMenuEntry), IDM_RELOADLISTS},
        {"minimize", WORD_TIMED, HOST_MACHINE, "", "minimises the main window", ParseNothing,
         DESKTOP(PerformMinimized), true},
        {"restore", WORD_TIMED, HOST_MACHINE, "", "restores it", ParseNothing,
         DESKTOP(PerformMinimized), false},
        {"command", WORD_TIMED, HOST_MACHINE, "ID", "WM_COMMAND to the active dialog",
         ParseCommandId, DESKTOP(PerformCommand)},
        {"syscommand", WORD_TIMED, HOST_MACHINE, "ID", "WM_SYSCOMMAND to the active dialog",
         ParseCommandId, DESKTOP(PerformSysCommand)},
        {"signal", WORD_TIMED, HOST_MACHINE, "TERM|HUP", "the process receives that signal",
         ParseSignal, DESKTOP(PerformSignal)},
        {"end-session", WORD_TIMED, HOST_MACHINE, "[shutdown|logoff]",
         "Windows ends the session: a shutdown or restart (the default), or a sign-out",
         ParseEndSession, DESKTOP(PerformEndSession)},
    };
    return words;
}

// This is a linear, case-sensitive search by exact name. An unknown word gives null.
const ScriptWord *FindScriptWord(const std::string &name) {
    for (const ScriptWord &word : ScriptWords())
        if (name == word.name)
            return &word;
    return nullptr;
}

// ---- Playing ----------------------------------------------------------------------------------

static void Play(const ScriptEvent &event, ScriptRound &round) {
    // An event is played only when its word's hosts bits include this host's Kind and the word has
    // a perform function. Setting and machine rows have a null perform, so any that arrive here
    // are passed over.
    if ((event.word->hosts & round.host->Kind()) && event.word->perform)
        event.word->perform(event, round);
    else
        round.host->PassOver(event);
}

// Schedules one round from base on; with a loop the next round follows.
static void ScheduleRound(std::shared_ptr<const Script> script, ScriptHost &host, uint64_t base) {
    // One round object is shared by the closures of all its events. A call placed by an early
    // event is therefore visible to later ones, and the round lives as long as any of those
    // closures.
    auto round = std::make_shared<ScriptRound>();
    round->host = &host;
    for (const ScriptEvent &event : script->events)
        host.At(base + event.atMs, [script, round, &event] { Play(event, *round); });
    // The next round starts loopMs after this round's base, however long the events took. With a
    // 10 s loop and base 1000, rounds begin at 1000, 11000 and 21000. An event whose atMs exceeds
    // loopMs plays after the next round has begun.
    if (script->loopMs > 0)
        host.At(base + script->loopMs,
                [script, &host, base] { ScheduleRound(script, host, base + script->loopMs); });
}

void PlayScript(const Script &script, ScriptHost &host) {
    // The script is copied into shared ownership, so the caller's Script need not outlive the
    // scheduled events.
    ScheduleRound(std::make_shared<const Script>(script), host, host.NowMs());
}

} // namespace sim
