#!/usr/bin/env bash
# fxhost preview on a virtual X server (Xvfb, Mesa llvmpipe through GLX). The window shows what render makes: the
# picture area of a screenshot is compared per pixel with fxhost render of the same input and settings, composited
# over the same checkerboard (a still and a clip at 1:1, and a work size that follows a window too small for the
# picture); both sides of the divider are checked. Every parameter is a control; a preset saved by the preview and
# the render command it prints give the same picture; failures end in one line with their status, a lost display
# included, and a signal ends the interactive loop; Shift and a click keep the colour clicked on.
#   bash fxhost_preview.sh MODULE FXHOST
set -uo pipefail
module=$(realpath "$1")
fxhost=$(realpath "$2")

# One X server for the whole run.
if [ -z "${FXHOST_PREVIEW_ON_XVFB:-}" ]; then
  if ! command -v xvfb-run > /dev/null; then
    echo "SKIP: xvfb-run is missing, the preview needs an X server (scripts/install-deps installs xvfb)"
    exit 77
  fi
  FXHOST_PREVIEW_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
fi

keep_dir=$PWD
# The scratch folder $work (the current one from here on), fail, expect_equal, expect_range and finish.
. "$(dirname "$0")/lib/common.sh"

if "$fxhost" preview "$module" --list-controls 2>&1 | grep -q "not available in this build"; then
  echo "FAIL: fxhost was built without preview (scripts/install-deps installs libglfw3-dev libimgui-dev libx11-dev)" >&2
  exit 1
fi

# check.py reads its PNGs with lib/png.py (no bytecode left beside it in the source tree).
export PYTHONPATH="$script_lib${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1
cat > check.py << 'EOF'
# The comparisons of this test, in plain Python.
import json, sys

from png import pixels, read_png

def read_pixels(path):
    """width, height and rows of (r, g, b, a) pixels."""
    width, height, rows = read_png(path)
    return width, height, [pixels(row) for row in rows]

def over_checker(pixel, x, y):
    # As the preview shows it: premultiplied (as the host uploads and the plugin writes) over 8-pixel cells.
    check = 102 if (x // 8 + y // 8) % 2 else 153
    a = pixel[3]
    return tuple(round((pixel[c] * a + 127) // 255 + check * (255 - a) / 255) for c in range(3))

def window(shot, left, top, width, height, divider, before, after):
    """The picture area of a screenshot: the input left of the divider, the output from it on."""
    _, _, shot = read_pixels(shot)
    sides = [read_pixels(before) if before != '-' else None, read_pixels(after)]
    worst, counted = 0, 0
    for y in range(height):
        for x in range(width):
            column = left + x
            if divider - 1 <= column <= divider and 0 < divider - left < width:
                continue  # the divider line
            side = sides[1] if column >= divider else sides[0]
            assert side is not None and side[0] == width and side[1] == height, 'size of the reference'
            want = over_checker(side[2][y][x], x, y)
            got = shot[top + y][column][:3]
            worst = max(worst, max(abs(g - w) for g, w in zip(got, want)))
            counted += 1
    print('%d pixels, largest difference %d' % (counted, worst))
    return worst <= 1 and counted > 0

def same(a, b):
    """Two renders: equal within one level, premultiplied."""
    wa, ha, ra = read_pixels(a)
    wb, hb, rb = read_pixels(b)
    if (wa, ha) != (wb, hb):
        print('sizes differ: %dx%d and %dx%d' % (wa, ha, wb, hb))
        return False
    worst = max(abs(over_checker(p, 0, 0)[c] - over_checker(q, 0, 0)[c]) for r, s in zip(ra, rb)
                for p, q in zip(r, s) for c in range(3))
    print('largest difference %d' % worst)
    return worst <= 1

def controls(info, listing, overrides):
    """Every parameter of fxhost info --json is a control of the right kind, range or labels, and value."""
    params = json.load(open(info))['parameters']
    lines = [l.split('\t') for l in open(listing).read().splitlines()]
    given = dict(o.split('=', 1) for o in overrides)
    ok = len(lines) == len(params)
    if not ok:
        print('%d controls for %d parameters' % (len(lines), len(params)))
    for p, line in zip(params, lines):
        kinds = {'option': 'combo', 'boolean': 'checkbox', 'event': 'button', 'integer': 'integer'}
        kind = kinds.get(p['type'], 'slider')
        if p['type'] == 'option':
            span = '|'.join(p['options'])
            default = p['options'][int(p['default'])]
        else:
            span = '%s..%s' % (fmt(p['min']), fmt(p['max']))
            default = fmt(p['default'])
        want = [p['name'], kind, p['display_name'], span, given.get(p['name'], default)]
        if line != want:
            print('control %s: %s, expected %s' % (p['name'], line, want))
            ok = False
    return ok

def fmt(number):
    return repr(number) if number != int(number) else str(int(number))

if __name__ == '__main__':
    command, args = sys.argv[1], sys.argv[2:]
    if command == 'window':
        ok = window(args[0], *map(int, args[1:6]), args[6], args[7])
    elif command == 'same':
        ok = same(*args)
    else:
        ok = controls(args[0], args[1], args[2:])
    sys.exit(0 if ok else 1)
EOF

# geometry LOG: "LEFT TOP WIDTH HEIGHT DIVIDER WORK" from the preview's closing line.
geometry() {
  local pattern='^fxhost: preview: [0-9]+ frames at ([0-9x]+) .*picture at (-?[0-9]+),(-?[0-9]+) '
  pattern+='([0-9]+)x([0-9]+), output from x=(-?[0-9]+)$'
  sed -En "s/$pattern/\2 \3 \4 \5 \6 \1/p" "$1"
}

# expect_window WHAT SHOT LOG WORK BEFORE AFTER: the picture in the shot is BEFORE | AFTER at work size WORK.
expect_window() {
  local what=$1 shot=$2 log=$3 work=$4 before=$5 after=$6
  read -r left top width height divider size <<< "$(geometry "$log")"
  expect_equal "$what: work size" "${size:-none}" "$work"
  [ -n "${divider:-}" ] || { fail "$what: no closing line in $(cat "$log")"; return; }
  python3 check.py window "$shot" "$left" "$top" "$width" "$height" "$divider" "$before" "$after" > cmp.txt ||
    fail "$what: the window differs from the render: $(cat cmp.txt)"
  echo "$what: $(cat cmp.txt)"
}

expect_same() {
  python3 check.py same "$2" "$3" > cmp.txt || fail "$1: $(cat cmp.txt)"
}

# --- A still at 1:1 with the divider in the middle: input left, output right. Its preset, given to render, and
# the render command it prints, make the same picture.
look=(--set Hue=0.6 --set Range=0.12 --set Studio_3D=1 --set Material=Sparks --set Debris=0.8 --set 'Render_Scale=75%')
"$fxhost" preview "$module" --size 256x144 --zoom 1:1 --frames 5 "${look[@]}" --screenshot still.png \
  --save-preset saved.json > still-line.txt 2> still-log.txt
expect_equal "still preview status" $? 0
"$fxhost" testcard card.png --size 256x144
"$fxhost" render "$module" --input card.png --output still-ref.png --frames 5 "${look[@]}" --quiet
expect_window "still" still.png still-log.txt 256x144 card.png still-ref.png
"$fxhost" render "$module" --input card.png --output from-preset.png --frames 5 --preset saved.json --quiet
expect_equal "render of the saved preset status" $? 0
expect_same "the saved preset gives the preview's picture" from-preset.png still-ref.png
grep -q '"Material": "Sparks"' saved.json || fail "saved preset lacks the label: $(cat saved.json)"
mkdir printed
(cd printed && bash -c "$(cat ../still-line.txt)" > /dev/null 2>&1)
expect_equal "printed render command status" $? 0
expect_same "the printed render command gives the preview's picture" printed/preview-render.png still-ref.png
# The README's picture of the preview comes from here.
cp still.png "$keep_dir/fxhost_preview_window.png" 2> /dev/null

# --- A window too small for the picture: the plugin works at the size shown, and its input is scaled to it as
# render scales it. The divider at 0 shows the output alone.
"$fxhost" testcard card320.png --size 320x180
"$fxhost" preview "$module" --input card320.png --window 560x240 --split 0 --frames 2 --set Hue=0.3 \
  --screenshot small.png > /dev/null 2> small-log.txt
expect_equal "small window status" $? 0
grep -q "frames at 280x158 (88% of 320x180)" small-log.txt || fail "small window work size: $(cat small-log.txt)"
"$fxhost" render "$module" --input card320.png --size 280x158 --output small-ref.png --frames 2 --set Hue=0.3 --quiet
expect_window "work size follows the window" small.png small-log.txt 280x158 - small-ref.png

# --- A clip through render's decoder, frame after frame with its clock, and again from its start when it ends:
# Motion mode sees the frames move. Render sees the same loop as a clip of two copies (losslessly encoded).
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=s=160x90:r=24" -frames:v 4 -c:v qtrle clip.mov
ffmpeg -nostdin -v error -i clip.mov -i clip.mov -filter_complex "[0:v][1:v]concat=n=2:v=1" -c:v qtrle twice.mov
motion=(--set Motion_Mode=Motion --set Motion_Sens=1)
"$fxhost" preview "$module" --input clip.mov --zoom 1:1 --split 0 --frames 6 "${motion[@]}" --screenshot clip.png \
  > /dev/null 2> clip-log.txt
expect_equal "clip status" $? 0
"$fxhost" render "$module" --input twice.mov --frames 6 "${motion[@]}" --output clip-ref.png --quiet
expect_window "clip, looped" clip.png clip-log.txt 160x90 - clip-ref.png

# --- Every parameter is a control, built from the module's answers, holding the values it was given.
"$fxhost" info "$module" --json > info.json
"$fxhost" preview "$module" --list-controls --set Hue=0.6 --set Material=Sparks > controls.txt 2> controls-log.txt
expect_equal "list controls status" $? 0
python3 check.py controls info.json controls.txt Hue=0.6 Material=Sparks > cmp.txt ||
  fail "controls: $(cat cmp.txt)"

# --- Errors: one line, the right status, no screenshot.
# expect_error WHAT STATUS PATTERN -- command...
expect_error() {
  local what=$1 status=$2 pattern=$3
  shift 4
  rm -f error-shot.png
  "$@" --frames 1 --screenshot error-shot.png > /dev/null 2> error.txt
  local got=$?
  expect_equal "$what: status" "$got" "$status"
  expect_equal "$what: lines on stderr" "$(wc -l < error.txt)" 1
  grep -q -- "$pattern" error.txt || fail "$what: message '$(cat error.txt)' lacks '$pattern'"
  [ ! -e error-shot.png ] || fail "$what: a screenshot was written"
}
echo "not a module" > fake.so
echo "not a video" > garbage.mp4
printf '{"Mix": 0,}' > broken.json
expect_error "missing module" 1 "cannot load $work/missing.so" -- "$fxhost" preview "$work/missing.so"
expect_error "not a module" 1 "cannot load $work/fake.so" -- "$fxhost" preview "$work/fake.so"
expect_error "missing input" 1 "cannot read missing.png: No such file" -- \
  "$fxhost" preview "$module" --input missing.png
expect_error "unreadable input" 1 "cannot read garbage.mp4" -- "$fxhost" preview "$module" --input garbage.mp4
expect_error "unknown parameter" 2 'unknown parameter "Colour"' -- "$fxhost" preview "$module" --set Colour=1
expect_error "broken preset" 2 "preset broken.json, line 1 column 11" -- \
  "$fxhost" preview "$module" --preset broken.json
expect_error "bad zoom" 2 "--zoom wants fit or 1:1" -- "$fxhost" preview "$module" --zoom 2
expect_error "an output" 2 "unknown option --output" -- "$fxhost" preview "$module" --output x.mp4
expect_error "no display" 1 "cannot open a window" -- env -u DISPLAY "$fxhost" preview "$module"

# wait_running PID: the preview prints nothing while it runs; it has loaded the module once it maps it, and a
# second later its loop is drawing.
wait_running() {
  local pid=$1
  for _ in $(seq 1 100); do
    grep -q Orvi_Tintward "/proc/$pid/maps" 2> /dev/null && sleep 1 && return 0
    sleep 0.1
  done
  return 1
}

# --- The interactive loop ends on a signal, keeping the window it shows.
"$fxhost" preview "$module" --size 160x90 --screenshot stopped.png > /dev/null 2> stopped-log.txt &
pid=$!
wait_running "$pid" || fail "the interactive preview did not start"
kill -TERM "$pid"
wait "$pid"
expect_equal "interactive preview ended by SIGTERM" $? 143
[ -s stopped.png ] || fail "no screenshot on the way out: $(cat stopped-log.txt)"

# --- Shift and a click on the picture keep the colour of the input pixel there: Hue becomes its hue, as said on
# the error stream, and the output side shows that colour kept. Halves of orange (#ffa500) and blue (#0040ff);
# the default Hue (0.15) keeps neither, so the blue half on the output side stays blue only once blue is picked.
if command -v xdotool > /dev/null; then
  python3 - << 'EOF_PY'
import struct, zlib

width, height = 64, 36
row = b"\0" + b"".join(bytes((255, 165, 0, 255) if x < width // 2 else (0, 64, 255, 255)) for x in range(width))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
open("halves.png", "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                              + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))
EOF_PY
  "$fxhost" preview "$module" --input halves.png --window 1000x500 --screenshot picked.png > /dev/null \
    2> pick-log.txt &
  pid=$!
  wait_running "$pid" || fail "the preview for picking did not start"
  wid=$(xdotool search --sync --onlyvisible --pid "$pid" 2> /dev/null | head -1)
  if [ -n "$wid" ]; then
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    # The picture area is the window left of the panel (400 wide); the picture is fitted into it, centred.
    area=$((WIDTH - 400))
    # pick FRACTION: Shift held, as a hand holds it, over a click at that fraction of the area's width, halfway
    # down. The preview reads Shift once a round, and a round under a loaded machine takes a while.
    pick() {
      xdotool mousemove --sync $((X + area * $1 / 100)) $((Y + HEIGHT / 2)) keydown shift
      sleep 1.5
      xdotool click 1
      sleep 1.5
      xdotool keyup shift
      sleep 0.5
    }
    pick 25
    pick 75
    # A click without Shift moves the divider and keeps no colour: to the left edge, so the output shows whole.
    xdotool mousemove --sync $((X + area * 20 / 100)) $((Y + HEIGHT / 2)) click 1
    sleep 3
  else
    fail "the preview's window was not found"
  fi
  kill -TERM "$pid"
  wait "$pid"
  grep -q "^fxhost: Hue=#ffa500 -> 0.107843[0-9]*, the colour of the pixel at [0-9]*,[0-9]* (#ffa500)" pick-log.txt ||
    fail "Shift and a click on orange: $(cat pick-log.txt)"
  grep -q "^fxhost: Hue=#0040ff -> 0.624836[0-9]*, the colour of the pixel at" pick-log.txt ||
    fail "Shift and a click on blue: $(cat pick-log.txt)"
  expect_equal "colours kept by three clicks, one without Shift" "$(grep -c "the colour of the pixel" pick-log.txt)" 2
  # The blue half, right of the divider, shows blue kept: blue well above red and green.
  PYTHONPATH="$script_lib" python3 - picked.png "$area" << 'EOF_PY' || fail "the picked blue is not kept in the output"
import sys

from png import pixels, read_png

width, height, rows = read_png(sys.argv[1])
area = int(sys.argv[2])
r, g, b = pixels(rows[height // 2])[area * 75 // 100][:3]
print(f"  output at the blue half: {r},{g},{b}")
sys.exit(0 if b > 200 and r < 40 and g < 100 else 1)
EOF_PY
else
  fail "xdotool is missing (scripts/install-deps installs it): Shift and a click cannot be tried"
fi

# --- The display goes away under a running preview: one line, status 1, no crash.
exec 3> display.txt
Xvfb -displayfd 3 -screen 0 800x600x24 > /dev/null 2>&1 &
server=$!
exec 3>&-
for _ in $(seq 1 50); do
  [ -s display.txt ] && break
  sleep 0.1
done
DISPLAY=":$(cat display.txt)" "$fxhost" preview "$module" --size 160x90 --frames 100000 > /dev/null 2> lost.txt &
pid=$!
wait_running "$pid" || fail "the preview on the private display did not start"
kill -TERM "$server"
wait "$pid"
expect_equal "lost display status" $? 1
expect_equal "lost display lines on stderr" "$(wc -l < lost.txt)" 1
grep -q "lost the connection to the display" lost.txt || fail "lost display message: $(cat lost.txt)"

finish "fxhost preview"
