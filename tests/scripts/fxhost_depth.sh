#!/usr/bin/env bash
# fxhost render and sheet with --depth 16: a 16-bit PNG ramp keeps its levels through a float host into 16-bit
# PNG files, a PNG sequence and ProRes 4444; the same at 8 bits bands; 8-bit-only outputs are refused.
#   bash fxhost_depth.sh MODULE FXHOST
set -uo pipefail
module=$(realpath "$1")
fxhost=$(realpath "$2")

# The scratch folder $work (the current one from here on), fail, expect_equal, expect_range and finish.
. "$(dirname "$0")/lib/common.sh"
need_ffmpeg

# ramp16.py make PATH: a 1024 x 8 grey ramp, one 16-bit level in 64 per column, opaque.
# ramp16.py levels PATH ROW: the PNG's bit depth and the distinct red levels along the row (from the top).
cat > ramp16.py << 'EOF'
import struct, sys, zlib


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)


def make(path):
    width, height = 1024, 8
    raw = b"".join(b"\0" + b"".join(struct.pack(">4H", x * 64 + 32, x * 64 + 32, x * 64 + 32, 65535)
                                     for x in range(width)) for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 16, 6, 0, 0, 0)
    open(path, "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) +
                           chunk(b"IEND", b""))


def levels(path, wanted):
    data, at, idat = open(path, "rb").read(), 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    if colour != 6 or interlace != 0:
        raise ValueError(f"{path}: colour type {colour}, interlace {interlace}")
    step = 8 if depth == 16 else 4
    stride, raw, prev = width * step, zlib.decompress(idat), bytearray(width * step)
    for y in range(wanted + 1):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b, c = prev[i], prev[i - step] if i >= step else 0
            p = a + b - c
            guess = a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else b if abs(p - b) <= abs(p - c) else c
            line[i] = (line[i] + (0, a, b, (a + b) // 2, guess)[kind]) & 255
        prev = line
    red = {bytes(prev[x * step:x * step + step // 4]) for x in range(width)}
    print(depth, len(red))


if sys.argv[1] == "make":
    make(sys.argv[2])
else:
    levels(sys.argv[2], int(sys.argv[3]))
EOF
python3 ramp16.py make ramp.png

# no_output WHAT PATH: neither the file nor its temporary twin was left.
no_output() {
  [ ! -e "$2" ] || fail "$1: $2 exists"
  [ ! -e "$2.part" ] || fail "$1: $2.part exists"
}

# --- The ramp through a float host into a 16-bit PNG: every one of its 1024 levels, and no more bands at 8 bits.
"$fxhost" render "$module" --input ramp.png --output deep.png --depth 16 --quiet
expect_equal "render --depth 16 status" $? 0
expect_equal "render --depth 16: bit depth and levels" "$(python3 ramp16.py levels deep.png 4)" "16 1024"
"$fxhost" render "$module" --input ramp.png --output flat.png --quiet
expect_equal "render at 8 bits status" $? 0
read -r depth levels <<< "$(python3 ramp16.py levels flat.png 4)"
expect_equal "render at 8 bits: bit depth" "$depth" 8
expect_range "render at 8 bits: levels" "$levels" 1 256

# --- A sequence and ProRes 4444 hold more than 8 bits; ProRes read back at 16 bits keeps most of the levels.
"$fxhost" render "$module" --input ramp.png --output 'deep_%02d.png' --frames 2 --depth 16 --quiet
expect_equal "sequence --depth 16 status" $? 0
expect_equal "sequence --depth 16: last frame" "$(python3 ramp16.py levels deep_02.png 4)" "16 1024"
"$fxhost" render "$module" --input ramp.png --output deep.mov --codec prores --frames 2 --depth 16 --quiet
expect_equal "prores --depth 16 status" $? 0
"$fxhost" render "$module" --input deep.mov --output 'back_%02d.png' --depth 16 --quiet
expect_equal "prores read back status" $? 0
read -r depth levels <<< "$(python3 ramp16.py levels back_01.png 4)"
expect_equal "prores read back: bit depth" "$depth" 16
expect_range "prores read back: levels" "$levels" 600 1024

# --- A sheet at 16 bits: its cells keep the ramp's levels (the row runs through the first cell).
"$fxhost" sheet "$module" --input ramp.png --output sheet.png --depth 16 --sweep Mix=0..1:2 --cell-width 1024 \
  --columns 1 --quiet
expect_equal "sheet --depth 16 status" $? 0
read -r depth levels <<< "$(python3 ramp16.py levels sheet.png 40)"
expect_equal "sheet --depth 16: bit depth" "$depth" 16
expect_range "sheet --depth 16: levels" "$levels" 1000 1100

# --- Outputs of 8 bits only are refused before anything is written, naming those that hold more.
for out in flat.mp4 flat.mov flat.webm; do
  "$fxhost" render "$module" --input ramp.png --output "$out" --depth 16 --quiet 2> refused.txt
  expect_equal "$out with --depth 16: status" $? 2
  grep -q "a .png file, a %04d.png sequence or ProRes 4444" refused.txt || fail "$out: $(cat refused.txt)"
  no_output "$out with --depth 16" "$out"
done
"$fxhost" render "$module" --input ramp.png --output odd.png --depth 12 --quiet 2> refused.txt
expect_equal "--depth 12 status" $? 2
grep -q "^fxhost: --depth wants 8 or 16" refused.txt || fail "--depth 12: $(cat refused.txt)"

finish fxhost_depth
