#!/usr/bin/env bash
# The Windows module run for real: Orvi_Tintward.dll, cross-built with mingw-w64, loaded by fxhost.exe under
# Wine on a virtual X server (WGL 4.1 core on llvmpipe, the same driver as the Linux tests). Checks
#   - its PE surface: 64-bit, exactly plugMain and SetLogCallback exported by name, system DLLs imported only
#     (shell32 is reached at run time, never imported);
#   - that it describes itself exactly as the Linux module does (info --json);
#   - that its pictures match the Linux module's within 1/255 per channel over several frames and settings;
#   - that fxhost.exe takes names beyond ASCII as they are (its arguments as UTF-16, wide file calls): an input
#     named with "é" is refused as its own output, and a render reaches a name with "é" and an emoji exactly,
#     leaving someone's file of that name with ".part" as it was; a module named with "é" loads, and one that
#     does not load is said in words (no such file; not a Windows DLL);
#   - that fxhost devices names the WGL context and its renderer; that --help lists neither the preview nor
#     --device, which the Windows build has not, and that a clip render without ffmpeg says where Windows
#     looks for it (its bin folder on the PATH);
#   - that the performance log, with FX_PERF unset, finds a "perf_on" marker through USERPROFILE and appends
#     "perf.log" there in binary mode, and moves to the documents folder (SHGetFolderPathW, looked up at run
#     time) once a marker appears there, the first candidate.
# usage: bash windows_module.sh LINUX_MODULE LINUX_FXHOST
# The cross build lives next to the Linux one (BUILD/windows, or FX_WINDOWS_BUILD) and is brought up to date
# first; scripts/test builds it before ctest, so here that is a quick no-op.
set -euo pipefail

module=$(realpath "$1")
fxhost=$(realpath "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
win=$(realpath -m "${FX_WINDOWS_BUILD:-$(dirname "$module")/windows}")

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ -z "${FX_WINDOWS_UNDER_XVFB:-}" ]; then
  for tool in xvfb-run /usr/lib/wine/wine64 x86_64-w64-mingw32-objdump python3; do
    command -v "$tool" > /dev/null || fail "$tool is missing (scripts/install-deps installs the Windows tools)"
  done
  "$root/scripts/build-windows" "$win"
  FX_WINDOWS_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 640x480x24" bash "$0" "$@"
fi

dll=$win/Orvi_Tintward.dll
exe=$win/host/fxhost.exe
objdump=x86_64-w64-mingw32-objdump

# The prefix of our own (HOME inside the build), wine, winpath and wine_stop.
. "$root/tests/scripts/lib/wine.sh"

work=$(mktemp -d "$win/smoke.XXXXXX")
token=
documents_logs=
# Wine starts a program as a process of its own (not a child of ours): it is found by the unique output path
# it was given, in our own scratch folder.
perf_process() {
  local entry cmdline
  [ -n "$token" ] || return 0
  for entry in /proc/[0-9]*; do
    # Matched in the shell itself: a grep given the token would find its own command line.
    cmdline=$({ tr '\0' ' ' < "$entry/cmdline"; } 2> /dev/null) || continue
    [[ "$cmdline" == *"$token"* ]] && echo "${entry#/proc/}"
  done
  return 0
}
cleanup() {
  local pid
  for pid in $(perf_process); do kill -9 "$pid" 2> /dev/null || true; done
  wine_stop
  rm -rf "$work" ${documents_logs:+"$documents_logs"}
}
trap cleanup EXIT

echo "== PE surface"
"$objdump" -f "$dll" | grep -q 'file format pei-x86-64' || fail "$dll is not a 64-bit PE module"
exports=$("$objdump" -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk 'NR > 1 && NF { print $NF }' |
  LC_ALL=C sort | tr '\n' ' ')
[ "$exports" = "SetLogCallback plugMain " ] || fail "exports are '$exports', want exactly plugMain and SetLogCallback"
allowed=" kernel32.dll msvcrt.dll opengl32.dll user32.dll gdi32.dll "
for binary in "$dll" "$exe"; do
  imports=$("$objdump" -p "$binary" | awk '/DLL Name:/ { print tolower($3) }')
  [ -n "$imports" ] || fail "no import table found in $binary"
  for name in $imports; do
    case "$allowed" in
    *" $name "*) ;;
    *) fail "$(basename "$binary") imports $name; only system DLLs ($allowed) may be imported" ;;
    esac
  done
  echo "$(basename "$binary") imports:" $imports
done
grep -qa 'SHGetFolderPathW' "$dll" || fail "the documents-folder lookup is not in the module"

echo "== info --json"
"$fxhost" info "$module" --json > "$work/linux_info.json"
wine "$exe" info "$(winpath "$dll")" --json > "$work/windows_info.raw" || fail "fxhost.exe info failed"
tr -d '\r' < "$work/windows_info.raw" > "$work/windows_info.json"
cmp -s "$work/linux_info.json" "$work/windows_info.json" ||
  fail "info differs: $(diff "$work/linux_info.json" "$work/windows_info.json" | head -c 2000)"

echo "== pictures"
"$fxhost" testcard "$work/card.png" --size 64x36
# compare LINUX_PNG WINDOWS_PNG: the two pictures agree within 1/255 per channel (PNGs read by lib/png.py, no
# bytecode left beside it in the source tree).
compare() {
  PYTHONPATH="$root/tests/scripts/lib${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1 python3 - "$@" << 'EOF'
import sys

from png import RGBA, read_png

(wa, ha, rows_a), (wb, hb, rows_b) = (read_png(path, colour_types=(RGBA,)) for path in sys.argv[1:3])
a, b = b"".join(rows_a), b"".join(rows_b)
if (wa, ha) != (wb, hb):
    sys.exit(f"sizes differ: {wa}x{ha} and {wb}x{hb}")
worst = max(abs(x - y) for x, y in zip(a, b))
# Both failing the same way would also "match": a flat picture means the effect drew nothing.
if len({a[i:i + 4] for i in range(0, len(a), 4)}) < 8:
    sys.exit("the Linux picture is nearly flat")
print(f"  max difference {worst}/255")
sys.exit(1 if worst > 1 else 0)
EOF
}
# Renders one case with both hosts from the same input and compares: run_case NAME [fxhost render options].
run_case() {
  local name=$1
  shift
  echo "-- $name: $*"
  "$fxhost" render "$module" --input "$work/card.png" --output "$work/$name.linux.png" "$@"
  wine "$exe" render "$(winpath "$dll")" --input "$(winpath "$work/card.png")" \
    --output "$(winpath "$work/$name.windows.png")" "$@" || fail "fxhost.exe render failed for $name"
  compare "$work/$name.linux.png" "$work/$name.windows.png" || fail "$name: the Windows picture differs"
}
run_case defaults --frames 4
run_case keep_blue_padded --frames 4 --pad --set Hue=0.6 --set Range=0.2 --set Sat_Boost=2 --set Volume_3D=0.7 \
  --set Mix=0.8
run_case studio_luma_half --frames 5 --set Hue=0.33 --set Studio_3D=1 --set Scope=Person \
  --set "Mask_Source=Luma Key" --set Render_Scale=50% --set Inertia=2 --set Material=Sparks

echo "== names beyond ASCII"
names=$work/names
mkdir -p "$names"
cp "$work/card.png" "$names/Café.png"
output="Résultat 😀.png"
echo "someone's download" > "$names/$output.part"
# in_names STATUS_VAR fxhost.exe-arguments...: runs fxhost.exe in the folder, its messages in names.txt. Wine reads
# the command line in the locale's character set: UTF-8 here, whatever the machine's is.
in_names() {
  local status=0
  (cd "$names" && LC_ALL=C.UTF-8 wine "$exe" "$@" > "$names/names.txt" 2>&1) || status=$?
  echo "$status"
}
status=$(in_names render "$(winpath "$dll")" --input Café.png --output Café.png -y)
[ "$status" = 2 ] && grep -q "^fxhost: Café.png is the input Café.png: the render would overwrite" "$names/names.txt" ||
  fail "an input named with é was not refused as the output ($status): $(cat "$names/names.txt")"
cmp -s "$names/Café.png" "$work/card.png" || fail "Café.png was changed"
for flag in "" -y; do
  status=$(in_names render "$(winpath "$dll")" --input Café.png --output "$output" --frames 2 $flag)
  [ "$status" = 0 ] || fail "render to '$output' ${flag:-(new)} failed ($status): $(cat "$names/names.txt")"
done
status=$(in_names render "$(winpath "$dll")" --input Café.png --output "$output")
[ "$status" = 1 ] && grep -q "^fxhost: $output exists; -y replaces it" "$names/names.txt" ||
  fail "'$output' was not found as an existing output ($status): $(cat "$names/names.txt")"
[ "$(head -c 4 "$names/$output" | tail -c 3)" = PNG ] || fail "'$output' is not a PNG under its exact name: $(ls "$names")"
[ "$(cat "$names/$output.part")" = "someone's download" ] || fail "someone's '$output.part' was changed"
[ "$(cd "$names" && find . -name '*.part' | wc -l)" = 1 ] || fail "temporary files were left: $(ls "$names")"
# A picture named with an emoji is read as an input too, and its own name as the output is refused.
status=$(in_names render "$(winpath "$dll")" --input "$output" --output "Zurück.png" --frames 2)
[ "$status" = 0 ] && [ "$(head -c 4 "$names/Zurück.png" | tail -c 3)" = PNG ] ||
  fail "'$output' as an input did not render into Zurück.png ($status): $(cat "$names/names.txt")"
status=$(in_names render "$(winpath "$dll")" --input "$output" --output "$output" -y)
[ "$status" = 2 ] || fail "'$output' as its own output was not refused ($status): $(cat "$names/names.txt")"

echo "== modules by their names, and why one does not load"
# A module under a name beyond ASCII loads (LoadLibraryW); a load that fails says what the loader's code means.
cp "$dll" "$names/Orvi Tintwärd é.dll"
printf 'not a program' > "$names/notes.dll"
status=$(in_names info "Orvi Tintwärd é.dll")
[ "$status" = 0 ] && grep -q "^Orvi Tintward (Q9TW)" "$names/names.txt" ||
  fail "the module named with é did not load ($status): $(cat "$names/names.txt")"
status=$(in_names info gone.dll)
[ "$status" != 0 ] && grep -q "^fxhost: cannot load gone.dll: no such file (error 126)" "$names/names.txt" ||
  fail "a missing module is not said as such ($status): $(cat "$names/names.txt")"
status=$(in_names info notes.dll)
[ "$status" != 0 ] && grep -q "^fxhost: cannot load notes.dll: it is not a Windows DLL (error 193)" \
  "$names/names.txt" || fail "a file that is no DLL is not said as such ($status): $(cat "$names/names.txt")"

echo "== devices: the WGL context and its renderer"
status=$(in_names devices)
[ "$status" = 0 ] && grep -q "^Windows' OpenGL (WGL): " "$names/names.txt" && grep -q "llvmpipe" "$names/names.txt" &&
  ! grep -q "EGL" "$names/names.txt" || fail "devices on Windows ($status): $(cat "$names/names.txt")"

echo "== the help lists what the Windows build does, and ffmpeg's absence is said in Windows' words"
# No preview (it needs GLFW and Dear ImGui) and no --device (WGL has nothing to choose) in fxhost.exe.
status=$(in_names --help)
[ "$status" = 0 ] && grep -q "fxhost render MODULE" "$names/names.txt" &&
  ! grep -q -e "preview" -e "--device" "$names/names.txt" ||
  fail "fxhost.exe --help ($status) lists what the Windows build does not do: $(cat "$names/names.txt")"
# Wine's PATH holds no ffmpeg.exe, as a Windows machine that never installed one.
status=$(in_names render "$(winpath "$dll")" --input Café.png --output clip.mp4 --frames 2)
[ "$status" = 1 ] && grep -q "bin folder on the PATH" "$names/names.txt" && ! grep -q "apt-get" "$names/names.txt" ||
  fail "a clip render without ffmpeg on Windows ($status): $(cat "$names/names.txt")"

echo "== performance log: the USERPROFILE candidate, then the documents folder"
# Wine sets USERPROFILE itself for every process, so the variable is set inside Windows, as a user would.
profile=$work/profile
profile_logs=$profile/Documents/OrvFX
# Where SHGetFolderPathW's documents folder lies in the prefix: the first candidate, "<documents>\OrvFX\".
documents=$(realpath -e "$WINEPREFIX/drive_c/users/$(id -un)/Documents") ||
  fail "the Wine prefix has no documents folder"
# The prefix links it to the HOME it was made with; ours keeps it inside the build, where we may write.
case "$documents/" in
"$win"/*) ;;
*) fail "the prefix's documents folder is $documents, outside $win: remove $WINEPREFIX and run again" ;;
esac
documents_logs=$documents/OrvFX
rm -rf "$documents_logs"
mkdir -p "$profile_logs" "$documents_logs"
: > "$profile_logs/perf_on"
token=$(winpath "$work/perf_run.png")
printf '@echo off\r\nset USERPROFILE=%s\r\n%s render %s --input %s --output %s --frames 100000\r\n' \
  "$(winpath "$profile")" "$(winpath "$exe")" "$(winpath "$dll")" "$(winpath "$work/card.png")" "$token" \
  > "$work/perf.bat"
wine cmd /c "$(winpath "$work/perf.bat")" > "$work/perf.out" 2>&1 &
cmd_pid=$!
# Lines come every 5 s of frames: the frames run until the line is there (or the program ends, or 2 min pass).
wait_for_line() {
  local i
  for ((i = 0; i < 480; i++)); do
    [ -f "$1" ] && [ "$(wc -l < "$1")" -ge 1 ] && return 0
    kill -0 "$cmd_pid" 2> /dev/null || return 1
    sleep 0.25
  done
  return 1
}
wait_for_line "$profile_logs/perf.log" ||
  fail "no perf.log in the USERPROFILE folder; fxhost said: $(tail -c 1000 "$work/perf.out")"
# A marker in the first candidate takes over at the next 3-s check, so a later line lands there.
: > "$documents_logs/perf_on"
wait_for_line "$documents_logs/perf.log" ||
  fail "no perf.log in the documents folder once it held perf_on; fxhost said: $(tail -c 1000 "$work/perf.out")"
for pid in $(perf_process); do kill "$pid" 2> /dev/null || true; done
wait "$cmd_pid" || true

pattern="^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}  $(printf '%-16s  %5dx%-5d scale %3.0f%%' \
  'Orvi Tintward' 64 36 100)  "
ms='[0-9]+\.[0-9]{2}'
pattern+=" *[0-9]+\\.[0-9] fps  gpu +-?$ms ms \\(max +$ms\\)  cpu +$ms ms \\(max +$ms\\)\$"
for log in "$profile_logs/perf.log" "$documents_logs/perf.log"; do
  if grep -q $'\r' "$log"; then
    fail "$log has CR characters: it was not opened in binary mode"
  fi
  line=$(head -n 1 "$log")
  echo "  $line"
  [[ "$line" =~ $pattern ]] || fail "$log: the line does not have the log format: '$line'"
done

echo "windows module: all checks passed"
