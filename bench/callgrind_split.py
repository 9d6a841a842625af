#!/usr/bin/env python3
"""Splits a callgrind profile into the module's own instructions and everything else.

Own = the self cost of the module's functions plus what its calls into the C and C++ runtimes cost
(string compares, memcpy): work the module asked for on the CPU. Calls into the GL libraries and the
driver are left out, however much they cost: that is the driver's work, not the module's.

usage: callgrind_split.py PROFILE MODULE_NAME FRAMES
prints: own instructions per frame, then a breakdown line.
"""
import re
import sys

RUNTIME = re.compile(r"/(libc\.so|libstdc\+\+\.so|libm\.so|libgcc_s\.so|ld-linux)")


def main():
    path, module, frames = sys.argv[1], sys.argv[2], int(sys.argv[3])
    names = {"ob": {}, "fl": {}, "fn": {}}
    kind_of = {"ob": "ob", "cob": "ob", "fl": "fl", "fi": "fl", "fe": "fl", "cfi": "fl", "cfl": "fl",
               "fn": "fn", "cfn": "fn"}

    def resolve(key, value):
        table = names[kind_of[key]]
        m = re.match(r"\((\d+)\)\s*(.*)", value)
        if not m:
            return value
        if m.group(2):
            table[m.group(1)] = m.group(2)
        return table.get(m.group(1), "?")

    ob = cob = ""
    in_call = False
    self_module = 0
    runtime_calls = 0
    total = 0
    with open(path) as f:
        for raw in f:
            line = raw.rstrip("\n")
            if not line:
                continue
            c = line[0]
            if c.isdigit() or c in "+-*":
                parts = line.split()
                cost = int(parts[1]) if len(parts) > 1 else 0
                if in_call:
                    # The inclusive cost of one call from the current function.
                    if module in ob and RUNTIME.search(cob or ob):
                        runtime_calls += cost
                    in_call = False
                    cob = ""
                else:
                    total += cost
                    if module in ob:
                        self_module += cost
                continue
            key, _, value = line.partition("=")
            if key == "ob":
                ob = resolve(key, value)
            elif key == "cob":
                cob = resolve(key, value)
            elif key in ("fn",):
                resolve(key, value)
                cob = ""
            elif key in ("fl", "fi", "fe", "cfi", "cfl", "cfn"):
                resolve(key, value)
            elif key == "calls":
                in_call = True
    own = self_module + runtime_calls
    print(own // max(frames, 1))
    print("per frame: module code %d, runtime calls %d; everything collected (driver included) %d"
          % (self_module // frames, runtime_calls // frames, total // frames))


if __name__ == "__main__":
    main()
