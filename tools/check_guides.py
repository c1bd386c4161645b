#!/usr/bin/env python3
"""The guides stay readable and true: no line of README.md or docs/developing.md is
longer than 200 characters (a terminal and a diff show it), and every path of the tree
that they name in backticks exists.

A path of the tree is a word in backticks that holds a slash and begins with a folder
or file at the top of the repository (`tools/with-xvfb COMMAND` names
tools/with-xvfb).  Placeholders in angle brackets and `*` match any one name; a path
the build writes is looked for in the build's generated/ folder too, and one under
`build/` (the stage) in the build folder given.  Prints one line per finding and exits 1
when there is any.
"""
import argparse
import glob
import os
import re
import sys

GUIDES = ("README.md", "docs/developing.md")
LONGEST_LINE = 200
CODE = re.compile(r"`([^`\n]+)`")
PLACEHOLDER = re.compile(r"<[^<>/]*>")


def top_level_names(root):
    return {name for name in os.listdir(root) if name not in (".git",) and not name.startswith("build")}


def named_path(span, tops, build):
    """The tree path a backticked span names, or None."""
    words = span.split()
    if not words:
        return None
    word = words[0].rstrip(".,:;)")
    if "/" not in word or word.startswith(("/", "$", "~")) or "://" in word:
        return None
    top = word.split("/", 1)[0]
    if top in tops or (build and top == "build"):
        return word
    return None


def exists(path, places, build):
    pattern = PLACEHOLDER.sub("*", path).replace("...", "*")
    if pattern.startswith("build/"):
        pattern, places = pattern[len("build/"):], [build]
    for place in places:
        full = os.path.join(place, pattern)
        if any(True for _ in glob.iglob(full)) or os.path.lexists(full):
            return True
    return False


def check(root, generated, build):
    findings = []
    tops = top_level_names(root)
    places = [root] + ([generated] if generated else [])
    for guide in GUIDES:
        with open(os.path.join(root, guide), encoding="utf-8") as f:
            lines = f.read().split("\n")
        for number, line in enumerate(lines, 1):
            if len(line) > LONGEST_LINE:
                findings.append(f"{guide}:{number}: a line of {len(line)} characters (at most {LONGEST_LINE})")
            for span in CODE.findall(line):
                path = named_path(span, tops, build)
                if path and not exists(path, places, build):
                    findings.append(f"{guide}:{number}: `{path}` does not exist in the tree")
    return findings


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", required=True, help="the repository's top folder")
    parser.add_argument("--generated", help="the build's generated/ folder")
    parser.add_argument("--build", help="the build folder, for the paths under build/")
    args = parser.parse_args()
    findings = check(args.root, args.generated, args.build)
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
