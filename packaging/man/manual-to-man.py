#!/usr/bin/env python3
"""Turns the option manual (docs/options.md) into the Markdown that go-md2man makes the
manual page quarn-run(1) of: a title block, NAME and SYNOPSIS, the opening paragraph as
DESCRIPTION, then every section of the manual.

    manual-to-man.py MANUAL VERSION OUTPUT

A man page has two levels of headings and no links: sections become .SH (in capitals),
every deeper heading .SS; a link keeps its text. Tables become lists, since a terminal
cannot show a table row of a paragraph's length.
"""

import re
import sys

LINK = re.compile(r"\[([^\]]*)\]\([^)]*\)")


def cells(line):
    # A cell may hold `|` only inside code; the manual's tables have none there.
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def table_to_list(rows):
    """The rows of a Markdown table (header, rule, body) as a bullet list: the first cell,
    then the second in parentheses when there are three or more, then the rest."""
    out = []
    for row in rows[2:]:
        row = cells(row)
        first, rest = row[0], [cell for cell in row[1:] if cell]
        if not rest:
            out.append(f"- {first}")
        elif len(row) >= 3 and len(rest) >= 2:
            out.append(f"- {first} ({rest[0]}): {'; '.join(rest[1:])}")
        else:
            out.append(f"- {first}: {'; '.join(rest)}")
    return out


def convert(manual, version):
    lines = manual.splitlines()
    # The opening: a title, one paragraph, a list of links to the sections.
    first_section = next(i for i, line in enumerate(lines) if line.startswith("## "))
    opening = [line for line in lines[1:first_section] if line.strip()]
    description = [line for line in opening if not line.startswith("- ")]
    if not description:
        raise SystemExit("manual-to-man.py: the manual has no opening paragraph")

    out = [
        f"% QUARN-RUN 1 \"\" \"Vessom {version}\" \"User Commands\"",
        "",
        "# NAME",
        "quarn-run - run a quarn metric plug-in on a graph file",
        "",
        "# SYNOPSIS",
        "**quarn-run** [*options*] *ALGORITHM* *INPUT*",
        "",
        "**quarn-run** **--list** [**--plugins** *DIR*]...",
        "",
        "# DESCRIPTION",
        *description,
        "",
    ]
    body = lines[first_section:]
    in_code = False
    i = 0
    while i < len(body):
        line = body[i]
        if line.startswith("```"):
            in_code = not in_code
            out.append(line)
        elif in_code:
            out.append(line)
        elif line.startswith("|"):
            rows = []
            while i < len(body) and body[i].startswith("|"):
                rows.append(LINK.sub(r"\1", body[i]))
                i += 1
            out.extend(table_to_list(rows))
            continue
        elif line.startswith("#"):
            level = len(line) - len(line.lstrip("#"))
            title = LINK.sub(r"\1", line[level:].strip())
            out.append(f"# {title.upper()}" if level == 2 else f"## {title}")
        else:
            out.append(LINK.sub(r"\1", line))
        i += 1
    if in_code:
        raise SystemExit("manual-to-man.py: a code block of the manual is not closed")
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 4:
        raise SystemExit("usage: manual-to-man.py MANUAL VERSION OUTPUT")
    with open(sys.argv[1], encoding="utf-8") as f:
        text = convert(f.read(), sys.argv[2])
    with open(sys.argv[3], "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
