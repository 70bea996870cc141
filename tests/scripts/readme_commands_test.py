#!/usr/bin/env python3
"""The command lines the project's Markdown files give for copying carry no
trailing comment.

A reader pastes those lines at a prompt. zsh, unlike bash, takes `#` as the
start of a comment at its prompt only with `setopt interactivecomments`,
which neither its defaults nor Debian's zshrc set: there a trailing comment
becomes the command's arguments (make and ctest get `#` and the comment's
words, and an apostrophe in the comment leaves zsh waiting for its closing
quote). The lines of a here-document's body are the document's, not the
shell's, so comments there stay.

Usage: readme_commands_test.py <source tree>
Prints each such line, as <file>:<line>: <text>, and fails where there is
one.
"""
import pathlib
import re
import sys

# A here-document's opening, with its delimiter quoted or not.
HEREDOC = re.compile(r"<<-?\s*(['\"]?)(\w+)\1")
# Quoted text, in which a `#` is no comment.
QUOTED = re.compile(r"'[^']*'|\"(?:[^\"\\]|\\.)*\"")
# A `#` that starts a word starts a comment.
COMMENT = re.compile(r"(^|\s)#")


def code_lines(text):
    """Yields (line number, line) for each line of an indented or fenced
    code block of a Markdown text."""
    in_fence = False
    in_block = False
    previous_blank = True
    for number, line in enumerate(text.splitlines(), start=1):
        stripped = line.strip()
        if stripped.startswith("```"):
            in_fence = not in_fence
            previous_blank = False
            continue
        if in_fence:
            yield number, line
            continue
        indented = line.startswith("    ")
        if not stripped:
            previous_blank = True
            continue
        in_block = indented and (in_block or previous_blank)
        previous_blank = False
        if in_block:
            yield number, line


def commented_lines(text):
    """Yields (line number, line) for each code line outside a
    here-document's body whose shell words include a comment."""
    delimiter = None
    for number, line in code_lines(text):
        if delimiter is not None:
            if line.strip() == delimiter:
                delimiter = None
            continue
        opening = HEREDOC.search(line)
        if COMMENT.search(QUOTED.sub("''", line)):
            yield number, line
        if opening:
            delimiter = opening.group(2)


def main():
    tree = pathlib.Path(sys.argv[1])
    found = []
    for path in sorted(tree.rglob("*.md")):
        relative = path.relative_to(tree)
        if relative.parts[0] in ("build", ".git"):
            continue
        for number, line in commented_lines(path.read_text(encoding="utf-8")):
            found.append(f"{relative}:{number}: {line.strip()}")
    if found:
        print("readme_commands: FAIL: command lines with a trailing comment, which zsh passes "
              "on as arguments:", file=sys.stderr)
        print("\n".join(found), file=sys.stderr)
        return 1
    print("readme_commands: no command line for copying carries a comment")
    return 0


if __name__ == "__main__":
    sys.exit(main())
