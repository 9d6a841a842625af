"""Words of the developers' own that have no place in the documents a VJ installs from.

    python3 doc_words.py FILE...     prints FILE:LINE: "word" (why) for each, exit status 1 when any

A VJ installs a plugin and plays it: the test renderer, the project's scripts and tests, its build types and the
GPU techniques inside the effect mean nothing to them. "Test card" (fxhost's generated picture) and "graphics
driver" (what a user updates) are a VJ's words and are let through.
"""
import re
import sys

WORDS = [
    (r"llvmpipe", "the software renderer the project tests on"),
    (r"stencils?\b", "a GPU technique inside the effect"),
    (r"reach field", "a GPU technique inside the effect"),
    (r"early return", "a GPU technique inside the effect"),
    (r"\b(release|debug|relwithdebinfo) builds?\b", "a build type"),
    (r"\bRelWithDebInfo\b", "a build type"),
    (r"(?<![\w.-])scripts/", "the repository's scripts"),
    (r"(?<![\w.-])tests/", "the repository's tests"),
    (r"(?<![\w.-])build/", "a build folder"),
    (r"\bcmake\b|\bninja\b", "the build system"),
    (r"\bctest\b|\bgtest\b|\bgoogletest\b", "the test runner"),
    (r"\btest(s|ed|ing)?\b(?![ -]?card)", "the project's tests"),
    (r"\b(sanitizers?|asan|tsan|ubsan|fuzz(ing|er)?)\b", "the project's tests"),
    (r"\bcallgrind\b|\bfxbench\b", "the project's benchmarks"),
    (r"(?<!graphics )(?<!gpu )(?<!video )(?<!display )\bdrivers?\b", "a developer's word for the GPU's software "
     "(a VJ's is 'graphics driver')"),
    (r"\bCI\b", "the project's checks"),
    (r"\bcommits?\b", "the project's history"),
]
COMPILED = [(re.compile(pattern, re.IGNORECASE if not pattern.startswith(r"\bCI") else 0), why)
            for pattern, why in WORDS]


def findings(path):
    found = []
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        for pattern, why in COMPILED:
            for match in pattern.finditer(line):
                found.append(f'{path}:{number}: "{match.group(0)}" ({why})')
    return found


def main(paths):
    found = [line for path in paths for line in findings(path)]
    print("\n".join(found))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
