#!/usr/bin/env bash
# HAP, the codec VJ hosts decode on the GPU, out of fxhost render and back through ffmpeg's own decoder: each of
# its three forms is tagged as itself, keeps alpha only as Hap Alpha, is padded to HAP's 4x4 blocks with a note,
# and decodes to the picture the same render writes as PNG, within DXT's loss.
#   bash fxhost_hap.sh MODULE FXHOST
set -uo pipefail
module=$(realpath "$1")
fxhost=$(realpath "$2")

# The scratch folder $work (the current one from here on), fail, expect_equal, expect_range and finish.
. "$(dirname "$0")/lib/common.sh"
need_ffmpeg

stream_fields() {
  ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,codec_tag_string,pix_fmt,width,height \
    -of csv=p=0 "$1"
}

# 30x18, not a multiple of 4 either way; smooth ramps (DXT's 4x4 blocks keep them well), red across, green down,
# alpha across from faint to opaque, so that a swapped channel, a lost alpha or a shifted picture all show.
ffmpeg -nostdin -v error -f lavfi -i "color=c=black:s=30x18,format=rgba" -vf \
  "geq=r='40+6*X':g='30+10*Y':b='200-3*X':a='60+6*X'" -frames:v 1 -update 1 ramp.png || fail "making ramp.png"
m=$module

"$fxhost" render "$m" --input ramp.png --output reference.png --quiet || fail "render to PNG"

# form, expected "codec,tag,pix_fmt,width,height", whether alpha is kept
while read -r form fields keeps; do
  "$fxhost" render "$m" --input ramp.png --frames 2 --output "$form.mov" --encoder "$form" 2> "$form.err"
  expect_equal "$form: status" "$?" 0
  grep -q "^fxhost: wrote $form.mov: 2 frames 30x18" "$form.err" || fail "$form: no summary: $(cat "$form.err")"
  grep -q "^fxhost: $form.mov is 32x20: HAP's 4x4 texture blocks need sizes in multiples of 4, so the 30x18 frames were padded at the right and bottom$" \
    "$form.err" || fail "$form: no note of the padding: $(cat "$form.err")"
  if [ "$keeps" = no ]; then
    grep -q "^fxhost: $form.mov holds no alpha from $form: .*--encoder hap_alpha keeps alpha" "$form.err" ||
      fail "$form: no note of the alpha left out: $(cat "$form.err")"
  elif grep -q "holds no alpha" "$form.err"; then
    fail "$form: says alpha is lost: $(cat "$form.err")"
  fi
  expect_equal "$form: stream" "$(stream_fields "$form.mov")" "$fields"
  ffmpeg -nostdin -v error -i "$form.mov" -frames:v 1 -f rawvideo -pix_fmt rgba -y "$form.rgba" ||
    fail "$form: ffmpeg cannot decode it"
  # Both sides premultiplied (faint pixels' straight colour is all rounding), the form without alpha against the
  # PNG over black; mean and largest error per channel over the 30x18 picture, and the padding's alpha.
  python3 - "$script_lib" reference.png "$form.rgba" "$keeps" > "$form.cmp" <<'PY' || fail "$form: comparison failed"
import sys
sys.path.insert(0, sys.argv[1])
from png import read_png
width, height, rows = read_png(sys.argv[2])
decoded, keeps = open(sys.argv[3], "rb").read(), sys.argv[4] == "yes"
stride = 4 * ((width + 3) // 4 * 4)
total, largest, count = 0, 0, 0
for y in range(height):
    for x in range(width):
        r, g, b, a = rows[y][4 * x:4 * x + 4]
        want = [(c * a + 127) // 255 for c in (r, g, b)] + [a if keeps else 255]
        at = y * stride + 4 * x
        got = list(decoded[at:at + 4])
        got = [(c * got[3] + 127) // 255 for c in got[:3]] + [got[3]]
        for w, g in zip(want, got):
            total += abs(w - g)
            largest = max(largest, abs(w - g))
            count += 1
pad = [decoded[y * stride + 4 * x + 3] for y in range(height + 2) for x in range(width, width + 2)]
print(f"{total / count:.2f} {largest} {max(pad)}")
PY
  read -r mean largest pad < "$form.cmp"
  # DXT stores two colours of each 4x4 block at 5:6:5 bits and four steps between them: on these ramps the
  # error is 1.2 to 2 levels on average and 19 to 30 at the worst pixel; a swapped channel or a lost alpha
  # lands far above the mean bound.
  expect_range "$form: mean error against the PNG" "$mean" 0 4
  expect_range "$form: largest error against the PNG" "$largest" 0 40
  if [ "$keeps" = yes ]; then
    expect_equal "$form: the padding is transparent" "$pad" 0
  fi
done << 'TABLE'
hap hap,Hap1,32,20,rgb0 no
hap_alpha hap,Hap5,32,20,rgba yes
hap_q hap,HapY,32,20,rgb0 no
TABLE

# HAP is a .mov codec; the refusal elsewhere names HAP's forms among what fits .mov, not .mp4's list.
"$fxhost" render "$m" --input ramp.png --output none.mp4 --encoder hap_q 2> refused.err
expect_equal "hap_q into .mp4: status" "$?" 2
grep -q "^fxhost: encoder hap_q makes hap, which .mp4 does not hold" refused.err ||
  fail "hap_q into .mp4: $(cat refused.err)"
"$fxhost" render "$m" --input ramp.png --output none.mov --encoder hap_x 2> unknown.err
grep -q "those that fit .mov: .*hap, .*hap_alpha, .*hap_q" unknown.err || fail "hap_x: $(cat unknown.err)"
[ ! -e none.mp4 ] && [ ! -e none.mov ] || fail "a refused render left its output"

finish fxhost_hap
