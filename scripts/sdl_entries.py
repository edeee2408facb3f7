#!/usr/bin/env python3
"""Writes runtime/host/sdl/sdl_entries.h, the SDL functions the programs, tests
and benchmarks call, as the list the on-demand SDL library forwards.

    scripts/sdl_entries.py BUILD_DIR [BUILD_DIR...]

The names come from the undefined symbols of every object file under the build
folders (nm -u), so build the tests and the benchmarks first; a name the list
lacks shows up as an undefined reference when a program links. The prototypes
come from SDL's own headers as the compiler sees them. Variadic functions are
written by hand in sdl_library.cpp and only checked here.
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
OUT = os.path.join(ROOT, "runtime", "host", "sdl", "sdl_entries.h")
SHIM = os.path.join("runtime", "host", "sdl")

# Written by hand (variadic, or answered without the library).
BY_HAND = {"SDL_SetError", "SDL_snprintf", "SDL_GetError"}

# What a call answers when SDL could not be loaded, where the type's own zero
# (or -1 for an int status) would mislead the caller.
ANSWER = {
    "SDL_PollEvent": "0",
    "SDL_WaitEventTimeout": "0",
    "SDL_GL_GetSwapInterval": "0",
    "SDL_GetPerformanceFrequency": "1",
    "SDL_GameControllerGetButtonFromString": "SDL_CONTROLLER_BUTTON_INVALID",
    "SDL_GameControllerGetAxisFromString": "SDL_CONTROLLER_AXIS_INVALID",
    "SDL_JoystickInstanceID": "-1",
    "SDL_JoystickGetDeviceInstanceID": "-1",
    "SDL_memset": "std::memset(dst, c, len)",
    "SDL_getenv": "std::getenv(name)",
}

# Calls that mean nothing before SDL is loaded: they answer as an SDL with
# nothing open would, and never load it (a headless run's shutdown calls them).
QUIET = {
    "SDL_Quit", "SDL_QuitSubSystem", "SDL_WasInit", "SDL_TLSCleanup", "SDL_free",
    "SDL_GL_GetCurrentContext", "SDL_GL_GetCurrentWindow", "SDL_memset", "SDL_getenv",
}


def source_exists(base, f):
    """False for an object a since deleted source left behind."""
    path = os.path.join(base, f)[:-2]
    if ".dir/" not in path:
        return True
    rel = path.split(".dir/", 1)[1]
    return any(os.path.exists(os.path.join(top, rel)) for top in
               (ROOT, os.path.join(ROOT, "tests"), os.path.join(ROOT, "bench"), os.path.join(ROOT, "tools"),
                os.path.join(ROOT, "fuzz"), "/"))


def used_names(build_dirs):
    objects = []
    for d in build_dirs:
        for base, _, files in os.walk(d):
            if SHIM in base:  # the forwarding definitions themselves
                continue
            objects += [os.path.join(base, f) for f in files if f.endswith(".o") and source_exists(base, f)]
    names = set()
    for i in range(0, len(objects), 200):
        out = subprocess.run(["nm", "-u"] + objects[i:i + 200], capture_output=True, text=True).stdout
        names |= set(re.findall(r"^\s+U (SDL_\w+)$", out, re.M))
    return names


def declarations():
    flags = subprocess.run(["pkg-config", "--cflags", "sdl2"], capture_output=True, text=True,
                           check=True).stdout.split()
    text = subprocess.run(["cc", "-E", "-P", "-x", "c", "-"] + flags, input="#include <SDL.h>\n",
                          capture_output=True, text=True, check=True).stdout
    text = re.sub(r"\s+", " ", text)
    decls = {}
    for stmt in text.split(";"):
        stmt = strip_attributes(stmt).strip()
        m = re.match(r"^extern (.+?)\b(SDL_\w+) ?\((.*)\)$", stmt)
        if m and "(" not in m.group(1):
            decls[m.group(2)] = (m.group(1).strip(), m.group(3).strip())
    return decls


def strip_attributes(s):
    while True:
        i = s.find("__attribute__")
        if i < 0:
            return s
        j = s.index("(", i)
        depth = 0
        for k in range(j, len(s)):
            depth += s[k] == "("
            depth -= s[k] == ")"
            if depth == 0:
                break
        s = s[:i] + s[k + 1:]


def split_params(params):
    out, depth, cur = [], 0, ""
    for c in params:
        depth += c == "("
        depth -= c == ")"
        if c == "," and depth == 0:
            out.append(cur.strip())
            cur = ""
        else:
            cur += c
    if cur.strip():
        out.append(cur.strip())
    return out


def answer(name, ret):
    if name in ANSWER:
        return ANSWER[name]
    if ret.endswith("*"):
        return "nullptr"
    if ret == "SDL_bool":
        return "SDL_FALSE"
    if ret == "int":
        return "-1"
    return "0" if " " in ret else ret + "{}"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    names = used_names(sys.argv[1:])
    decls = declarations()
    lines, failed = [], False
    for name in sorted(names):
        if name not in decls:
            print(f"no declaration of {name}", file=sys.stderr)
            failed = True
            continue
        ret, params = decls[name]
        if "..." in params:
            if name not in BY_HAND:
                print(f"{name} is variadic: write it in sdl_library.cpp", file=sys.stderr)
                failed = True
            continue
        if name in BY_HAND:
            continue
        parts = [] if params in ("", "void") else split_params(params)
        args = []
        for p in parts:
            m = re.search(r"[\w*][\s*]+(\w+)\s*(\[[^\]]*\])?$", p)
            if not m or m.group(1) in ("const", "int", "char", "void", "float", "double", "unsigned"):
                print(f"{name}: a parameter without a name: {p}", file=sys.stderr)
                failed = True
                continue
            args.append(m.group(1))
        kind = "QUIET" if name in QUIET else "ENTRY"
        if ret == "void":
            lines.append(f"SDL_VOID_{kind}({name}, ({params}), ({', '.join(args)}))")
        else:
            lines.append(f"SDL_{kind}({ret}, {name}, ({params}), ({', '.join(args)}), {answer(name, ret)})")
    if failed:
        sys.exit(1)
    with open(OUT, "w") as f:
        f.write("// The SDL functions this tree calls, written by scripts/sdl_entries.py from the\n"
                "// objects' undefined symbols; run it again when a call to a new one is added.\n"
                "//   SDL_ENTRY(return type, name, (parameters), (arguments), answer without SDL)\n"
                "//   SDL_QUIET: the same, but answered without loading SDL while it is not loaded.\n"
                "// No include guard: sdl_library.cpp reads it once per table it builds.\n")
        f.write("\n".join(lines) + "\n")
    print(f"{len(lines)} entries -> {os.path.relpath(OUT, ROOT)}")


main()
