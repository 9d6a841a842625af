#!/usr/bin/env bash
# Where fxhost renders: the devices EGL offers (fxhost devices), a device of EGL's device platform rendering the
# same picture as Mesa's surfaceless platform, --device refused with the devices that exist (status 2), and each
# command saying its renderer: info's GL line, render's line before its first progress line (none when quiet).
# Also that fxhost tells the project's version.
#   bash fxhost_devices.sh MODULE FXHOST
set -uo pipefail
module=$(realpath "$1")
fxhost=$(realpath "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)

# The scratch folder $work (the current one from here on), fail, expect_equal, expect_range and finish.
. "$(dirname "$0")/lib/common.sh"

# --- The list: every device with its kind and the renderer a context on it reports.
"$fxhost" devices > devices.txt 2>&1 || fail "fxhost devices failed: $(cat devices.txt)"
software=$(awk '$2 == "software" { print $1; exit }' devices.txt)
[ -n "$software" ] || fail "no software device listed: $(cat devices.txt)"
grep -q "llvmpipe" devices.txt || fail "no renderer in the device list: $(cat devices.txt)"
grep -q "^without --device: " devices.txt || fail "the default choice is not said: $(cat devices.txt)"

# --- The device path and the surfaceless platform give the same picture.
"$fxhost" testcard card.png --size 64x36
for device in "$software" surfaceless software; do
  "$fxhost" --device "$device" render "$module" --input card.png --output "device-$device.png" --frames 3 \
    --set Studio_3D=1 --set Hue=0.6 --quiet || fail "render on --device $device failed"
done
"$fxhost" render "$module" --input card.png --output default.png --frames 3 --set Studio_3D=1 --set Hue=0.6 --quiet
PYTHONPATH="$script_lib" PYTHONDONTWRITEBYTECODE=1 python3 - default.png device-*.png << 'EOF_PY' ||
import sys

from png import read_png

base = read_png(sys.argv[1])
flat = b"".join(base[2])
if len({flat[i:i + 4] for i in range(0, len(flat), 4)}) < 8:
    sys.exit("the default picture is nearly flat: the effect drew nothing")
for path in sys.argv[2:]:
    other = read_png(path)
    if other[:2] != base[:2]:
        sys.exit(f"{path}: size differs")
    worst = max(abs(a - b) for a, b in zip(flat, b"".join(other[2])))
    print(f"{path}: max difference {worst}/255")
    if worst > 1:
        sys.exit(f"{path} differs from the default picture")
EOF_PY
  fail "the pictures of the devices differ"

# --- Devices that do not exist or cannot be had: status 2, the devices named, nothing written.
for device in 99 "$((software + 1000))"; do
  "$fxhost" --device "$device" render "$module" --input card.png --output refused.png > /dev/null 2> error.txt
  expect_equal "--device $device: status" "$?" 2
  grep -q "no device $device; EGL offers the devices .*$software (software" error.txt ||
    fail "--device $device: the error does not name the devices: $(cat error.txt)"
  [ ! -e refused.png ] || fail "--device $device: an output was written"
done
"$fxhost" info "$module" --device fast > /dev/null 2> error.txt
expect_equal "--device fast: status" "$?" 2
grep -q 'takes a device number' error.txt || fail "--device fast: $(cat error.txt)"
"$fxhost" info "$module" --device > /dev/null 2> error.txt
expect_equal "--device without a value: status" "$?" 2

# --- Every command says where it renders.
"$fxhost" info "$module" > info.txt || fail "fxhost info failed"
grep -q "^GL: .*, llvmpipe.*, OpenGL 4\.[1-9]" info.txt || fail "info has no GL line: $(head -3 info.txt)"
"$fxhost" render "$module" --input card.png --output progress.png --frames 3 2> progress.txt
expect_equal "renderer lines" "$(grep -c '^fxhost: rendering on llvmpipe' progress.txt)" 1
expect_equal "the renderer before the first progress line" \
  "$(grep -n '' progress.txt | sed -n 's/^\([0-9]*\):fxhost: \(rendering on\|frame 1\/3\).*/\1 \2/p' | cut -d' ' -f2- |
    tr '\n' ',')" "rendering on,frame 1/3,"
"$fxhost" sheet "$module" --input card.png --output sheet.png --sweep Hue=0..1:2 --frames 2 2> sheet.txt
expect_equal "sheet: renderer lines" "$(grep -c '^fxhost: rendering on llvmpipe' sheet.txt)" 1
"$fxhost" render "$module" --input card.png --output quiet.png --frames 3 --quiet 2> quiet.txt
expect_equal "quiet: stderr" "$(cat quiet.txt)" ""

# --- The version is the project's.
want=$(sed -n 's/^project(OrviTintward VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
expect_equal "fxhost --version" "$("$fxhost" --version)" "fxhost $want (Orvi Tintward $want)"

finish fxhost_devices
