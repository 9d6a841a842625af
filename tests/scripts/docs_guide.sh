#!/usr/bin/env bash
# The visual guide to the parameters (docs/parameters.md, made by scripts/docs) against the module: one section
# per parameter in the module's order, each with the display name, the name, the range or options and the default
# the module reports and a sheet, and every picture the guide and the README show present in docs/. The checker
# first has to find the fault in each of a few broken copies of the guide, so a checker that finds nothing cannot
# pass. Nothing is rendered here.
#   bash docs_guide.sh MODULE FXHOST
set -uo pipefail
module=$1
fxhost=$2
root=$(cd "$(dirname "$0")/../.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! "$fxhost" info "$module" --json > "$work/info.json"; then
  echo "FAIL: fxhost info --json" >&2
  exit 1
fi

python3 - "$work/info.json" "$root" <<'PY'
import json, os, re, sys

# Numbers as the module's description prints them, so "0.07" is compared as text, not as a rounded float.
info = json.load(open(sys.argv[1]), parse_float=str, parse_int=str)
root = sys.argv[2]
params = info["parameters"]
guide_path = os.path.join(root, "docs", "parameters.md")


def sections_of(text):
    """[(title, body)] of the "## " sections, in page order."""
    parts = re.split(r"^## ", text, flags=re.M)[1:]
    return [(part.split("\n", 1)[0].strip(), part.split("\n", 1)[1] if "\n" in part else "") for part in parts]


def local_targets(text):
    return [t for t in re.findall(r"\]\(([^)#\s]+)[^)]*\)", text) if "://" not in t]


def expected_row(p):
    if p["type"] == "option":
        return [f"`{p['name']}`", ", ".join(f"`{o}`" for o in p["options"]), f"`{p['options'][int(p['default'])]}`"]
    return [f"`{p['name']}`", f"{p['min']} to {p['max']}", p["default"]]


def problems(guide, readme, docs):
    found = []
    sections = sections_of(guide)
    titles = [title for title, _ in sections]
    wanted = [p["display_name"] for p in params]
    if titles != wanted:
        found.append(f"the sections {titles} are not the module's parameters in its order {wanted}")
    bodies = {}
    for title, body in sections:
        bodies.setdefault(title, []).append(body)
    for p in params:
        title = p["display_name"]
        if len(bodies.get(title, [])) != 1:
            found.append(f"{title}: {len(bodies.get(title, []))} sections, expected one")
            continue
        body = bodies[title][0]
        rows = [[cell.strip() for cell in line.strip().strip("|").split("|")]
                for line in body.splitlines() if line.startswith("| `")]
        if rows != [expected_row(p)]:
            found.append(f"{title}: the table says {rows}, the module {expected_row(p)}")
        if not re.search(r"!\[[^\]]*\]\(sheets/[^)]+\)", body):
            found.append(f"{title}: no sheet")
    for text, folder, what in ((guide, docs, "the guide"), (readme, root, "the README")):
        for target in local_targets(text):
            path = os.path.normpath(os.path.join(folder, target))
            if (what == "the guide" or path.startswith(docs)) and not os.path.isfile(path):
                found.append(f"{what} shows {target}, which is missing")
    return found


guide = open(guide_path).read()
readme = open(os.path.join(root, "README.md")).read()
docs = os.path.join(root, "docs")
failures = 0

# The checker must catch each of these faults; the part of the message that names it.
first_ranged = next(p for p in params if p["type"] != "option")
last_ranged = [p for p in params if p["type"] != "option"][-1]
first_option = next(p for p in params if p["type"] == "option")


# Each returns the guide with one fault in it, or the guide unchanged when it cannot be made there.
def in_section(title, old, new):
    def mutate(text):
        for t, body in sections_of(text):
            if t == title and old in body:
                return text.replace("## " + t + "\n" + body, "## " + t + "\n" + body.replace(old, new, 1), 1)
        return text
    return mutate


def swap_first_two(text):
    (a, body_a), (b, body_b) = sections_of(text)[:2]
    first, second = "## " + a + "\n" + body_a, "## " + b + "\n" + body_b
    return text.replace(first + second, second + first, 1)


def drop(title):
    def mutate(text):
        for t, body in sections_of(text):
            if t == title:
                return text.replace("## " + t + "\n" + body, "", 1)
        return text
    return mutate


faults = [
    ("a changed default", in_section(first_ranged["display_name"], f"| {first_ranged['default']} |",
                                     f"| {first_ranged['default']}1 |"), first_ranged["display_name"]),
    ("a changed range", in_section(last_ranged["display_name"], f" to {last_ranged['max']} |",
                                   f" to {last_ranged['max']}5 |"), last_ranged["display_name"]),
    ("a changed option label", in_section(first_option["display_name"], f"`{first_option['options'][-1]}`",
                                          f"`{first_option['options'][-1]}s`"), first_option["display_name"]),
    ("two sections swapped", swap_first_two, "in its order"),
    ("a section missing", drop(first_option["display_name"]), first_option["display_name"] + ": 0 sections"),
    ("a missing sheet", in_section(last_ranged["display_name"], "(sheets/", "(sheets/gone-"), "missing"),
]
for what, mutate, token in faults:
    broken = mutate(guide)
    if broken == guide:
        print(f"FAIL: could not make {what} in the guide", file=sys.stderr)
        failures += 1
        continue
    found = problems(broken, readme, docs)
    if not any(token in problem for problem in found):
        print(f"FAIL: the checker misses {what} (it found {found})", file=sys.stderr)
        failures += 1

for problem in problems(guide, readme, docs):
    print(f"FAIL: {problem}", file=sys.stderr)
    failures += 1
if failures:
    print(f"{failures} check(s) failed; scripts/docs rebuilds the guide from the module", file=sys.stderr)
    sys.exit(1)
print(f"docs guide: {len(params)} parameters match the module, every sheet is there")
PY
