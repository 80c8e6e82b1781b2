#!/usr/bin/env python3
"""Checks that every #include in src/ points down the layers.

The layers, lowest first; folders on one line are peers and must not
include each other:

    base
    platform
    jet
    db  zip
    form
    install  branddata  restore
    app
    frontend/console  frontend/win32

A file may include headers of its own folder and of any lower layer.
Prints each offending include and exits 1 when there is one.
"""
import os
import re
import sys

LAYERS = [
    ["base"],
    ["platform"],
    ["jet"],
    ["db", "zip"],
    ["form"],
    ["install", "branddata", "restore"],
    ["app"],
    ["frontend/console", "frontend/win32"],
]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    """The layer folder of a path relative to src/, or None."""
    parts = path.split("/")
    for n in (2, 1):
        key = "/".join(parts[:n])
        if key in RANK and len(parts) > n:
            return key
    return None


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    bad = []
    for dirpath, _, names in os.walk(root):
        for name in names:
            if not name.endswith((".h", ".cpp", ".c")):
                continue
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, root).replace(os.sep, "/")
            here = folder_of(rel)
            if here is None:
                bad.append(f"{rel}: not in any layer folder")
                continue
            with open(full, encoding="utf-8") as f:
                for lineno, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = folder_of(m.group(1))
                    if target is None or target == here:
                        continue
                    if RANK[target] >= RANK[here]:
                        bad.append(f"{rel}:{lineno}: {here} includes {m.group(1)} ({target} is not below it)")
    for line in bad:
        print(line)
    print(f"layers: {len(bad)} include(s) pointing up or sideways")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
