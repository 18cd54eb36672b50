#!/usr/bin/env python3
"""Turns the user guide (Markdown) into the packages' README.txt: plain text for Notepad,
wrapped at 78 columns, with CR LF line ends and the Windows code page.

    guide_to_text.py docs/user-guide.md README.txt

It knows the Markdown the guide uses: headings, paragraphs, "-" and "1." lists, indented
examples, tables and `code`. A table becomes a list: one item per row, headed by the row's
first cell; a second cell follows it after a colon, more cells go on lines of their own,
each named by its column. An example line too long for the width goes on, further indented,
on the next line.
"""
import re
import sys
import textwrap

WIDTH = 78
EXAMPLE_INDENT = "    "
EXAMPLE_GOES_ON = EXAMPLE_INDENT + "    "
ITEM = re.compile(r"(- |\d+\. )(.*)")
TABLE_RULE = re.compile(r"\|?(\s*:?-+:?\s*\|)+(\s*:?-+:?\s*)?")  # |---|---|


CODE = re.compile(r"`([^`]*)`")
# A report's tag ("MLC 760") is what a reader searches for: never split over two lines.
TAG = re.compile(r"\b([A-Z]{3}) (\d{3})\b")
UNBROKEN = "\0"


def inline(text):
    """The text of a line without its Markdown marks: `code` in quotes, as the guide quotes
    names, or as it stands where it holds quotes of its own."""
    return CODE.sub(lambda m: m.group(1) if '"' in m.group(1) else '"%s"' % m.group(1), text)


def wrapped(text, first, rest):
    text = TAG.sub(r"\1" + UNBROKEN + r"\2", inline(text))
    lines = textwrap.wrap(text, WIDTH, initial_indent=first, subsequent_indent=rest,
                          break_long_words=False, break_on_hyphens=False)
    return [line.replace(UNBROKEN, " ") for line in lines]


def heading(text, rule):
    text = inline(text)
    return [text, rule * len(text)]


def example(line):
    """An indented example line, wrapped at blanks when it is too long."""
    if len(line) <= WIDTH:
        return [line]
    return textwrap.wrap(line[len(EXAMPLE_INDENT):], WIDTH, initial_indent=EXAMPLE_INDENT,
                         subsequent_indent=EXAMPLE_GOES_ON, break_long_words=False,
                         break_on_hyphens=False)


def cells(row):
    row = row.strip()
    if row.startswith("|"):
        row = row[1:]
    if row.endswith("|"):
        row = row[:-1]
    return [cell.strip() for cell in row.split("|")]


def table(rows):
    """A table's rows (header, rule, body) as a list of items."""
    names = cells(rows[0])
    lines = []
    for row in rows[2:]:
        values = cells(row)
        if len(values) == 2:
            lines += wrapped(values[0] + ": " + values[1], "- ", "  ")
            continue
        lines += wrapped(values[0], "- ", "  ")
        for name, value in zip(names[1:], values[1:]):
            lines += wrapped(name + ": " + value, "  ", "    ")
    return lines


def blocks(lines):
    """The guide's blocks as (kind, lines), blank lines between them dropped."""
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            i += 1
            continue
        if line.startswith("#"):
            yield "heading", [line]
            i += 1
            continue
        if line.startswith(EXAMPLE_INDENT):
            kind = "example"
        elif line.startswith("|"):
            kind = "table"
        elif ITEM.match(line):
            kind = "item"
        else:
            kind = "paragraph"
        block = [line]
        i += 1
        while i < len(lines) and lines[i].strip() and not lines[i].startswith("#"):
            follows = lines[i]
            if kind == "example" and not follows.startswith(EXAMPLE_INDENT):
                break
            if kind == "table" and not follows.startswith("|"):
                break
            if kind in ("item", "paragraph") and (ITEM.match(follows) or
                                                  follows.startswith("|")):
                break
            block.append(follows)
            i += 1
        yield kind, block


def convert(markdown):
    """The guide's Markdown as lines of plain text."""
    out = []
    for kind, block in blocks(markdown.splitlines()):
        if kind == "heading":
            level = len(block[0]) - len(block[0].lstrip("#"))
            text = block[0].lstrip("#").strip()
            out += heading(text, "=" if level == 1 else "-")
        elif kind == "example":
            for line in block:
                out += example(line.rstrip())
        elif kind == "table":
            if len(block) < 2 or not TABLE_RULE.fullmatch(block[1].strip()):
                raise ValueError("a table without its rule under the header: %r" % block[0])
            out += table(block)
        elif kind == "item":
            marker, text = ITEM.match(block[0]).groups()
            text = " ".join([text] + [line.strip() for line in block[1:]])
            out += wrapped(text, marker, " " * len(marker))
        else:
            out += wrapped(" ".join(line.strip() for line in block), "", "")
        # Items of one list stay together; every other block is set off by a blank line.
        out.append("")
    return join_lists(out)


def join_lists(lines):
    """Removes the blank line between two items of one list (the converter gives every block
    one): a blank line stays only where the next line is no item or the one before no item's."""
    result = []
    for i, line in enumerate(lines):
        if (not line and result and i + 1 < len(lines) and ITEM.match(lines[i + 1]) and
                in_item(result)):
            continue
        result.append(line)
    while result and not result[-1]:
        result.pop()
    return result


def in_item(lines):
    """Whether the last lines are an item of a list (its first line or its continuation)."""
    for line in reversed(lines):
        if ITEM.match(line):
            return True
        if not line.startswith(" ") or not line.strip():
            return False
    return False


def plain_text(markdown):
    """README.txt's bytes: CR LF line ends, and the Windows code page, which Notepad of
    Windows XP reads (a character outside it fails here)."""
    return "".join(line + "\r\n" for line in convert(markdown)).encode("cp1252")


def main(argv):
    if len(argv) != 2:
        print("usage: guide_to_text.py GUIDE.md README.txt", file=sys.stderr)
        return 2
    with open(argv[0], encoding="utf-8") as f:
        text = plain_text(f.read())
    with open(argv[1], "wb") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
