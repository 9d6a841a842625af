#!/usr/bin/env bash
# fxhost render and sheet end to end on tiny generated clips: video and sequences in and out, alpha through the
# formats that hold it, frame count and rate kept, ramps, presets, sheets of moments of a played clip, the
# progress line, and every error case with its exit status and no output left behind.
#   bash fxhost_video.sh MODULE FXHOST
set -uo pipefail
module=$(realpath "$1")
fxhost=$(realpath "$2")

# The scratch folder $work (the current one from here on), fail, expect_equal, expect_range and finish.
. "$(dirname "$0")/lib/common.sh"
need_ffmpeg

frame_count() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"
}

stream_field() {
  ffprobe -v error -select_streams v:0 -show_entries "stream=$2" -of csv=p=0 "$1"
}

# raw_frame FILE INDEX OUT [decoder options...]: frame INDEX as straight RGBA bytes.
raw_frame() {
  local file=$1 index=$2 out=$3
  shift 3
  ffmpeg -nostdin -v error "$@" -i "$file" -vf "select=eq(n\,$index)" -frames:v 1 -f rawvideo -pix_fmt rgba -y "$out"
}

# premultiplied_frame FILE OUT: a still's colour times its alpha, where 8-bit rounding stays within a level or two
# (in straight colour a faint pixel's rounding is magnified by 255 / alpha).
premultiplied_frame() {
  ffmpeg -nostdin -v error -i "$1" -vf "format=gbrap,premultiply=inplace=1" -frames:v 1 -f rawvideo -pix_fmt rgba \
    -y "$2"
}

# channel_mean RAW WIDTH CHANNEL X0 X1: mean of one channel (0..3) over the columns X0 <= x < X1.
channel_mean() {
  od -An -v -tu1 "$1" | awk -v w="$2" -v c="$3" -v x0="$4" -v x1="$5" '
    { for (i = 1; i <= NF; i++) { k = n++; p = int(k / 4); x = p % w
        if (k % 4 == c && x >= x0 && x < x1) { s += $i; m++ } } }
    END { printf "%.1f", m ? s / m : -1 }'
}

# mean_difference RAW_A RAW_B: mean absolute difference over every byte, and the largest one.
mean_difference() {
  local size
  size=$(stat -c %s "$1")
  cmp -l "$1" "$2" | awk -v n="$size" '
    function oct(s,   v, i) { v = 0; for (i = 1; i <= length(s); i++) v = v * 8 + substr(s, i, 1); return v }
    { d = oct($2) - oct($3); if (d < 0) d = -d; s += d; if (d > max) max = d }
    END { printf "%.2f %d", s / n, max }'
}

# no_output WHAT PATH: neither the file nor its temporary twin was left.
no_output() {
  [ ! -e "$2" ] || fail "$1: $2 exists"
  [ ! -e "$2.part" ] || fail "$1: $2.part exists"
}

# Inputs: an opaque clip in three containers, and a PNG sequence whose alpha has three bands.
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=s=64x36:r=30000/1001" -frames:v 5 -pix_fmt yuv420p clip.mp4
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=s=64x36:r=8" -frames:v 6 -c:v qtrle clip.mov
ffmpeg -nostdin -v error -f lavfi \
  -i "testsrc2=s=64x36:r=25,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(lt(X,24),255,if(lt(X,40),128,0))'" \
  -frames:v 4 alpha_%03d.png
expect_equal "generated clip.mp4 frames" "$(frame_count clip.mp4)" 5
expect_equal "generated alpha sequence frames" "$(ls alpha_*.png | wc -l)" 4

# --- MP4 in, MP4 out: count and a rational rate kept; H.264 4:2:0; the progress line and its summary.
"$fxhost" render "$module" --input clip.mp4 --output out.mp4 2> progress.txt
expect_equal "mp4 render status" $? 0
expect_equal "mp4 frames" "$(frame_count out.mp4)" 5
expect_equal "mp4 rate" "$(stream_field out.mp4 r_frame_rate)" 30000/1001
expect_equal "mp4 codec" "$(stream_field out.mp4 codec_name,pix_fmt)" h264,yuv420p
grep -q "^fxhost: frame 1/5 .* fps .* left$" progress.txt || fail "no progress line: $(cat progress.txt)"
grep -q "^fxhost: wrote out.mp4: 5 frames 64x36" progress.txt || fail "no summary line: $(cat progress.txt)"

# --- A ramp reaches its end on the last frame: Mix 1..0 turns the first frame grey and gives the input back
# unchanged on the last (lossless both ways, so only rounding may differ). Off by one frame, the last frame
# would still carry a fifth of the effect.
"$fxhost" render "$module" --input clip.mov --output ramp.mov --set Mix=1..0 --quiet 2> quiet.txt
expect_equal "ramp render status" $? 0
expect_equal "--quiet prints nothing" "$(cat quiet.txt)" ""
expect_equal "mov frames" "$(frame_count ramp.mov)" 6
expect_equal "mov rate" "$(stream_field ramp.mov r_frame_rate)" 8/1
raw_frame clip.mov 0 in0.rgba && raw_frame ramp.mov 0 out0.rgba
raw_frame clip.mov 5 in5.rgba && raw_frame ramp.mov 5 out5.rgba
read -r first_mean _ <<< "$(mean_difference in0.rgba out0.rgba)"
read -r last_mean last_max <<< "$(mean_difference in5.rgba out5.rgba)"
expect_range "ramp start (Mix 1) differs from the input" "$first_mean" 8 255
expect_range "ramp end (Mix 0) equals the input, mean" "$last_mean" 0 0.3
expect_range "ramp end (Mix 0) equals the input, largest" "$last_max" 0 2

# --- Alpha sequence in (its rate overridden), QuickTime RLE out: the three alpha bands reach the output.
"$fxhost" render "$module" --input alpha_%03d.png --fps 12 --output alpha.mov --quiet
expect_equal "alpha mov status" $? 0
expect_equal "alpha mov frames" "$(frame_count alpha.mov)" 4
expect_equal "alpha mov rate" "$(stream_field alpha.mov r_frame_rate)" 12/1
expect_equal "alpha mov pixel format" "$(stream_field alpha.mov pix_fmt)" argb
raw_frame alpha.mov 3 alpha3.rgba
expect_range "mov alpha, opaque band" "$(channel_mean alpha3.rgba 64 3 0 24)" 254 255
expect_range "mov alpha, half band" "$(channel_mean alpha3.rgba 64 3 24 40)" 126 130
expect_range "mov alpha, clear band" "$(channel_mean alpha3.rgba 64 3 40 64)" 0 1

# --- PNG sequence out in a smaller viewport: every frame, the new size, alpha scaled with the picture.
"$fxhost" render "$module" --input alpha_%03d.png --size 32x18 --output 'seq_%04d.png' --quiet
expect_equal "sequence status" $? 0
expect_equal "sequence files" "$(ls seq_*.png | tr '\n' ' ')" "seq_0001.png seq_0002.png seq_0003.png seq_0004.png "
expect_equal "sequence size" "$(stream_field seq_0004.png width,height,pix_fmt)" 32,18,rgba
raw_frame seq_0004.png 0 seq4.rgba
expect_range "sequence alpha, opaque band" "$(channel_mean seq4.rgba 32 3 0 11)" 254 255
expect_range "sequence alpha, clear band" "$(channel_mean seq4.rgba 32 3 21 32)" 0 1

# --- WebM (VP9 with its alpha side channel) and ProRes 4444: alpha-capable streams that keep the bands.
"$fxhost" render "$module" --input alpha_%03d.png --frames 2 --output alpha.webm --quiet
expect_equal "webm status" $? 0
expect_equal "webm frames" "$(frame_count alpha.webm)" 2
expect_equal "webm alpha flag" "$(ffprobe -v error -show_entries stream_tags=alpha_mode -of csv=p=0 alpha.webm)" 1
raw_frame alpha.webm 1 webm1.rgba -c:v libvpx-vp9
expect_range "webm alpha, opaque band" "$(channel_mean webm1.rgba 64 3 0 20)" 245 255
expect_range "webm alpha, clear band" "$(channel_mean webm1.rgba 64 3 44 64)" 0 10
"$fxhost" render "$module" --input alpha_%03d.png --frames 2 --output prores.mov --codec prores --quiet
expect_equal "prores status" $? 0
expect_equal "prores stream" "$(stream_field prores.mov codec_name,pix_fmt | cut -c1-14)" prores,yuva444
raw_frame prores.mov 1 prores1.rgba
expect_range "prores alpha, clear band" "$(channel_mean prores1.rgba 64 3 44 64)" 0 1

# --- Stills mode needs no ffmpeg; a preset applies and --set overrides it.
mkdir empty-path
"$fxhost" testcard card.png --size 64x36
printf '{\n  "Mix": 0,\n  "Material": "None"\n}\n' > dry.json
PATH="$work/empty-path" "$fxhost" render "$module" --input card.png --output dry.png --preset dry.json --quiet
expect_equal "still with preset, no ffmpeg on PATH" $? 0
PATH="$work/empty-path" "$fxhost" render "$module" --input card.png --output wet.png --preset dry.json --set Mix=1 \
  --quiet
expect_equal "still with --set over preset" $? 0
premultiplied_frame card.png card.rgba && premultiplied_frame dry.png dry.rgba && premultiplied_frame wet.png wet.rgba
read -r dry_mean dry_max <<< "$(mean_difference card.rgba dry.rgba)"
read -r wet_mean _ <<< "$(mean_difference card.rgba wet.rgba)"
expect_range "preset Mix 0 gives the input back, largest difference" "$dry_max" 0 2
expect_range "--set Mix=1 wins over the preset" "$wet_mean" 5 255

# --- Sheet: two cells side by side under a title and labels.
"$fxhost" sheet "$module" --input card.png --output sheet.png --sweep Mix=0..1:2 --frames 1 --quiet
expect_equal "sheet status" $? 0
expect_equal "sheet width" "$(stream_field sheet.png width)" $((2 * 64 + 3 * 12))

# --- Sheets of a played clip. Frame n of steps.mov is grey level 16 + 30 n, which the plugin gives back as it is
# (grey keeps no hue), so the centre of a cell tells which frame it shows. Layout of 64x36 cells: 12 pixels
# apart, a 28 pixel title line (52 with the settings line), 26 pixels of label under each row.
ffmpeg -nostdin -v error -f lavfi -i "color=c=black:s=64x36:r=10:d=0.8,format=rgb24,geq=r='16+30*N':g='16+30*N':b='16+30*N'" \
  -c:v qtrle steps.mov
# cell_grey SHEET ROW COLUMN TITLE_HEIGHT: the red level at the centre of a cell.
cell_grey() {
  local width x y
  width=$(stream_field "$1" width)
  x=$((12 + $3 * 76 + 32))
  y=$(($4 + 12 + $2 * 74 + 18))
  ffmpeg -nostdin -v error -i "$1" -f rawvideo -pix_fmt rgba -y sheet.rgba
  od -An -tu1 -j $(((y * width + x) * 4)) -N1 sheet.rgba | tr -d ' '
}
# Moments of one setting in a row: frames 2 and 5 (0.2 s and 0.5 s at 10 fps), in that order.
"$fxhost" sheet "$module" --input steps.mov --output moments.png --times 0.2,0.5 --quiet
expect_equal "moments sheet status" $? 0
expect_equal "moments sheet size" "$(stream_field moments.png width,height)" "$((2 * 64 + 3 * 12)),$((28 + 36 + 26 + 2 * 12))"
expect_range "moment 0.2 s shows frame 2" "$(cell_grey moments.png 0 0 28)" 74 78
expect_range "moment 0.5 s shows frame 5" "$(cell_grey moments.png 0 1 28)" 164 168
# A sweep at one moment: every value sees the same frames from the start, so every cell shows frame 5.
"$fxhost" sheet "$module" --input steps.mov --output moment.png --sweep Hue=0..0.5:3 --times 0.5 --quiet
expect_equal "one-moment sweep status" $? 0
for k in 0 1 2; do
  expect_range "one-moment sweep, cell $k shows frame 5" "$(cell_grey moment.png 0 $k 28)" 164 168
done
# A sweep over moments: a row per value and a column per moment, each row played from the start again.
"$fxhost" sheet "$module" --input steps.mov --output grid.png --sweep Hue=0..0.5:2 --times 0.1,0.4 --set Mix=1 \
  --quiet
expect_equal "grid sheet status" $? 0
expect_equal "grid sheet size" "$(stream_field grid.png width,height)" "$((2 * 64 + 3 * 12)),$((52 + 2 * (36 + 26) + 3 * 12))"
expect_range "grid, second row, first moment shows frame 1" "$(cell_grey grid.png 1 0 52)" 44 48
expect_range "grid, second row, second moment shows frame 4" "$(cell_grey grid.png 1 1 52)" 134 138
# A backdrop colour shows through the clear band of the alpha sequence (x >= 40), the checkerboard's grey does not.
"$fxhost" sheet "$module" --input alpha_001.png --output backdrop.png --sweep Mix=1..1:2 --frames 1 --backdrop 0000ff \
  --quiet
expect_equal "backdrop sheet status" $? 0
ffmpeg -nostdin -v error -i backdrop.png -vf crop=8:8:$((12 + 50)):$((28 + 12 + 14)) -f rawvideo -pix_fmt rgba -y clear.rgba
expect_equal "backdrop in the clear band" "$(od -An -v -tu1 clear.rgba | tr -s ' \n' ' ' | awk '{ for (i = 1; i <= NF; i += 4) if ($i != 0 || $(i + 1) != 0 || $(i + 2) != 255) bad++; print bad + 0 }')" 0

# --- On a terminal the progress line is redrawn in place.
script -qec "'$fxhost' render '$module' --input card.png --frames 2 --output tty.mp4" /dev/null > tty.txt
grep -q $'\rfxhost: frame 1/2' tty.txt || fail "no in-place progress line on a terminal: $(od -c tty.txt | head -5)"

# --- Errors: one line, the right status, and nothing that looks like output.
# expect_error WHAT STATUS OUTPUT PATTERN -- fxhost arguments...
expect_error() {
  local what=$1 status=$2 output=$3 pattern=$4
  shift 5
  "$@" > /dev/null 2> error.txt
  local got=$?
  expect_equal "$what: status" "$got" "$status"
  expect_equal "$what: lines on stderr" "$(wc -l < error.txt)" 1
  grep -q -- "$pattern" error.txt || fail "$what: message '$(cat error.txt)' lacks '$pattern'"
  no_output "$what" "$output"
}
echo "not a video" > garbage.mp4
printf '{"Mix": 0,}' > broken.json
expect_error "missing input" 1 e1.mp4 "cannot read missing.mp4: No such file" -- \
  "$fxhost" render "$module" --input missing.mp4 --output e1.mp4
expect_error "unreadable input" 1 e2.mp4 "cannot read garbage.mp4" -- \
  "$fxhost" render "$module" --input garbage.mp4 --output e2.mp4
expect_error "missing sequence" 1 e3.mp4 "cannot read nothing_%03d.png" -- \
  "$fxhost" render "$module" --input nothing_%03d.png --output e3.mp4
expect_error "unwritable output" 1 no-such-dir/e4.mp4 "cannot write no-such-dir/e4.mp4" -- \
  "$fxhost" render "$module" --input clip.mp4 --output no-such-dir/e4.mp4
expect_error "ffmpeg missing" 1 e5.mp4 "ffmpeg is not installed" -- \
  env PATH="$work/empty-path" "$fxhost" render "$module" --input card.png --output e5.mp4
expect_error "unknown parameter" 2 e6.mp4 'unknown parameter "Colour"' -- \
  "$fxhost" render "$module" --input clip.mp4 --output e6.mp4 --set Colour=1
expect_error "unknown label" 2 e7.mp4 'unknown label "Plasma" for Material' -- \
  "$fxhost" render "$module" --input clip.mp4 --output e7.mp4 --set Material=Plasma
expect_error "value out of range" 2 e8.mp4 "outside the range of Hue" -- \
  "$fxhost" render "$module" --input clip.mp4 --output e8.mp4 --set Hue=1.5
expect_error "ramp end out of range" 2 e9.mp4 "outside the range of Mix" -- \
  "$fxhost" render "$module" --input clip.mp4 --output e9.mp4 --set Mix=0..3
expect_error "broken preset" 2 e10.mp4 "preset broken.json, line 1 column 11" -- \
  "$fxhost" render "$module" --input clip.mp4 --output e10.mp4 --preset broken.json
expect_error "unknown output format" 2 e11.avi "cannot tell the output format" -- \
  "$fxhost" render "$module" --input clip.mp4 --output e11.avi
expect_error "codec for another container" 2 e12.mp4 "codec prores does not fit .mp4" -- \
  "$fxhost" render "$module" --input clip.mp4 --output e12.mp4 --codec prores
expect_error "sweep of labels on a ranged parameter" 2 e13.png "Hue has no option labels" -- \
  "$fxhost" sheet "$module" --input card.png --output e13.png --sweep 'Hue=*'
expect_error "start past the end" 1 e14.mp4 "no frames in clip.mp4" -- \
  "$fxhost" render "$module" --input clip.mp4 --output e14.mp4 --start 10
expect_error "a moment past the end of the clip" 1 e15.png "steps.mov ends 0.8 s after the start" -- \
  "$fxhost" sheet "$module" --input steps.mov --output e15.png --times 0.5,0.9
expect_error "two moments on one frame" 2 e16.png "falls on the frame of the moment before it" -- \
  "$fxhost" sheet "$module" --input steps.mov --output e16.png --times 0.21,0.24

# --- A render stopped halfway leaves no file: SIGTERM once the first frame is done.
: > stopped.txt
"$fxhost" render "$module" --input card.png --frames 400 --output stopped.mp4 2> stopped.txt &
pid=$!
for _ in $(seq 1 300); do
  grep -q "frame 1/400" stopped.txt && break
  sleep 0.1
done
kill -TERM "$pid"
wait "$pid"
expect_equal "stopped render status (SIGTERM)" $? 143
grep -q "^fxhost: stopped at frame [0-9]*/400; stopped.mp4 not written$" stopped.txt ||
  fail "stopped render message: $(cat stopped.txt)"
no_output "stopped render" stopped.mp4

finish "fxhost video"
