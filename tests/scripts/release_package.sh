#!/usr/bin/env bash
# The release archives of scripts/package, made from what ships: a Release build of the module and fxhost, made
# here beside this build (BUILD/release-package, brought up to date on each run), and this build's windows/
# folder, which scripts/test makes before ctest:
#   - each archive holds exactly the binaries and documents a VJ is meant to get, in one top folder;
#   - the SHA-256 files check out, and a second run gives the same bytes;
#   - the shipped documents use no developer's word (lib/doc_words.py);
#   - the DLL's and fxhost.exe's version resources say the project's version, name and company;
#   - the packaged DLL, loaded by the packaged fxhost.exe under Wine, describes itself and renders as the
#     packaged Linux module does under the packaged fxhost (within 1/255 per channel).
#   bash release_package.sh LINUX_MODULE LINUX_FXHOST
set -uo pipefail
module=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
linux_build=$(dirname "$module")
win=$(realpath -m "${FX_WINDOWS_BUILD:-$linux_build/windows}")

if [ -z "${FX_WINDOWS_UNDER_XVFB:-}" ]; then
  for tool in xvfb-run /usr/lib/wine/wine64 python3 sha256sum; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (scripts/install-deps)" >&2; exit 1; }
  done
  FX_WINDOWS_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 640x480x24" bash "$0" "$@"
fi

# The scratch folder $work (the current one from here on), fail, expect_equal and finish.
. "$(dirname "$0")/lib/common.sh"

version=$(sed -n 's/^project(OrviTintward VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
windows=Orvi_Tintward-$version-windows-x64
linux=Orvi_Tintward-$version-linux-x86_64

echo "== a Release build, as scripts/package makes one"
release_build=$linux_build/release-package
cmake -S "$root" -B "$release_build" -DCMAKE_BUILD_TYPE=Release -DFX_BUILD_TESTS=OFF -DFX_WERROR=ON > /dev/null &&
  cmake --build "$release_build" -j"${JOBS:-$(nproc)}" --target Orvi_Tintward fxhost > /dev/null ||
  { fail "the Release build failed"; finish release_package; }
"$root/scripts/package" --linux-build "$linux_build" --windows-build "$win" --out "$work/refused" 2> refused.txt
expect_equal "scripts/package with the test build" "$?" 2
grep -q "not Release" refused.txt || fail "scripts/package packed a $(basename "$linux_build") build: $(cat refused.txt)"
linux_build=$release_build

echo "== two runs of scripts/package"
for run in first second; do
  "$root/scripts/package" --linux-build "$linux_build" --windows-build "$win" --out "$work/$run" ||
    { fail "scripts/package failed"; finish release_package; }
done
for file in "$windows.zip" "$windows.zip.sha256" "$linux.tar.gz" "$linux.tar.gz.sha256"; do
  cmp -s "first/$file" "second/$file" || fail "$file differs between two runs"
done
(cd first && sha256sum --quiet -c "$windows.zip.sha256" "$linux.tar.gz.sha256") || fail "a SHA-256 sum does not match"

echo "== contents"
documents="CHANGELOG.md INSTALL.txt LICENSE README.md docs/parameters.md docs/preview.png docs/thumbnail.png"
for sheet in "$root"/docs/sheets/*.jpg; do
  documents+=" docs/sheets/$(basename "$sheet")"
done
# listing ARCHIVE: the members, one a line, sorted; "dir/" for a directory entry, "name*" for an executable.
listing() {
  python3 - "$1" << 'EOF_PY'
import sys, tarfile, zipfile

path = sys.argv[1]
names = []
if path.endswith(".zip"):
    for info in zipfile.ZipFile(path).infolist():
        executable = (info.external_attr >> 16) & 0o111
        names.append(info.filename + ("*" if executable else ""))
else:
    for member in tarfile.open(path).getmembers():
        suffix = "/" if member.isdir() else "*" if member.mode & 0o111 else ""
        names.append(member.name + suffix)
        if (member.uid, member.gid, member.uname, member.gname) != (0, 0, "", ""):
            names.append(f"{member.name}: owner {member.uid}:{member.gid} {member.uname}:{member.gname}")
print("\n".join(sorted(names)))
EOF_PY
}
# expected TOP BINARY...: what an archive must list.
expected() {
  local top=$1 name
  shift
  { for name in "$@"; do echo "$top/$name*"; done; for name in $documents; do echo "$top/$name"; done; } |
    LC_ALL=C sort
}
expect_equal "windows archive" "$(listing "first/$windows.zip")" \
  "$(expected "$windows" Orvi_Tintward.dll fxhost.exe | LC_ALL=C sort)"
expect_equal "linux archive" "$(listing "first/$linux.tar.gz")" \
  "$(expected "$linux" Orvi_Tintward.so fxhost | LC_ALL=C sort)"

mkdir unpacked
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "first/$windows.zip" unpacked
tar -xzf "first/$linux.tar.gz" -C unpacked
dll=$work/unpacked/$windows/Orvi_Tintward.dll
exe=$work/unpacked/$windows/fxhost.exe
so=$work/unpacked/$linux/Orvi_Tintward.so
fxhost=$work/unpacked/$linux/fxhost
cmp -s "$root/LICENSE" "unpacked/$linux/LICENSE" || fail "the packed LICENSE is not the project's"

echo "== the shipped documents"
# Windows editors expect CRLF; everything else LF.
for top in "$windows" "$linux"; do
  for text in README.md INSTALL.txt CHANGELOG.md LICENSE docs/parameters.md; do
    crlf=$(grep -c $'\r$' "unpacked/$top/$text")
    lines=$(wc -l < "unpacked/$top/$text")
    if [ "$top" = "$windows" ]; then
      [ "$crlf" = "$lines" ] || fail "$top/$text: $crlf of $lines lines end in CRLF"
    else
      [ "$crlf" = 0 ] || fail "$top/$text: $crlf lines end in CRLF"
    fi
  done
done
# The CHANGELOG names the version it ships with, above the releases before it.
expect_equal "the shipped CHANGELOG's first release" "$(grep -m1 '^## ' "unpacked/$linux/CHANGELOG.md")" "## $version"
grep -q Unreleased "unpacked/$linux/CHANGELOG.md" && fail "the shipped CHANGELOG speaks of unreleased changes"

echo "== links of the shipped documents"
# Every link and picture of every document in either archive names a file that archive holds (or a web address,
# or a heading of the document itself); the README and INSTALL.txt name none of the repository's own folders.
PYTHONDONTWRITEBYTECODE=1 python3 - "unpacked/$windows" "unpacked/$linux" << 'EOF_PY' ||
import os, re, sys

link = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
bad = 0
for top in sys.argv[1:]:
    for folder, _, files in os.walk(top):
        for name in files:
            if not name.endswith((".md", ".txt")):
                continue
            path = os.path.join(folder, name)
            text = open(path, encoding="utf-8").read()
            for target in link.findall(text):
                if re.match(r"[a-z]+:", target) or target.startswith("#"):
                    continue
                resolved = os.path.normpath(os.path.join(folder, target.split("#")[0]))
                if not resolved.startswith(os.path.normpath(top) + os.sep) or not os.path.isfile(resolved):
                    print(f"  {os.path.relpath(path, top)}: {target} is not in the archive")
                    bad += 1
            if name not in ("README.md", "INSTALL.txt"):
                continue
            for folder_named in re.findall(r"`((?:scripts|tests|build|bench|host|sdk)/[^`]*)`", text):
                print(f"  {os.path.relpath(path, top)}: names {folder_named}, which no archive holds")
                bad += 1
sys.exit(1 if bad else 0)
EOF_PY
  fail "a shipped document points at a file its archive lacks"

echo "== the shipped documents in a VJ's words"
# No word of the developers' own (the test renderer, the project's scripts, tests and build types, the GPU
# techniques inside the effect: lib/doc_words.py has the list). The checker first has to find a word planted in a
# copy, so one that finds nothing cannot pass.
printf 'A note.\nIt draws through a stencil on llvmpipe.\n' > planted.md
PYTHONDONTWRITEBYTECODE=1 python3 "$script_lib/doc_words.py" planted.md > planted.txt
[ "$(wc -l < planted.txt)" = 2 ] || fail "the word check missed the words planted in a copy: $(cat planted.txt)"
(cd "unpacked/$linux" && PYTHONDONTWRITEBYTECODE=1 python3 "$script_lib/doc_words.py" README.md INSTALL.txt \
  CHANGELOG.md docs/parameters.md) > words.txt ||
  fail "the shipped documents speak the developers' words: $(sed 's/^/\n  /' words.txt)"

echo "== version resources"
PYTHONPATH="$script_lib" PYTHONDONTWRITEBYTECODE=1 python3 - "$version" "$dll" "$exe" << 'EOF_PY' ||
import sys

from pe_version import read_version

version, paths = sys.argv[1], sys.argv[2:]
numbers = tuple(int(n) for n in version.split(".")) + (0,)
failed = False
for path in paths:
    fixed, strings = read_version(path)
    name = path.rsplit("/", 1)[1]
    want = {"FileVersion": version, "ProductVersion": version, "ProductName": "Orvi Tintward",
            "CompanyName": "OrvFX", "OriginalFilename": name}
    for key, value in want.items():
        if strings.get(key) != value:
            print(f"{name}: {key} is {strings.get(key)!r}, want {value!r}")
            failed = True
    if not strings.get("FileDescription"):
        print(f"{name}: no FileDescription")
        failed = True
    if fixed["file"] != numbers or fixed["product"] != numbers:
        print(f"{name}: fixed versions {fixed}, want {numbers}")
        failed = True
    print(f"  {name}: {strings.get('FileVersion')}, {strings.get('FileDescription')}")
sys.exit(1 if failed else 0)
EOF_PY
  fail "a version resource does not say the project's version"
expect_equal "fxhost --version" "$("$fxhost" --version)" "fxhost $version (Orvi Tintward $version)"

echo "== the packaged DLL under Wine against the packaged Linux module"
# The Wine prefix of the Windows module's test, wine, winpath and wine_stop.
. "$script_lib/wine.sh"
trap 'wine_stop; rm -rf "$work"' EXIT

"$fxhost" info "$so" --json > linux_info.json || fail "the packaged fxhost cannot describe the packaged module"
wine "$exe" info "$(winpath "$dll")" --json | tr -d '\r' > windows_info.json || fail "fxhost.exe info failed"
cmp -s linux_info.json windows_info.json || fail "the packaged modules describe themselves differently"
expect_equal "fxhost.exe --version" "$(wine "$exe" --version | tr -d '\r')" "fxhost $version (Orvi Tintward $version)"

echo "== INSTALL.txt's commands, as written, from the unpacked folders"
# Those that need nothing beyond the archive: the description and the version (a render needs the user's clip).
while read -r command; do
  (cd "unpacked/$linux" && eval "$command" > /dev/null) || fail "INSTALL.txt: '$command' does not run as written"
  ran_linux=1
done < <(grep -E '^ +\./fxhost (info|--version)' "unpacked/$linux/INSTALL.txt" | sed 's/^ *//; s/ *(.*$//')
[ -n "${ran_linux:-}" ] || fail "INSTALL.txt gives no Linux command to run from the folder"
while read -r command; do
  # The Windows prompt finds fxhost.exe and the DLL in the current folder, as wine does here.
  (cd "unpacked/$windows" && eval "wine $command" > /dev/null) || fail "INSTALL.txt: '$command' does not run under Wine"
  ran_windows=1
done < <(tr -d '\r' < "unpacked/$windows/INSTALL.txt" | grep -E '^ +fxhost\.exe (info|--version)' | sed 's/^ *//')
[ -n "${ran_windows:-}" ] || fail "INSTALL.txt gives no Windows command to run from the folder"

"$fxhost" testcard card.png --size 64x36
settings=(--frames 4 --set Hue=0.6 --set Studio_3D=1 --set Sat_Boost=2)
"$fxhost" render "$so" --input card.png --output linux.png --quiet "${settings[@]}" ||
  fail "the packaged fxhost cannot render the packaged module"
wine "$exe" render "$(winpath "$dll")" --input "$(winpath card.png)" --output "$(winpath windows.png)" --quiet \
  "${settings[@]}" || fail "fxhost.exe cannot render the packaged DLL"
PYTHONPATH="$script_lib" PYTHONDONTWRITEBYTECODE=1 python3 - linux.png windows.png << 'EOF_PY' ||
import sys

from png import RGBA, read_png

(wa, ha, rows_a), (wb, hb, rows_b) = (read_png(path, colour_types=(RGBA,)) for path in sys.argv[1:3])
a, b = b"".join(rows_a), b"".join(rows_b)
if (wa, ha) != (wb, hb):
    sys.exit(f"sizes differ: {wa}x{ha} and {wb}x{hb}")
if len({a[i:i + 4] for i in range(0, len(a), 4)}) < 8:
    sys.exit("the Linux picture is nearly flat")
worst = max(abs(x - y) for x, y in zip(a, b))
print(f"  max difference {worst}/255")
sys.exit(1 if worst > 1 else 0)
EOF_PY
  fail "the packaged DLL renders differently from the packaged Linux module"

finish release_package
