#!/usr/bin/env python3
"""The lines of each product file and of each function in it, the longest
first: every file is to stay at most 400 lines and every function at most
60 (its lines from the signature to the closing brace, as clang-format
lays them out).

    tools/sizes.py [--top N] [FOLDER ...]

With no folder, the programs' own: career/ transfer/ selector/ program/
console/ interfaces/ platform/. Exits 1 when a file or a function is over
its bound.
"""
import argparse
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
FOLDERS = ["career", "transfer", "selector", "program", "console", "interfaces", "platform"]
MOST_FILE_LINES = 400
MOST_FUNCTION_LINES = 60

# What may stand between a parameter list's ")" and a function body's "{".
AFTER_PARAMETERS = re.compile(r"^\)\s*(const|override|final|noexcept|mutable|->\s*[\w:<>,\s*&]+|\s)*$")
NOT_FUNCTIONS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "alignof", "decltype"}


def blanked(text):
    """The text with comments, strings, character literals and preprocessor
    lines blanked out, line breaks kept."""
    text = re.sub(r"(?m)^[ \t]*#.*$", lambda m: " " * len(m.group(0)), text)
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j = min(n, j + 1)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else c)
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def function_name(head):
    """The name of the function whose signature ends `head` (the text
    before its body's "{"), or None when the brace opens no function."""
    head = head.rstrip()
    # A constructor's initializer list: look at what stands before it.
    depth = 0
    for k in range(len(head) - 1, -1, -1):
        ch = head[k]
        if ch in ")]}>":
            depth += 1
        elif ch in "([{<":
            depth -= 1
        elif ch == ":" and depth == 0 and (k == 0 or head[k - 1] != ":") and (k + 1 >= len(head) or head[k + 1] != ":"):
            before = head[:k].rstrip()
            if before.endswith(")") or re.search(r"\)\s*(noexcept|const)?\s*$", before):
                head = before
            break
    close = head.rfind(")")
    if close < 0 or not AFTER_PARAMETERS.match(head[close:]):
        return None
    depth = 0
    for k in range(close, -1, -1):
        if head[k] == ")":
            depth += 1
        elif head[k] == "(":
            depth -= 1
            if depth == 0:
                m = re.search(r"([~\w:]+|operator\s*\S+)\s*$", head[:k])
                if not m:
                    return None  # a lambda's parameters, or a cast
                name = m.group(1)
                if name.split("::")[-1] in NOT_FUNCTIONS or head[:m.start()].rstrip().endswith("]"):
                    return None
                return name
    return None


def functions(path):
    """(name, first line, lines) of each function body in the file, outermost only."""
    text = blanked(path.read_text(encoding="utf-8", errors="replace"))
    found = []
    stack = []  # for each open brace: (is a function, its name, the line of its signature)
    last_stop = 0
    for i, ch in enumerate(text):
        if ch == "{":
            head = text[last_stop:i]
            in_function = any(s[0] for s in stack)
            name = None if in_function else function_name(head)
            start = text.count("\n", 0, last_stop + len(head) - len(head.lstrip())) + 1
            stack.append((name is not None, name, start))
            last_stop = i + 1
        elif ch == "}":
            if stack:
                is_function, name, start = stack.pop()
                if is_function:
                    end = text.count("\n", 0, i) + 1
                    found.append((name, start, end - start + 1))
            last_stop = i + 1
        elif ch == ";":
            last_stop = i + 1
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--top", type=int, default=10, help="how many of the longest to show (default 10)")
    parser.add_argument("folders", nargs="*", default=FOLDERS)
    args = parser.parse_args()
    paths = sorted(p for f in args.folders for p in (ROOT / f).rglob("*") if p.suffix in (".h", ".cpp"))
    files = sorted(((len(p.read_text(encoding="utf-8", errors="replace").splitlines()), p) for p in paths),
                   reverse=True)
    bodies = sorted(((lines, name, p, start) for p in paths for name, start, lines in functions(p)), reverse=True)
    print(f"files (at most {MOST_FILE_LINES} lines):")
    for lines, p in files[: args.top]:
        print(f"  {lines:5}  {p.relative_to(ROOT)}")
    print(f"functions (at most {MOST_FUNCTION_LINES} lines):")
    for lines, name, p, start in bodies[: args.top]:
        print(f"  {lines:5}  {name}  {p.relative_to(ROOT)}:{start}")
    over = [f for f in files if f[0] > MOST_FILE_LINES] + [b for b in bodies if b[0] > MOST_FUNCTION_LINES]
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
