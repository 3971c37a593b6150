#!/usr/bin/python3
"""The manual page vexillor-cli.1, made from what `vexillor-cli --help` prints,
so that the two never say different things, and from the sections --help has
no room for (FILES, EXAMPLES, SEE ALSO: cli/vexillor-cli.1.in).

    tools/manpage.py VEXILLOR_CLI OUT.1 [DATE]

NAME comes from --help's first sentence after the usage, SYNOPSIS from its
usage lines, DESCRIPTION from its introduction and one entry per command,
OPTIONS from its option list, EXIT STATUS from its last paragraph. DATE (the
page's date, YYYY-MM-DD) defaults to today; ./release passes the last
commit's, so that the same sources give the same page.
"""
import datetime
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
EXTRA = os.path.join(os.path.dirname(HERE), "cli", "vexillor-cli.1.in")
COMMAND = re.compile(r"^  ((?:bios )?[a-z]+)(\s{2,})(\S.*)$")
OPTION = re.compile(r"^  (--\S+(?: \S+)?)(?:\s{2,}(\S.*))?$")


def roff(text):
    """TEXT as roff: backslashes kept, dashes that start an option as minus
    signs (so that a search or a copy finds the option), no line starting
    with a control character."""
    text = text.replace("\\", "\\e")
    text = re.sub(r"(^|[\s\[|(])-", r"\1\\-", text)
    text = text.replace("\\--", "\\-\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def literal(text):
    """An option or a usage line: every dash a minus sign, so that no line is
    broken inside an option and the option copies as typed."""
    return roff(text).replace("\\-", "-").replace("-", "\\-")


def parse(help_text):
    """--help's text as (usage lines, introduction, commands, options, closing)."""
    lines = help_text.rstrip("\n").split("\n")
    if lines[0] != "Usage:":
        raise SystemExit("manpage: --help does not start with Usage:")
    i = 1
    usage = []
    while lines[i].strip():
        if lines[i].startswith("  vexillor-cli"):
            usage.append(lines[i].strip())
        else:
            usage[-1] += " " + lines[i].strip()
        i += 1
    i += 1
    intro = [""]
    while not COMMAND.match(lines[i]):
        if lines[i].strip():
            intro[-1] = (intro[-1] + " " + lines[i].strip()).strip()
        elif intro[-1]:
            intro.append("")
        i += 1
    intro = [p for p in intro if p]
    commands, options = [], []
    closing = []
    current = None
    while i < len(lines):
        line = lines[i]
        command, option = COMMAND.match(line), OPTION.match(line)
        if option:
            current = [option.group(1), option.group(2) or ""]
            options.append(current)
        elif command and not line.startswith("  --"):
            current = [command.group(1), command.group(3)]
            commands.append(current)
        elif line.startswith("    ") and current is not None:
            current[1] = (current[1] + " " + line.strip()).strip()
        elif not line.strip():
            current = None
            closing.append("")
        else:
            current = None
            closing.append(line.strip())
        i += 1
    return usage, intro, commands, options, " ".join(l for l in closing if l)


def page(help_text, version, date):
    usage, intro, commands, options, closing = parse(help_text)
    out = ['.\\" The manual page of vexillor-cli, made by tools/manpage.py from --help.',
           '.TH VEXILLOR\\-CLI 1 "%s" "vexillor %s" "User Commands"' % (date, version),
           ".SH NAME",
           "vexillor\\-cli \\- convert, fit and preview Award BIOS boot logos, and put them into BIOS images",
           ".SH SYNOPSIS",
           ".nh",
           ".ad l"]
    for line in usage:
        out += [".br", literal(line)]
    out += [".ad", ".hy"]
    out += [".SH DESCRIPTION"]
    for paragraph in intro:
        out += [".PP", roff(paragraph)]
    for name, text in commands:
        out += [".TP", "\\fB%s\\fR" % roff(name), roff(text)]
    out += [".SH OPTIONS"]
    for name, text in options:
        out += [".TP", "\\fB%s\\fR" % literal(name), roff(text)]
    status = re.search(r"Exit status: ([^.]*)\.", closing)
    if not status:
        raise SystemExit("manpage: --help says nothing of the exit status")
    out += [".SH EXIT STATUS"]
    for part in status.group(1).split(", "):
        code, _, meaning = part.partition(" ")
        out += [".TP", "\\fB%s\\fR" % code, roff(meaning[:1].upper() + meaning[1:] + ".")]
    rest = closing.replace(status.group(0), "").strip()
    if rest:
        out += [".PP", roff(rest)]
    with open(EXTRA) as f:
        out += [line.rstrip("\n") for line in f]
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) not in (3, 4):
        raise SystemExit("usage: tools/manpage.py VEXILLOR_CLI OUT.1 [YYYY-MM-DD]")
    cli, out = sys.argv[1:3]
    date = sys.argv[3] if len(sys.argv) > 3 else datetime.date.today().isoformat()
    help_text = subprocess.run([cli, "--help"], check=True, capture_output=True, text=True).stdout
    version = subprocess.run([cli, "--version"], check=True, capture_output=True, text=True).stdout.split()[-1]
    with open(out, "w") as f:
        f.write(page(help_text, version, date))


if __name__ == "__main__":
    main()
