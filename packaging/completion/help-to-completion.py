#!/usr/bin/env python3
"""Writes the bash completion of quarn-run from what its --help says: the options, the
value each takes, and the values an option's help lists ("FORMAT: a, b or c").

    help-to-completion.py QUARN_RUN TEMPLATE OUTPUT
"""

import os
import re
import subprocess
import sys

# "  -o, --output <FILE>   Write ..." and "  --list   List ...": an option line of Qt's help.
OPTION = re.compile(r"^  ((?:-\w, )*)(--[\w-]+)(?: <(\w+)>)?\s{2,}(.*)$")
CONTINUED = re.compile(r"^ {4,}(\S.*)$")
# "...: graphml, csv, tsv or json." - the value's choices, each one word, perhaps with a
# remark in parentheses ("trace (a schedule's) or html (a report)").
CHOICE = r"[\w-]+(?: \([^)]*\))?"
CHOICES = re.compile(rf":\s+((?:{CHOICE}, )+{CHOICE} or [\w-]+)\b")
REMARK = re.compile(r" \([^)]*\)")


def parse(help_text):
    """[(names, value placeholder or None, description)] for each option of the help."""
    options = []
    in_options = False
    for line in help_text.splitlines():
        if line == "Options:":
            in_options = True
            continue
        if not in_options:
            continue
        if not line.strip():
            break
        match = OPTION.match(line)
        if match:
            shorts = [name.strip() for name in match.group(1).split(",") if name.strip()]
            options.append([shorts + [match.group(2)], match.group(3), match.group(4)])
        elif options and CONTINUED.match(line):
            options[-1][2] += " " + CONTINUED.match(line).group(1)
        else:
            raise SystemExit(f"help-to-completion.py: cannot read the help line {line!r}")
    if not options:
        raise SystemExit("help-to-completion.py: the help lists no options")
    return options


def main():
    if len(sys.argv) != 4:
        raise SystemExit("usage: help-to-completion.py QUARN_RUN TEMPLATE OUTPUT")
    program, template, output = sys.argv[1:]
    # A sanitizer build reports the interpreter's leaks at exit, which are none of ours.
    environment = dict(os.environ, ASAN_OPTIONS="detect_leaks=0", QUARN_PLUGIN_PATH="")
    help_text = subprocess.run([program, "--help"], check=True, capture_output=True,
                               text=True, env=environment).stdout
    names, values, choices = [], [], []
    for option_names, value, description in parse(help_text):
        names += option_names
        if value:
            values += [f"[{name}]={value}" for name in option_names]
            found = CHOICES.search(description)
            if found:
                words = re.split(r", | or ", REMARK.sub("", found.group(1)))
                choices += [f"[{name}]=\"{' '.join(words)}\"" for name in option_names]
    with open(template, encoding="utf-8") as f:
        text = f.read()
    text = (text.replace("@OPTIONS@", " ".join(names))
            .replace("@VALUES@", " ".join(values))
            .replace("@CHOICES@", " ".join(choices)))
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
