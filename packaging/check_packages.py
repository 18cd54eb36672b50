#!/usr/bin/env python3
"""Checks the two Windows packages: the zip holds exactly the files named, its text files have
CR LF line ends, every message its example "Block.txt" names is there too, its README.txt is
the user guide made plain text (no line wider than 78 columns, no Markdown table, no word of the
guide lost), and the installer's file table (as 7-Zip lists it) holds the same files. Without
packages it checks only the README.txt that the guide gives.

    check_packages.py [--7z 7z] --guide GUIDE.md ZIP INSTALLER FILE...
    check_packages.py --guide GUIDE.md
"""
import argparse
import collections
import os
import re
import subprocess
import sys
import zipfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import guide_to_text  # noqa: E402  (beside this file)

# What an NSIS installer holds of its own besides the files of the package: its script, its
# plug-ins and the uninstaller it writes.
INSTALLER_OWN = ("[NSIS].nsi", "$PLUGINSDIR", "Uninstall.exe")


def differences(path, names, expected):
    """What a package holds that it should not, and what it lacks."""
    problems = []
    extra = sorted(set(names) - set(expected))
    missing = sorted(set(expected) - set(names))
    if extra:
        problems.append("%s holds files it should not: %s" % (path, ", ".join(extra)))
    if missing:
        problems.append("%s lacks %s" % (path, ", ".join(missing)))
    return problems


def zip_problems(path, expected, guide):
    problems = []
    with zipfile.ZipFile(path) as package:
        names = package.namelist()
        problems += differences(path, names, expected)
        if len(names) != len(set(names)):
            problems.append("%s holds a file twice" % path)
        for name in names:
            if name.endswith(".txt"):
                text = package.read(name)
                if text.count(b"\n") != text.count(b"\r\n") or not text:
                    problems.append("%s: %s is empty or not all CR LF" % (path, name))
        if "README.txt" in names:
            problems += ["%s: %s" % (path, p) for p in readme_problems(package.read("README.txt"),
                                                                      guide)]
        if "Block.txt" in names:
            for message in named_messages(package.read("Block.txt")):
                if message not in names:
                    problems.append("%s: Block.txt names %s, which it lacks" % (path, message))
    return problems


def readme_problems(readme, guide):
    """What is wrong with README.txt's bytes, made from the guide's Markdown."""
    problems = []
    if readme != guide_to_text.plain_text(guide):
        problems.append("README.txt is not what the user guide gives")
    text = readme.decode("cp1252")
    for number, line in enumerate(text.split("\r\n"), 1):
        if len(line) > guide_to_text.WIDTH:
            problems.append("README.txt:%d is %d columns wide" % (number, len(line)))
        if line.lstrip().startswith("|") or guide_to_text.TABLE_RULE.fullmatch(line.strip()):
            problems.append("README.txt:%d is a row of a Markdown table" % number)
    lost = collections.Counter(words(without_table_headers(guide))) - \
        collections.Counter(words(text))
    if lost:
        problems.append("README.txt lacks words of the guide: %s" % ", ".join(sorted(lost)))
    return problems


def without_table_headers(markdown):
    """The guide without its tables' header rows, which README.txt names only in part."""
    lines = markdown.splitlines()
    return "\n".join(line for i, line in enumerate(lines)
                     if not guide_to_text.TABLE_RULE.fullmatch(line.strip()) and
                     not (i + 1 < len(lines) and
                          guide_to_text.TABLE_RULE.fullmatch(lines[i + 1].strip())))


def words(text):
    return re.findall(r"[A-Za-z0-9]+", text)


def named_messages(block_list):
    """The message files that the entries of a block list name after "@"."""
    messages = []
    for line in block_list.decode("latin-1").splitlines():
        line = line.strip()
        if not line.startswith("//") and "@" in line:
            messages.append(line.split("@", 1)[1].strip())
    return [m for m in messages if m]


def installer_files(path, sevenzip):
    """The files of the installer's table, as 7-Zip's technical listing gives them."""
    listing = subprocess.run([sevenzip, "l", "-slt", path], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, check=True).stdout
    entries = listing.split("----------", 1)[-1]
    return [line[len("Path = "):].replace("\\", "/") for line in entries.splitlines()
            if line.startswith("Path = ")]


def installer_problems(path, expected, sevenzip):
    files = [f for f in installer_files(path, sevenzip) if not f.startswith(INSTALLER_OWN)]
    return differences(path, files, expected)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--7z", dest="sevenzip", default="7z")
    parser.add_argument("--guide", required=True, help="the user guide, docs/user-guide.md")
    parser.add_argument("zip", nargs="?")
    parser.add_argument("installer", nargs="?")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args(argv)
    with open(args.guide, encoding="utf-8") as f:
        guide = f.read()
    if not args.zip:
        problems = readme_problems(guide_to_text.plain_text(guide), guide)
    elif not args.files:
        parser.error("name the installer and the files the packages hold")
    else:
        problems = zip_problems(args.zip, args.files, guide)
        problems += installer_problems(args.installer, args.files, args.sevenzip)
    for problem in problems:
        print("packages: " + problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
