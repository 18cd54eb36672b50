#!/usr/bin/env python3
"""Differential tests: one set of calls and user actions through the Linux program on its
simulated machine and through ringward.exe under Wine with the test telephony DLL. Two of the
blocked callers hear messages that a modem's voice device does not play as they are, a u-law
one and a 24-bit one: both programs must play them converted, to the same samples. The line is
closed while a caller rings, and a caller hangs up while he is being answered. A second set
(line_events) meets each event of the line during a call: a line closed while the message
plays, the modem removed while a caller rings and returned, the telephony system
reinitialised, a caller who hangs up before his caller ID.

    python3 tests/wine/differential.py [--arch i686|x86_64] [--out DIR] [--keep] [--test NAME]

"EventLog.txt" and "Calls Received.txt" must agree line by line, times masked and CR LF read
as LF, and the messages the Linux program played must be the samples Wine's sound system
recorded, in order, with at most a little silence after each. Wine records faster than real
time, so nothing here depends on how long a message takes to play. Both runs also have to make
the reports of what the line did and no other, release every call that was not lost with its
line and end with exit code 0. Builds build/ringward and the Windows program; uses run.py's
Wine, desktop and program runs.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True

import fixtures  # noqa: E402
import run  # noqa: E402

LINUX_WAIT_S = 120

# The line: the default modem's key and maker, on a provider that answers a too small block
# with the error alone, so that both programs must grow the records to the version's sizes, and
# that completes an answer only once the call is connected, 0.3 s on: a caller who hangs up
# within that time fails it on both sides alike, whatever the program's own delay.
DEVICE = ("device name='Agere Systems HDA Modem' key='%s' manufacturer='Agere Systems' wave=0 "
          "toosmall=untouched answer-order=state-first" % run.MODEM_KEY.split("\\", 1)[1])

# Seconds from the moment screening is on. A blocked caller with its own message, an allowed
# caller, a private one, callers without caller ID ringing once and twice, a blocked caller
# who hangs up after the message, and blocked callers who hear the u-law and the 24-bit message;
# then the line closed while an allowed caller rings after his caller ID (his handles go with
# it, and the line is open again 30 s on), and a blocked caller who hangs up 0.2 s after his
# caller ID, while his answer is still to complete (logged as MLC 840).
CALLS = [
    (1, 'call number="555-019-8811" name="PEST, INC" rings=4'),
    (8, 'call number="555-010-4477" name="MOM" rings=1'),
    (15, 'call number="P" name="PRIVATE" rings=4'),
    (22, "call no-callerid rings=1"),
    (29, "call no-callerid rings=2"),
    (42, 'call number="1-900-555-0142" name="PRIZE LINE" rings=4 hangup-after=5'),
    (57, 'call number="555-019-7001" name="U LAW" rings=4'),
    (66, 'call number="555-019-7002" name="DEEP" rings=4'),
    (80, 'call number="555-010-2222" name="SISTER" rings=4'),
    (86, "close-line"),
    (125, 'call number="1-900-555-0150" name="ROBOCALL" rings=4'),
    (127.7, "hangup 10"),
]
LAST_CALL_DONE_S = 135
LOST_WITH_THE_LINE = [9]  # calls whose handles went with the line: never released
REPORTS = ["MLC 820", "ROL 300", "MLC 840"]

# Their entries and messages, beside the lists' and messages of the other tests.
MORE_ENTRIES = "555-019-7001 @ U Law.wav\n555-019-7002 @ Deep.wav\n"

# After a click on Start: Enter presses nothing (the click made no button the default), Tab to
# Exit, Tab back to the Start/Stop button, which Enter then presses (screening stops), Tab to
# Exit, which Enter presses. Script key names and xdotool key names.
KEYS = [("enter", "Return"), ("tab", "Tab"), ("tab", "Tab"), ("enter", "Return"),
        ("tab", "Tab"), ("enter", "Return")]

STAMP = re.compile(rb"\d\d/\d\d/\d{4} \d\d:\d\d:\d\d")
CTIME = re.compile(run.CTIME.encode())
GLE = re.compile(rb"^GLE = -?\d+$", re.M)


def linux_script(calls=CALLS, end=None):
    """The line's lines 2 s after the click on Start, then the keys, or end's user actions."""
    lines = [DEVICE, "boxes auto", "at 1 press start"]
    lines += ["at %g %s" % (2 + t, what) for t, what in calls]
    if end is None:
        lines += ["at %d %s" % (2 + LAST_CALL_DONE_S + i, key) for i, (key, _) in enumerate(KEYS)]
    else:
        lines += ["at %d %s" % (2 + end + i, what) for i, what in enumerate(("press stop",
                                                                            "press exit"))]
    return "\n".join(lines) + "\n"


def wine_script(calls=CALLS):
    return "\n".join([DEVICE] + ["at %g %s" % (t, what) for t, what in calls]) + "\n"


# Each event of the line during a call: the line closed while a blocked caller hears a message
# of 6 s (which Wine's sound system still takes more than a second to play: the program finds
# the call's handle gone when it drops it), the modem removed while an allowed caller rings after
# his caller ID and back 5 s on, the telephony system reinitialised while another rings, a
# blocked caller who hangs up before his caller ID; then a blocked caller is answered as ever.
# The line is open again 30 s after the close is handled: after the message, which is longer on
# Linux, so the next call comes after both.
EVENT_CALLS = [
    (1, 'call number="555-019-7003" name="LONG" rings=4'),
    (4.3, "close-line"),
    (45, 'call number="555-010-3333" name="COUSIN" rings=4'),
    (50, "remove-device 0"),
    (55, "return-device 0"),
    (65, 'call number="555-010-4444" name="AUNT" rings=4'),
    (70, "reinit"),
    (85, 'call number="1-900-555-0160" name="QUICK" rings=4'),
    (86.5, "hangup 4"),
    (95, 'call number="1-900-555-0170" name="LAST" rings=4'),
]
EVENTS_DONE_S = 105
EVENT_REPORTS = ["MLC 820", "ROL 300"] * 3
EVENT_LOST = [1, 2, 3]
MORE_ENTRIES += "555-019-7003 @ Long.wav\n"


def write_folder(directory):
    fixtures.write_lists(directory)
    fixtures.write_text(os.path.join(directory, "Block.txt"), fixtures.BLOCK + MORE_ENTRIES)
    fixtures.write_messages(directory)
    fixtures.ulaw_tone(os.path.join(directory, "U Law.wav"), 770, 1.0)
    fixtures.pcm24_tone(os.path.join(directory, "Deep.wav"), 880, 1.0)
    fixtures.tone(os.path.join(directory, "Long.wav"), 330, 6.0)


def normalised(data):
    """A log as both programs' logs are compared: LF line ends, times masked, and a report's
    last error too: where the checked value is no system call's, it is what the system calls
    before it left, which is each system's own."""
    data = CTIME.sub(b"<ctime>", STAMP.sub(b"<time>", data.replace(b"\r\n", b"\n")))
    data = GLE.sub(b"GLE = <error>", data)
    return data.decode("latin-1").split("\n")


class LinuxRun:
    """The Linux program on the same scenario, in a directory of its own."""

    def __init__(self, out, script_text=None):
        self.work = tempfile.mkdtemp(prefix="ringward-differential-")
        self.played = os.path.join(self.work, "played")
        os.makedirs(self.played)
        write_folder(self.work)
        script = os.path.join(out, "linux.script")
        with open(script, "w") as f:
            f.write(script_text or linux_script())
        result = subprocess.run([os.path.join(run.LINUX_BUILD, "ringward"), "--script", script,
                                 "--played", self.played], cwd=self.work,
                                env=dict(os.environ, TZ="UTC"), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=LINUX_WAIT_S)
        self.code = result.returncode
        self.notes = result.stdout.decode("latin-1")
        self.boxes = result.stderr.decode("latin-1")
        for name in ("EventLog.txt", "Calls Received.txt"):
            shutil.copy(os.path.join(self.work, name), os.path.join(out, "linux-" + name))

    def file(self, name):
        return run.read_bytes(os.path.join(self.work, name))

    def messages(self):
        """The samples of each message played, in order, and their format."""
        played = sorted(os.listdir(self.played), key=lambda n: int(n.split("-", 1)[0]))
        messages = []
        for name in played:
            with wave.open(os.path.join(self.played, name)) as w:
                messages.append((name, w.getparams()[:3], w.readframes(w.getnframes())))
        return messages

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)


def answer_boxes_until(wine_run, what, done, timeout):
    """Answers every message box as it comes (the user reads it and presses Enter) until
    done() holds."""
    answered = 0
    deadline = time.monotonic() + timeout
    while not done():
        run.check(time.monotonic() < deadline, "timed out waiting for " + what)
        if len(wine_run.message_boxes()) > answered:
            window = run.wait_for("the box's window", wine_run.box_window, run.WINDOW_WAIT_S)
            wine_run.answer_box(window)
            answered += 1
        time.sleep(0.2)


def start_on_wine(suite, name, script):
    """ringward.exe with the test DLL playing script once screening is on; returns the run and
    its main window."""
    wine_run = run.ProgramRun(suite, name, with_test_dll=True)
    write_folder(wine_run.work)
    suite.wine.reg_add(wine_run.prefix, run.MODEM_KEY, "Manufacturer", "Agere Systems")
    go = os.path.join(wine_run.out, "go")
    wine_run.capture = os.path.join(wine_run.out, "played.raw")
    wine_run.start(script=script, start_file=go, every_message=True)
    main = wine_run.wait_main()
    size = suite.desktop.size(main)
    suite.desktop.click(main, *run.button_position(size, run.START_BUTTON))
    run.wait_for("the start line", lambda: b"Starting screening calls" in
                 run.read_bytes(wine_run.path("EventLog.txt")), run.WINDOW_WAIT_S)
    open(go, "w").close()
    return wine_run, main


def run_on_wine(suite):
    """ringward.exe through the same scenario; returns the finished ProgramRun."""
    wine_run, main = start_on_wine(suite, "differential", wine_script())
    last = "Call %d released" % len([c for _, c in CALLS if c.startswith("call ")])
    answer_boxes_until(wine_run, last, lambda: any(last in line for line in
                                                   wine_run.tapi_lines()), LAST_CALL_DONE_S + 60)
    time.sleep(1)
    suite.desktop.keys(main, *[key for _, key in KEYS])
    run.check(wine_run.wait_exit() == 0, "Wine: exit code 0")
    return wine_run


def compare_lines(what, linux, wine):
    for number, (a, b) in enumerate(zip(linux, wine), 1):
        run.check(a == b, "%s line %d differs:\n  Linux: %r\n  Wine:  %r" % (what, number, a, b))
    run.check(len(linux) == len(wine), "%s: %d lines on Linux, %d under Wine" %
              (what, len(linux), len(wine)))


def compare_audio(messages, capture):
    """Wine's recording holds the raw samples of every message in the messages' own format."""
    heard = run.read_bytes(capture)
    run.check(heard, "Wine played something")
    limit = int(run.PADDING_LIMIT_S * fixtures.RATE * 2)
    at = 0
    for name, format, samples in messages:
        run.check(format == (1, 2, fixtures.RATE), "%s is 8 kHz mono 16-bit: %s" % (name, format))
        found = heard.find(samples, at, at + limit + len(samples))
        run.check(found >= 0 and not heard[at:found].strip(b"\0"),
                  "%s is next in what Wine played, after at most a little silence" % name)
        at = found + len(samples)
    rest = heard[at:]
    run.check(len(rest) <= limit and not rest.strip(b"\0"),
              "nothing but a little silence after the last message: %d bytes" % len(rest))


REPORT = re.compile(r"^Ringward: -?\d+, ([A-Z]{3} \d{3}): ")


def check_common(log, linux, wine_run, calls=CALLS, reports=REPORTS, lost=LOST_WITH_THE_LINE):
    """What both runs must show, beyond agreeing: the reports of what the line did and no other,
    a box for each that has one, no ring message, offering and connected modes ACTIVE, one start
    of screening, every call released but those whose handles went with the line."""
    tags = [m.group(1) for m in map(REPORT.match, log) if m]
    run.check(tags == reports, "the reports in EventLog.txt: %r" % tags)
    boxed = [tag for tag in reports if tag in ("MLC 820", "ROL 320")]
    run.check(linux.boxes.count("] box ") == len(boxed) and
              len(wine_run.message_boxes()) == len(boxed),
              "a box for each of %r: %r %r" % (boxed, linux.boxes, wine_run.message_boxes()))
    run.check(not any("dwMsg = 8, dwParam1 = 2," in line for line in log), "no ring messages")
    rung = len([c for _, c in calls if c.startswith("call ")])
    offers = [line for line in log if "dwMsg = 2, dwParam1 = 2," in line]
    run.check(len(offers) == rung and all(line.endswith("dwParam2 = 1") for line in offers),
              "every call offered in the active mode: %r" % offers)
    run.check(sum("Starting screening calls" in line for line in log) == 1,
              "screening started once: Enter after the click pressed nothing")
    for n in range(1, rung + 1):
        note = "Call %d released" % n
        run.check((note in linux.notes) == (n not in lost), "Linux: %s: %s" % (note, n not in lost))
        run.check(any(note in line for line in wine_run.tapi_lines()) == (n not in lost),
                  "Wine: %s: %s" % (note, n not in lost))


def test_differential(suite):
    """The Linux program and ringward.exe on the same calls and keys agree."""
    run.build_linux("ringward")
    out = os.path.join(suite.out, "differential-linux")
    os.makedirs(out, exist_ok=True)
    linux = LinuxRun(out)
    wine_run = None
    try:
        run.check(linux.code == 0, "Linux: exit code 0, not %d: %s" % (linux.code, linux.boxes))
        wine_run = run_on_wine(suite)
        log = normalised(linux.file("EventLog.txt"))
        compare_lines("EventLog.txt", log,
                      normalised(run.read_bytes(wine_run.path("EventLog.txt"))))
        compare_lines("Calls Received.txt", normalised(linux.file("Calls Received.txt")),
                      normalised(run.read_bytes(wine_run.path("Calls Received.txt"))))
        compare_audio(linux.messages(), wine_run.capture)
        check_common(log, linux, wine_run)
    finally:
        linux.close()
        if wine_run:
            wine_run.finish()


def test_line_events(suite):
    """Each event of the line during a call, on the Linux program and on ringward.exe: the same
    log and records line by line, the line open again after each."""
    run.build_linux("ringward")
    out = os.path.join(suite.out, "line-events-linux")
    os.makedirs(out, exist_ok=True)
    linux = LinuxRun(out, linux_script(EVENT_CALLS, EVENTS_DONE_S))
    wine_run = None
    try:
        run.check(linux.code == 0, "Linux: exit code 0, not %d: %s" % (linux.code, linux.boxes))
        wine_run, main = start_on_wine(suite, "line-events", wine_script(EVENT_CALLS))
        last = "Call 5 released"
        answer_boxes_until(wine_run, last, lambda: any(last in line for line in
                                                       wine_run.tapi_lines()), EVENTS_DONE_S + 60)
        # Each event came in its phase: the close while the message played, before the drop.
        lines = wine_run.tapi_lines()
        closed = [i for i, line in enumerate(lines) if "closed by its provider" in line]
        dropped = [i for i, line in enumerate(lines) if "call lineDrop(65537," in line]
        run.check(closed and dropped and closed[0] < dropped[0],
                  "Wine: the line closed before the program's drop: %r" % lines)
        size = suite.desktop.size(main)
        suite.desktop.click(main, *run.button_position(size, run.START_BUTTON))  # Stop
        time.sleep(0.5)
        suite.desktop.click(main, *run.button_position(size, run.EXIT_BUTTON))
        run.check(wine_run.wait_exit() == 0, "Wine: exit code 0")
        log = normalised(linux.file("EventLog.txt"))
        compare_lines("EventLog.txt", log,
                      normalised(run.read_bytes(wine_run.path("EventLog.txt"))))
        compare_lines("Calls Received.txt", normalised(linux.file("Calls Received.txt")),
                      normalised(run.read_bytes(wine_run.path("Calls Received.txt"))))
        check_common(log, linux, wine_run, EVENT_CALLS, EVENT_REPORTS, EVENT_LOST)
    finally:
        linux.close()
        if wine_run:
            wine_run.finish()


if __name__ == "__main__":
    sys.exit(run.main(sys.argv[1:], [test_differential, test_line_events]))
