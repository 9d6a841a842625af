#!/usr/bin/env bash
# "Hue" given as the colour to keep: a picture of swatches (orange, blue, green, each fully saturated so that
# "Sat_Boost" leaves them as they are) rendered through fxhost with Hue named by a CSS name, by #RRGGBB and by
# #RGB keeps the named swatch's colour and greys the others (r = g = b); the same through a preset, a sheet's
# sweep and the preview's controls; a grey is refused with status 2 and no output.
#   bash fxhost_colours.sh MODULE FXHOST
set -uo pipefail
module=$(realpath "$1")
fxhost=$(realpath "$2")

# The scratch folder $work (the current one from here on), fail, expect_equal and finish.
. "$(dirname "$0")/lib/common.sh"
export PYTHONPATH="$script_lib${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1

# Three 8x8 swatches side by side, 24x8, opaque.
python3 - << 'EOF_PY'
import struct, zlib

swatches = [(255, 165, 0), (0, 64, 255), (0, 200, 40)]   # orange (#ffa500), a blue, a green
width, height = 8 * len(swatches), 8
rows = b"".join(b"\0" + b"".join(bytes(swatches[x // 8]) + b"\xff" for x in range(width)) for _ in range(height))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
open("swatches.png", "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
                            + chunk(b"IEND", b""))
EOF_PY

cat > check.py << 'EOF_PY'
# check.py PICTURE KEPT X0: the swatch KEPT (0 orange, 1 blue, 2 green) keeps its colour within 3/255; the
# others are grey (channels within 2/255 of each other). X0 is the picture's first column of the swatches (a
# sheet's cell starts elsewhere); the middle 4x4 of each swatch is read, away from the edges' filtering.
import sys

from png import pixels, read_png

swatches = [(255, 165, 0), (0, 64, 255), (0, 200, 40)]
width, height, rows = read_png(sys.argv[1])
kept, x0, y0 = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
picture = [pixels(row) for row in rows]
bad = []
for k, colour in enumerate(swatches):
    for y in range(y0 + 2, y0 + 6):
        for x in range(x0 + 8 * k + 2, x0 + 8 * k + 6):
            p = picture[y][x][:3]
            if k == kept and max(abs(a - b) for a, b in zip(p, colour)) > 3:
                bad.append(f"swatch {k} at {x},{y} is {p}, not its colour {colour}")
            if k != kept and max(p) - min(p) > 2:
                bad.append(f"swatch {k} at {x},{y} is {p}, not grey")
if bad:
    print("\n".join(bad[:6]))
sys.exit(1 if bad else 0)
EOF_PY

# A narrow range: the blue and green swatches are far from orange's hue and from each other.
narrow=(--set Range=0.03 --set Softness=0.02)
echo "== render: the colour named is kept, the others grey"
for case in "orange 0" "#ffa500 0" "Orange 0" "#04f 1" "#0040ff 1" "#00c828 2"; do
  set -- $case
  if "$fxhost" render "$module" --input swatches.png --output "kept-$2.png" -y --set "Hue=$1" "${narrow[@]}" \
    > /dev/null 2> log.txt; then
    grep -q "^fxhost: Hue=$1 -> 0\.[0-9]\{4\} " log.txt || fail "Hue=$1: the hue it became is not said: $(cat log.txt)"
    python3 check.py "kept-$2.png" "$2" 0 0 || fail "Hue=$1 did not keep swatch $2 alone"
  else
    fail "render --set Hue=$1 failed: $(cat log.txt)"
  fi
done
# The checker sees a fault: the orange render judged as if blue were to be kept.
python3 check.py kept-0.png 1 0 0 > /dev/null && fail "the checker took the orange render for a blue one"

echo "== a preset, a sheet's sweep and the preview's controls take colours too"
echo '{"Hue": "orange", "Range": 0.03, "Softness": 0.02}' > orange.json
"$fxhost" render "$module" --input swatches.png --output preset.png -y --preset orange.json --quiet ||
  fail "render --preset with Hue \"orange\" failed"
python3 check.py preset.png 0 0 0 || fail "the preset's Hue \"orange\" did not keep the orange swatch alone"
# Two cells, orange and the blue swatch's hue.
if "$fxhost" sheet "$module" --input swatches.png --output sheet.png -y --sweep 'Hue=orange..#0040ff:2' \
  --columns 2 "${narrow[@]}" > /dev/null 2> log.txt; then
  grep -q "^fxhost: Hue=orange..#0040ff -> 0.1078..0.6248 " log.txt ||
    fail "the sweep's colours are not said: $(cat log.txt)"
else
  fail "sheet --sweep Hue=orange..#0040ff:2 failed: $(cat log.txt)"
fi
"$fxhost" preview "$module" --list-controls --set Hue=orange > controls.txt 2> /dev/null ||
  fail "preview --list-controls --set Hue=orange failed"
expect_equal "the preview's Hue for orange" "$(awk -F'\t' '$1 == "Hue" { print $5 }' controls.txt)" 0.10784314

echo "== a grey has no hue"
for grey in white grey "#808080" "#fff" snow; do
  "$fxhost" render "$module" --input swatches.png --output grey.png -y --set "Hue=$grey" > /dev/null 2> log.txt
  expect_equal "Hue=$grey: status" "$?" 2
  grep -q "no hue to keep" log.txt || fail "Hue=$grey: $(cat log.txt)"
done
[ ! -e grey.png ] || fail "a refused colour wrote an output"

finish fxhost_colours
