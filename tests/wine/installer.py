"""Tests of the Windows installer under Wine, run by run.py: a silent install for the current
user, its files, its Start-menu entries and the Startup shortcut that starts the program with
screening on at sign-in (each shortcut's target, arguments, working folder and window) where
they belong; the installed program started through its shortcut and writing its logs in its
folder; the list check of the Start menu run as its shortcut says; an uninstall that removes
the shortcuts and keeps the lists, messages and logs; a second install over an edited
"Block.txt"; the sign-in choice given, refused, and kept by an upgrade; the pages of the
installer driven as a person would, the choice of the install before checked on its page and
the program run from the last one; a sign-in as Wine's wineboot makes one, which starts the
program from the Startup shortcut with /screen and has a blocked call answered with no click;
and an install and an uninstall while the program runs, which ask the user to exit it first or,
silent, change nothing. The packages are made from the 32-bit build, whose dist target also
checks what each holds; where Wine cannot run 32-bit programs only that check runs.
"""
import glob
import os
import re
import shutil
import struct
import subprocess
import time

PACKAGE = ["ringward.exe", "ringward-check.exe", "README.txt", "Accept Always.txt", "Block.txt",
           "ZapMessage.wav", "AnonCallerMessage.wav", "Go Away.wav"]
USER_FILES = ["Accept Always.txt", "Block.txt", "ZapMessage.wav", "AnonCallerMessage.wav",
              "Go Away.wav"]
LOGS = ["EventLog.txt", "Calls Received.txt"]
UNINSTALLER = "Uninstall.exe"
PROGRAMS = os.path.join("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs")
MENU = ["Ringward.lnk", "Lists and logs.lnk", "Read me.lnk", "Check the lists.lnk"]
STARTUP_SHORTCUT = os.path.join("StartUp", "Ringward.lnk")
# How a shortcut shows the window of what it starts, as a shell link stores it.
SW_SHOWNORMAL, SW_SHOWMINNOACTIVE = 1, 7
# Wine would otherwise copy every shortcut into the desktop's menus of this machine.
NO_MENUS = "mscoree,mshtml=;winemenubuilder.exe=d"
DLL_OVERRIDES_KEY = r"HKCU\Software\Wine\DllOverrides"

harness = None  # run.py, whose helpers the tests use


def prepare(run_module, suite, arch):
    """Makes the packages; gives the installer tests where 32-bit programs run under Wine."""
    global harness
    harness = run_module
    build_dir = os.path.join(harness.ROOT, "build-wine-i686")
    if arch != "i686":
        harness.build("i686", build_dir)
    subprocess.run(["cmake", "--build", build_dir, "--target", "dist"], check=True,
                   stdout=subprocess.DEVNULL)
    if arch != "i686":
        print("wine tests: the installer tests are skipped: this machine cannot run 32-bit "
              "programs under Wine (the packages' contents were checked)")
        return []
    suite.installer = glob.glob(os.path.join(build_dir, "dist", "*-setup.exe"))[0]
    suite.stage = os.path.join(build_dir, "dist", "stage")
    return [test_install_run_uninstall, test_install_over_edited_lists, test_sign_in_choice,
            test_installer_pages, test_sign_in_start, test_upgrade_while_running]


# ---- Helpers --------------------------------------------------------------------------------


def read_shortcut(path):
    """What a shell link (.lnk) file holds: its target's local path, arguments, working folder
    and show command."""
    data = harness.read_bytes(path)
    harness.check(data[:4] == b"\x4c\0\0\0", "%s is a shell link" % path)
    flags, show = struct.unpack_from("<I", data, 0x14)[0], struct.unpack_from("<I", data, 0x3C)[0]
    pos = 0x4C
    if flags & 0x1:  # an item id list
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    link = {"target": None, "show": show}
    if flags & 0x2:  # link information, with the target's local path
        size = struct.unpack_from("<I", data, pos)[0]
        base = struct.unpack_from("<I", data, pos + 16)[0]
        if base:
            link["target"] = data[pos + base:data.index(b"\0", pos + base)].decode("latin-1")
        pos += size
    wide = flags & 0x80
    for bit, name in ((0x4, "description"), (0x8, "relative path"), (0x10, "working folder"),
                      (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, pos)[0] * (2 if wide else 1)
            text = data[pos + 2:pos + 2 + count].decode("utf-16-le" if wide else "latin-1")
            link[name] = text.rstrip("\0")  # Wine counts the terminating zero
            pos += 2 + count
    link.setdefault("arguments", "")
    link.setdefault("working folder", None)
    return link


def windows_path_in(prefix, path):
    """The Windows path of a file of the prefix's drive C."""
    relative = os.path.relpath(path, os.path.join(prefix, "drive_c"))
    return "C:\\" + relative.replace("/", "\\")


def programs_of(folder):
    """The Start menu's Programs folder of the user whose local data holds folder."""
    profile = os.path.dirname(os.path.dirname(os.path.dirname(folder)))
    return os.path.join(profile, PROGRAMS)


def local_folders(run):
    return glob.glob(os.path.join(run.prefix, "drive_c", "users", "*", "AppData", "Local",
                                  "Ringward"))


def installer_env(run):
    """What the installer and uninstaller are given: the desktop, and no menus of this machine."""
    return {"DISPLAY": run.desktop.display, "WINEDLLOVERRIDES": NO_MENUS}


def install(run, *options):
    extra = installer_env(run)
    result = run.wine.run(run.prefix, [run.suite.installer, "/S"] + list(options), extra)
    harness.check(result.returncode == 0, "the silent install failed: %s" % result.stdout)
    folders = local_folders(run)
    harness.check(len(folders) == 1, "one Ringward folder in the user's local data: %r" % folders)
    return folders[0]


def uninstall(run, folder):
    extra = installer_env(run)
    result = run.wine.run(run.prefix, [os.path.join(folder, UNINSTALLER), "/S"], extra)
    harness.check(result.returncode == 0, "the silent uninstall failed: %s" % result.stdout)
    # The uninstaller runs a copy of itself and returns at once: wait until that one has ended.
    run.wine.wait_server(run.prefix, extra)


def no_menus(run):
    """Keeps Wine from making menus of this machine for what the installer or a session started
    through run.start does (its own overrides of DLLs leave winemenubuilder out)."""
    run.wine.reg_add(run.prefix, DLL_OVERRIDES_KEY, "winemenubuilder.exe", "")


def same_file(path, staged):
    return harness.read_bytes(path) == harness.read_bytes(staged)


def check_shortcut(run, path, target, arguments, folder, show):
    """A shortcut's target, arguments, working folder and window, as Windows paths of the
    prefix where they are files of it."""
    link = read_shortcut(path)
    want = {"target": target, "arguments": arguments, "working folder":
            windows_path_in(run.prefix, folder), "show": show}
    got = {name: link[name] for name in want}
    harness.check(got == want, "%s: %r, not %r" % (os.path.basename(path), got, want))


def check_menu(run, folder):
    """The Start menu's folder of Ringward and what each entry starts, in the program's
    folder."""
    menu = os.path.join(programs_of(folder), "Ringward")
    harness.check(os.path.isdir(menu), "Ringward's folder in the Start menu")
    harness.check(sorted(os.listdir(menu)) == sorted(MENU), "the Start menu's entries: %r" %
                  sorted(os.listdir(menu)))
    program = windows_path_in(run.prefix, os.path.join(folder, "ringward.exe"))
    cmd = "C:\\windows\\system32\\cmd.exe"
    for name, target, arguments in (
            ("Ringward.lnk", program, ""),
            ("Lists and logs.lnk", windows_path_in(run.prefix, folder), ""),
            ("Read me.lnk", windows_path_in(run.prefix, os.path.join(folder, "README.txt")), ""),
            ("Check the lists.lnk", cmd, "/k ringward-check")):
        check_shortcut(run, os.path.join(menu, name), target, arguments, folder, SW_SHOWNORMAL)
    return menu


def check_sign_in(run, folder, on, when=""):
    """The Startup shortcut that starts the program minimised with screening on, or none."""
    shortcut = os.path.join(programs_of(folder), STARTUP_SHORTCUT)
    harness.check(os.path.exists(shortcut) == on, "%s start at sign-in %s" % (
        "a" if on else "no", when))
    if not on:
        return
    program = windows_path_in(run.prefix, os.path.join(folder, "ringward.exe"))
    check_shortcut(run, shortcut, program, "/screen", folder, SW_SHOWMINNOACTIVE)


# ---- The tests ------------------------------------------------------------------------------


def test_install_run_uninstall(suite):
    """A silent install puts the package's files into the user's local data, Ringward's folder
    into the Start menu and, unasked, the start at sign-in into the Startup folder; the list
    check of the Start menu runs in the program's folder; the program started through its
    shortcut writes its logs in its folder; uninstalling removes the program and every
    shortcut and keeps the lists, the messages and the logs."""
    run = harness.ProgramRun(suite, "installer", with_test_dll=True)
    check = harness.check
    try:
        folder = install(run)
        check(sorted(os.listdir(folder)) == sorted(PACKAGE + [UNINSTALLER]),
              "the installed files: %r" % sorted(os.listdir(folder)))
        check(all(same_file(os.path.join(folder, name), os.path.join(suite.stage, name))
                  for name in PACKAGE), "each is the package's file")
        menu = check_menu(run, folder)
        check_sign_in(run, folder, True)
        check(not os.path.exists(os.path.join(programs_of(folder), "Ringward.lnk")),
              "nothing at the top of the Start menu")

        # What "Check the lists" starts, as its shortcut says; the console's prompt ends at
        # the end of its input, which a person would type.
        link = read_shortcut(os.path.join(menu, "Check the lists.lnk"))
        checked = subprocess.run([run.wine.loader, link["target"]] + link["arguments"].split(),
                                 cwd=folder, env=run.wine.env(run.prefix), stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        findings = checked.stdout.decode("latin-1")
        check(re.search(r"checked Accept Always\.txt \(\d+ entries\), Block\.txt", findings),
              "the list check ran on the folder's lists: %r" % findings)
        shortcut = os.path.join(menu, "Ringward.lnk")

        # Started as the user would, through the shortcut and from elsewhere, with the test
        # telephony DLL beside the program for this test only.
        shutil.copy(suite.dll, folder)
        suite.wine.reg_add(run.prefix, harness.MODEM_KEY, "Manufacturer", "Agere Systems")
        run.work = folder
        run.start(command=[suite.wine.loader, "start", "/wait", "/unix", shortcut], cwd=run.out)
        main = run.wait_main()
        check(run.message_boxes() == [], "no report at start-up: %r" % run.message_boxes())
        size = suite.desktop.size(main)
        suite.desktop.click(main, *harness.button_position(size, harness.START_BUTTON))
        harness.wait_for("the start line in the folder's EventLog.txt", lambda: b"Starting "
                         b"screening calls at " in harness.read_bytes(run.path("EventLog.txt")),
                         harness.WINDOW_WAIT_S)
        suite.desktop.click(main, *harness.button_position(size, harness.START_BUTTON))
        time.sleep(0.5)  # now "Start" again: Exit is no longer refused
        suite.desktop.click(main, *harness.button_position(size, harness.EXIT_BUTTON))
        # The shell starts the program apart from start itself: its orderly end shows in the
        # telephony log and in its window going away.
        harness.wait_for("the program to end", lambda: main not in suite.desktop.windows(
            "Ringward") and any("call lineShutdown(" in line and line.endswith("= 0")
                                for line in run.tapi_lines()), harness.EXIT_WAIT_S)
        check(any("test telephony service loaded" in line for line in run.tapi_lines()),
              "the test telephony DLL beside the program was the one loaded")
        run.wine.wait_server(run.prefix)
        check(all(os.path.isfile(run.path(log)) for log in LOGS), "both logs in the folder")
        check(not any(os.path.exists(os.path.join(run.out, log)) for log in LOGS),
              "no log where the shortcut was started from")
        os.remove(os.path.join(folder, "tapi32.dll"))

        kept = {name: harness.read_bytes(run.path(name)) for name in USER_FILES + LOGS}
        uninstall(run, folder)
        check(os.path.isdir(folder), "the folder of the user's files stays")
        check(sorted(os.listdir(folder)) == sorted(USER_FILES + LOGS),
              "only the lists, the messages and the logs are left: %r" % os.listdir(folder))
        check(all(harness.read_bytes(run.path(name)) == kept[name] for name in kept),
              "each as it was")
        check(not os.path.exists(menu), "the Start menu's folder is gone")
        check_sign_in(run, folder, False)
    finally:
        run.finish()


def test_install_over_edited_lists(suite):
    """A second install over the first keeps the user's edited "Block.txt" and own message,
    and brings back the program's own files."""
    run = harness.ProgramRun(suite, "reinstall", with_test_dll=False)
    check = harness.check
    try:
        folder = install(run)
        edited = b"// My own list.\r\n555-0100 @ ZapMessage.wav\r\nP\r\n"
        with open(os.path.join(folder, "Block.txt"), "wb") as f:
            f.write(edited)
        own_message = harness.read_bytes(os.path.join(folder, "Go Away.wav"))
        with open(os.path.join(folder, "ZapMessage.wav"), "wb") as f:
            f.write(own_message)
        os.remove(os.path.join(folder, "ringward.exe"))
        os.remove(os.path.join(folder, "README.txt"))

        install(run)
        check(harness.read_bytes(os.path.join(folder, "Block.txt")) == edited,
              "the edited Block.txt is kept")
        check(harness.read_bytes(os.path.join(folder, "ZapMessage.wav")) == own_message,
              "the user's ZapMessage.wav is kept")
        check(all(same_file(os.path.join(folder, name), os.path.join(suite.stage, name))
                  for name in ("ringward.exe", "README.txt")), "the program's files are back")
    finally:
        run.finish()


def test_sign_in_choice(suite):
    """/SIGNIN= of a silent install: a value other than 0 or 1 is refused before anything is
    installed; 0 leaves the start at sign-in out and 1 puts it in; an install without the
    option keeps the choice of the one before, whichever it was, and takes away the single
    Start-menu shortcut of earlier versions."""
    run = harness.ProgramRun(suite, "sign-in-choice", with_test_dll=False)
    check = harness.check
    try:
        extra = installer_env(run)
        refused = run.wine.run(run.prefix, [suite.installer, "/S", "/SIGNIN=yes"], extra)
        check(refused.returncode == 2, "/SIGNIN=yes is refused: exit code %d" % refused.returncode)
        check(local_folders(run) == [], "nothing is installed")

        folder = install(run, "/SIGNIN=0")
        check_sign_in(run, folder, False)
        earlier = os.path.join(programs_of(folder), "Ringward.lnk")
        shutil.copy(os.path.join(programs_of(folder), "Ringward", "Ringward.lnk"), earlier)
        for options, on in (((), False), (("/SIGNIN=1",), True), ((), True),
                            (("/signin=0",), False)):
            install(run, *options)
            check_sign_in(run, folder, on, "after /S %s" % " ".join(options))
        check(not os.path.exists(earlier), "the earlier versions' shortcut is gone")
        check_menu(run, folder)
    finally:
        run.finish()


# The installer's pages: its own (the welcome and the last) have the wizard's picture down the
# left side, the others the dialog's plain face.
SIDE = (20, 200)
CHANGED_PIXELS = 2000  # another page
STILL_PIXELS = 50  # a blinking caret


def take(suite, window, path):
    suite.desktop.tool("import", "-window", window, path)
    return os.path.exists(path) and os.path.getsize(path) > 0


def wizard_side(path):
    """Whether the page has the wizard's picture on the left: dark there."""
    shown = subprocess.run(["convert", "%s[1x1+%d+%d]" % ((path,) + SIDE), "-depth", "8",
                            "txt:-"], stdout=subprocess.PIPE, text=True).stdout
    rgb = re.search(r"\((\d+),(\d+),(\d+)", shown)
    return bool(rgb) and sum(int(c) for c in rgb.groups()) < 3 * 128


def differing(a, b):
    """How many pixels two images of one window differ in."""
    result = subprocess.run(["compare", "-metric", "AE", a, b, "null:"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    count = re.match(r"\s*([\d.e+]+)", result.stderr)
    return int(float(count.group(1))) if count else CHANGED_PIXELS * 100


def wait_page(run, window, name, shown):
    """Waits until the installer shows the page that shown(image) tells, and it holds still;
    keeps its picture as page-NAME.png, whose path it gives."""
    path = os.path.join(run.out, "page-%s.png" % name)
    latest = path + ".latest.png"
    seen = []

    def settled():
        if not take(run.suite, window, latest) or not shown(latest):
            return False
        still = bool(seen) and differing(path, latest) <= STILL_PIXELS
        os.replace(latest, path)
        seen.append(path)
        return still

    harness.wait_for("the installer's %s page" % name, settled, harness.WINDOW_WAIT_S)
    return path


def start_install_by_pages(run):
    """Runs the installer and takes its welcome, folder and sign-in pages with Enter, each kept
    as a screenshot; its title and window once Install is pressed."""
    suite = run.suite
    run.start(command=[suite.wine.loader, suite.installer], cwd=run.out)
    version = re.search(r"ringward-(.+)-win32-setup\.exe$", suite.installer).group(1)
    title = "Ringward %s Setup" % version
    window = harness.wait_for("the installer's window", lambda: (
        suite.desktop.windows(title) or [None])[0], harness.WINDOW_WAIT_S)
    wait_page(run, window, "welcome", wizard_side)
    suite.desktop.keys(window, "Return")
    folder_page = wait_page(run, window, "folder", lambda image: not wizard_side(image))
    suite.desktop.keys(window, "Return")
    wait_page(run, window, "sign-in", lambda image: not wizard_side(image) and
              differing(folder_page, image) > CHANGED_PIXELS)
    suite.desktop.keys(window, "Return")  # Install
    return title, window


def test_installer_pages(suite):
    """The installer as a person meets it, over an install that left out the start at sign-in:
    the welcome, the folder, the sign-in page (its box unchecked, as chosen before), the
    files and the last page, each taken with Enter and kept as a screenshot; the last page's
    "Run Ringward now", checked, starts the program in its folder (which finds no modem here
    and says so in the folder's EventLog.txt)."""
    run = harness.ProgramRun(suite, "installer-pages", with_test_dll=False)
    check = harness.check
    try:
        folder = install(run, "/SIGNIN=0")
        no_menus(run)
        title, window = start_install_by_pages(run)
        wait_page(run, window, "finish", wizard_side)
        check(sorted(os.listdir(folder)) == sorted(PACKAGE + [UNINSTALLER]),
              "the installed files: %r" % sorted(os.listdir(folder)))
        check_sign_in(run, folder, False, "the box left as the install before chose")
        check(not os.path.exists(run.path("EventLog.txt")), "the program has not run yet")

        run.work = folder
        suite.desktop.keys(window, "Return")  # Finish, with "Run Ringward now"
        text, box = run.wait_box(1)
        check("IVM 580" in text, "the program found no modem: %r" % text)
        check(harness.read_bytes(run.path("EventLog.txt")).endswith(
            (text + "\n\n").replace("\n", "\r\n").encode("latin-1")),
            "the report is in the folder's EventLog.txt")
        run.answer_box(box)
        harness.wait_for("the installer and the program to end", lambda: not any(
            suite.desktop.windows(name) for name in (title, "Ringward")), harness.EXIT_WAIT_S)
    finally:
        run.finish()


# A caller of the example "Block.txt", whose entry names "Go Away.wav"; the time counts from
# the start file, made once screening is on.
SIGN_IN_SCRIPT = 'at 1 call number="555-019-8811" name="PEST, INC" rings=4\n'


def test_sign_in_start(suite):
    """A sign-in as Wine makes one (wineboot, which starts what the user's Startup folder
    holds) starts the installed program from its Startup shortcut, in its folder, with
    screening on: the start line is written, and a caller of the example "Block.txt" is
    answered and hears its message, all with no click."""
    run = harness.ProgramRun(suite, "sign-in-start", with_test_dll=True)
    check = harness.check
    try:
        folder = install(run)
        check_sign_in(run, folder, True)
        no_menus(run)
        shutil.copy(suite.dll, folder)
        suite.wine.reg_add(run.prefix, harness.MODEM_KEY, "Manufacturer", "Agere Systems")
        run.work = folder
        go = os.path.join(run.out, "go")
        run.start(command=[suite.wine.loader, "wineboot"], cwd=run.out, script=SIGN_IN_SCRIPT,
                  start_file=go)
        harness.wait_for("the start line in the folder's EventLog.txt, with no click",
                         lambda: b"Starting screening calls at " in
                         harness.read_bytes(run.path("EventLog.txt")), harness.WINDOW_WAIT_S)
        open(go, "w").close()
        harness.wait_for("the call to be released", lambda: any(
            "Call 1 released" in line for line in run.tapi_lines()), 90)
        calls = harness.read_bytes(run.path("Calls Received.txt")).decode("latin-1")
        check(re.fullmatch(r"\d\d/\d\d/\d{4} \d\d:\d\d:\d\d,   PEST; INC       ,   "
                           r"555-019-8811,   Blocked\r\n", calls),
              "Calls Received.txt: %r" % calls)
        answers = [re.search(r"\] call lineAnswer\(.*\) = (-?\d+)$", line)
                   for line in run.tapi_lines()]
        answers = [int(a.group(1)) for a in answers if a]
        check(len(answers) == 1 and answers[0] > 0, "answered once: %r" % answers)
        harness.check_heard(run, "Go Away.wav")
        check(run.message_boxes() == [], "no box: %r" % run.message_boxes())
    finally:
        run.finish()


RUNNING_BOX = re.compile(r"Ringward is running from C:\\users\\[^\\]+\\AppData\\Local\\"
                         r"Ringward\.\r\n\r\nStop screening calls and exit Ringward, then click Retry\.")


def wait_setup_box(run, title, wizard, count):
    """Waits for the installer's count-th message box; its text and window (the one of the
    installer's title that is not the wizard)."""
    texts = harness.wait_for("the installer's box %d" % count, lambda: run.message_boxes()
                             if len(run.message_boxes()) >= count else None,
                             harness.WINDOW_WAIT_S)
    box = harness.wait_for("the box's window", lambda: ([w for w in run.desktop.windows(title)
                                                         if w != wizard] or [None])[0],
                           harness.WINDOW_WAIT_S)
    return texts[count - 1], box


def test_upgrade_while_running(suite):
    """Ringward runs from its folder with screening on, as the sign-in starts it: a silent
    install over it ends with exit code 2 and a silent uninstall removes nothing, rather than
    leave the old program or a half-removed one; the installer's pages ask the user to exit
    Ringward first, again after Retry while it still runs, and once it has been stopped and
    exited, Retry installs."""
    run = harness.ProgramRun(suite, "upgrade-while-running", with_test_dll=True)
    check = harness.check
    program = None
    try:
        folder = install(run)
        no_menus(run)
        shutil.copy(suite.dll, folder)
        suite.wine.reg_add(run.prefix, harness.MODEM_KEY, "Manufacturer", "Agere Systems")
        readme = os.path.join(folder, "README.txt")
        older = b"The README of an older version.\r\n"
        with open(readme, "wb") as f:
            f.write(older)
        run.work = folder
        program_out = os.path.join(run.out, "program")  # apart from the installer's trace
        os.makedirs(program_out)
        program = harness.another_start(run, folder, os.path.join(program_out, "tapi.log"),
                                        "/screen")
        harness.wait_for("the start line", lambda: b"Starting screening calls at " in
                         harness.read_bytes(run.path("EventLog.txt")), harness.WINDOW_WAIT_S)
        before = harness.snapshot(folder)

        extra = installer_env(run)
        silent = run.wine.run(run.prefix, [suite.installer, "/S"], extra)
        check(silent.returncode == 2, "the silent install ends with 2: %d" % silent.returncode)
        # In place (_?=), the uninstaller runs itself and gives its exit code.
        removal = run.wine.run(run.prefix, [os.path.join(folder, UNINSTALLER), "/S",
                                            "_?=" + windows_path_in(run.prefix, folder)], extra)
        check(removal.returncode == 2, "the silent uninstall ends with 2: %d" % removal.returncode)
        check(harness.snapshot(folder) == before, "the folder is as it was")
        check_sign_in(run, folder, True, "after both")
        check_menu(run, folder)

        title, wizard = start_install_by_pages(run)
        for count in (1, 2):
            text, box = wait_setup_box(run, title, wizard, count)
            check(RUNNING_BOX.fullmatch(text), "box %d asks to exit Ringward: %r" % (count, text))
            if count == 1:
                suite.desktop.keys(box, "Return")  # Retry, with Ringward still running
        check(harness.read_bytes(readme) == older, "nothing installed yet")

        # The installer's window and box lie over the program's: it is raised, then Stop and
        # Exit are clicked, each once the one before has shown.
        main = suite.desktop.windows("Ringward")[0]
        suite.desktop.tool("xdotool", "windowraise", main)
        size = suite.desktop.size(main)
        suite.desktop.click(main, *harness.button_position(size, harness.START_BUTTON))  # Stop
        harness.wait_for("screening stopped", lambda: (harness.status_line(run) or [""])[0]
                         .startswith("Screening is off."), harness.WINDOW_WAIT_S)
        suite.desktop.click(main, *harness.button_position(size, harness.EXIT_BUTTON))
        check(program.wait(timeout=harness.EXIT_WAIT_S) == 0, "Ringward exited")
        # Back at the box, as a person would come back: a click on its caption, then Retry.
        suite.desktop.click(box, 40, 8)
        suite.desktop.keys(box, "Return")
        wait_page(run, wizard, "finish", wizard_side)
        check(all(same_file(os.path.join(folder, name), os.path.join(suite.stage, name))
                  for name in ("ringward.exe", "README.txt")), "the program's files installed")
        check(len(run.message_boxes()) == 2, "two boxes in all: %r" % run.message_boxes())
    finally:
        if program and program.poll() is None:
            program.kill()
            program.wait(timeout=10)
        run.finish()
