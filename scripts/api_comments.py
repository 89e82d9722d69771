#!/usr/bin/python3
"""Checks that every public declaration of the installed headers says what it is for.

Usage: api_comments.py SOURCE_DIR [HEADER ...]

Parses each public header (every `include/valdrune/<lib>/*.h` of an installed library, or
the ones named) with libclang and lists the public classes, functions, methods,
constructors, data members and enums declared there without a comment. A declaration is
commented when a `//` comment is on one of the lines of its head (up to its body's "{":
a comment inside a class or a function body does not count), or stands above it with only
code lines between (one comment may cover a block of related declarations; a blank line or
an access label ends the block). Left out: what the class macro VD_CLASS declares, deleted
members, overrides (the base documents them) and copy constructors.

Prints `file:line: name has no comment` for each and exits 1 when there is any.
"""
import glob
import multiprocessing
import os
import sys

import clang.cindex as ci

LIBCLANG = "/usr/lib/llvm-14/lib/libclang-14.so.1"
# The compiler's own headers (stddef.h...), in the folder of its exact version.
CLANG_INCLUDE = (sorted(glob.glob("/usr/lib/llvm-14/lib/clang/*/include")) or [""])[-1]

ci.Config.set_library_file(LIBCLANG)
K = ci.CursorKind
DECLS = {K.CXX_METHOD, K.FUNCTION_DECL, K.FUNCTION_TEMPLATE, K.CONSTRUCTOR, K.FIELD_DECL,
         K.VAR_DECL, K.ENUM_DECL, K.CONVERSION_FUNCTION}
CLASSES = {K.CLASS_DECL, K.STRUCT_DECL, K.CLASS_TEMPLATE}


def public_headers(root):
    found = glob.glob(f"{root}/*/include/valdrune/*/*.h")
    found += glob.glob(f"{root}/platform/*/include/valdrune/*/*.h")
    # The demo's own library is not installed.
    return sorted(h for h in found if os.path.relpath(h, root).split(os.sep)[0] != "game")


def is_block_start(text):
    """A line above which no comment can cover the declaration below it."""
    if text == "" or (text.endswith(":") and not text.endswith("::")):
        return True  # blank line or access label
    return text.endswith("{") and any(w in text for w in ("class ", "struct ", "union "))


def head_end(cursor):
    """The last line of the declaration's head: up to its body's "{" when it has one, so
    that a comment inside a class or a function body does not count for the declaration."""
    if cursor.kind in CLASSES or cursor.is_definition():
        for t in cursor.get_tokens():
            if t.spelling == "{":
                return t.location.line
    return cursor.extent.end.line


def commented(lines, cursor):
    start, end = cursor.extent.start.line, head_end(cursor)
    if any("//" in lines[n - 1] for n in range(start, end + 1)):
        return True
    n = start - 1
    while n >= 1:
        text = lines[n - 1].strip()
        if text.startswith("//"):
            return True
        if text.startswith("namespace ") and text.endswith("{"):
            n -= 1  # a comment above a namespace covers its first block
            continue
        if is_block_start(text):
            return False
        n -= 1
    return False


def skipped(lines, cursor):
    line = lines[cursor.extent.start.line - 1]
    if "VD_CLASS" in line:
        return True
    tokens = [t.spelling for t in cursor.get_tokens()]
    head = tokens[: tokens.index("{")] if "{" in tokens else tokens
    text = " ".join(head)
    if "= delete" in text or "override" in head:
        return True
    if cursor.kind == K.CONSTRUCTOR and f"const {cursor.spelling} &" in text:
        return True
    return False


def undocumented(tu, header, lines):
    here = os.path.realpath(header)
    found = []

    def walk(parent, in_class):
        for c in parent.get_children():
            if c.location.file is None or os.path.realpath(c.location.file.name) != here:
                continue
            if c.kind == K.NAMESPACE:
                walk(c, False)
                continue
            if in_class and c.access_specifier != ci.AccessSpecifier.PUBLIC:
                continue
            if c.kind in CLASSES:
                if c.is_definition():
                    if not commented(lines, c):
                        found.append(c)
                    walk(c, True)
            elif c.kind in DECLS and not skipped(lines, c) and not commented(lines, c):
                found.append(c)

    walk(tu.cursor, False)
    return found


def clang_args(root):
    includes = glob.glob(f"{root}/*/include") + glob.glob(f"{root}/platform/*/include")
    args = ["-x", "c++", "-std=c++20", "-I" + CLANG_INCLUDE, "-I/usr/include/SDL2"]
    return args + ["-I" + i for i in sorted(includes)]


def check(job):
    """The report lines for one header."""
    root, header = job
    tu = ci.Index.create().parse(header, args=clang_args(root))
    name = os.path.relpath(header, root)
    report = [f"{name}: cannot be read: {d}" for d in tu.diagnostics
              if d.severity >= ci.Diagnostic.Error]
    with open(header, encoding="utf-8") as f:
        lines = f.read().split("\n")
    seen = set()
    for c in undocumented(tu, header, lines):
        if c.location.line in seen:
            continue  # one report per line (int Left, Top, Right, Bottom;)
        seen.add(c.location.line)
        report.append(f"{name}:{c.location.line}: {c.displayname} has no comment")
    return report


def main(argv):
    root = os.path.abspath(argv[1])
    headers = [os.path.abspath(h) for h in argv[2:]] or public_headers(root)
    with multiprocessing.Pool() as pool:
        reports = pool.map(check, [(root, h) for h in headers])
    failures = [line for report in reports for line in report]
    for line in failures:
        print(line)
    if failures:
        print(f"{len(failures)} public declarations without a comment or headers unread")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
