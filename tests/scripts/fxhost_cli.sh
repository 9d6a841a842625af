#!/usr/bin/env bash
# fxhost as a command-line user meets it: help, overwrite rules, names, audio, rates and the messages that say
# what happened, as one table of command lines. Each case gives the exit status, a line expected on stdout or
# stderr, and the files the command may create or replace; every other file in the folder must be left as it was
# (the sources intact) and no temporary .part file may remain. An audio round trip follows the table.
#   bash fxhost_cli.sh MODULE FXHOST
set -uo pipefail
module=$(realpath "$1")
fxhost=$(realpath "$2")

# The scratch folder $work (the current one from here on), fail, expect_equal, expect_range and finish.
. "$(dirname "$0")/lib/common.sh"
need_ffmpeg

# Every file here with its checksum, one per line.
snapshot() {
  find . -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 md5sum
}

# check WHAT STATUS STREAM PATTERN CHANGED -- COMMAND...
#   STREAM: out or err, where a line must match the extended regular expression PATTERN ("-": nothing there);
#   CHANGED: the files (space-separated) the command may create or replace; nothing else may change.
check() {
  local what=$1 status=$2 stream=$3 pattern=$4 changed=$5
  shift 6
  snapshot > before.list
  "$@" > out.txt 2> err.txt
  local got=$?
  expect_equal "$what: status" "$got" "$status"
  if [ "$pattern" = "-" ]; then
    [ ! -s "$stream.txt" ] || fail "$what: std$stream is not empty: $(head -c 600 "$stream.txt")"
  else
    grep -Eq -- "$pattern" "$stream.txt" ||
      fail "$what: no line on std$stream matches '$pattern'; stdout: $(head -c 600 out.txt); stderr: $(head -c 600 err.txt)"
  fi
  snapshot > after.list
  local f
  for f in before.list after.list out.txt err.txt $changed; do
    sed -i "\\| $f\$|d" before.list after.list
  done
  diff before.list after.list > changes.txt || fail "$what: files changed beyond '$changed': $(cat changes.txt)"
  [ -z "$(find . -name '*.part')" ] || fail "$what: a .part file was left: $(find . -name '*.part')"
}

# --- Inputs, tiny: a test card, a clip with sound, a silent clip, a sequence.
cp "$module" ./Orvi_Tintward.so
"$fxhost" testcard card.png --size 32x18 || fail "testcard"
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=s=32x18:r=24" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
  -t 1 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest sound.mp4
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=s=32x18:r=24" -frames:v 4 -c:v qtrle silent.mov
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=s=32x18:r=10" -frames:v 3 seq_%02d.png
# Frame n of steps.mov is grey 16 + 60 n, which the plugin gives back as it is (grey has no hue to keep).
ffmpeg -nostdin -v error -f lavfi \
  -i "color=c=black:s=32x18:r=10:d=0.4,format=rgb24,geq=r='16+60*N':g='16+60*N':b='16+60*N'" -c:v qtrle steps.mov
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=s=32x18:r=10" -frames:v 2 -c:v prores_ks -pix_fmt yuv422p10le ten.mov
cp silent.mov taken.mov
cp card.png old.png
ln silent.mov linked.mov
mkdir sub
cp card.png sub/card.png

m=Orvi_Tintward.so
# --- Faults: a bare module name, help at every level, the output never the input, -y and -n.
check "bare module name in the current folder" 0 out "^Orvi Tintward \(Q9TW\)" "" -- "$fxhost" info $m
check "fxhost --help" 0 out "^  fxhost render MODULE" "" -- "$fxhost" --help
check "fxhost -h" 0 out "^usage:" "" -- "$fxhost" -h
check "fxhost alone: usage on stderr" 2 err "^usage:" "" -- "$fxhost"
check "unknown command: one line, no usage" 2 err "^fxhost: unknown command bogus \(fxhost --help lists the commands\)$" \
  "" -- "$fxhost" bogus $m
expect_equal "unknown command: lines on stderr" "$(wc -l < err.txt)" 1
check "testcard --help" 0 out "^  fxhost testcard OUT.png" "" -- "$fxhost" testcard --help
check "info --help" 0 out "^  --json " "" -- "$fxhost" info --help
check "render MODULE --help" 0 out "^  -y, --overwrite " "" -- "$fxhost" render $m --help
check "render -h among options" 0 out "^  --codec C " "" -- "$fxhost" render $m --input card.png -h --output x.png
check "sheet --help" 0 out "^  --sweep NAME" "" -- "$fxhost" sheet --help
check "preview --help" 0 out "^  --list-controls " "" -- "$fxhost" preview $m --help
check "devices --help" 0 out "^  fxhost devices$" "" -- "$fxhost" devices --help
check "render --help names --device" 0 out "^--device N\|software\|surfaceless" "" -- "$fxhost" render --help
check "--device=VALUE" 0 out "^GL: .*llvmpipe" "" -- "$fxhost" info $m --device=software
check "--version with more words" 2 err "^fxhost: --version takes no arguments, got info$" "" -- \
  "$fxhost" --version info
check "output is the input" 2 err "^fxhost: silent.mov is the input silent.mov: the render would overwrite" "" -- \
  "$fxhost" render $m --input silent.mov --output silent.mov -y
check "output is the input under another name" 2 err "^fxhost: linked.mov is the input silent.mov" "" -- \
  "$fxhost" render $m --input silent.mov --output linked.mov -y
check "output is the input through a folder" 2 err "is the input sub/card.png" "" -- \
  "$fxhost" render $m --input sub/card.png --output ./sub/../sub/card.png -y
check "output sequence over the input sequence" 2 err "is the input seq_%02d.png" "" -- \
  "$fxhost" render $m --input seq_%02d.png --output seq_%02d.png -y
check "existing output refused" 1 err "^fxhost: taken.mov exists; -y replaces it$" "" -- \
  "$fxhost" render $m --input silent.mov --output taken.mov
check "existing output with -n" 1 err "^fxhost: taken.mov exists; -n keeps it$" "" -- \
  "$fxhost" render $m --input silent.mov --output taken.mov -n
check "existing output with -y" 0 err "^fxhost: wrote taken.mov: 4 frames" "taken.mov" -- \
  "$fxhost" render $m --input silent.mov --output taken.mov -y
check "existing output with --overwrite" 0 err "^fxhost: wrote taken.mov" "taken.mov" -- \
  "$fxhost" render $m --input silent.mov --output taken.mov --overwrite
check "-y and -n together" 2 err "give one of them" "" -- \
  "$fxhost" render $m --input silent.mov --output new.mov -y -n
check "existing frames of a sequence" 1 err "^fxhost: seq_01.png and 2 more frames of seq_%02d.png exist; -y" "" -- \
  "$fxhost" render $m --input silent.mov --frames 3 --output seq_%02d.png
check "testcard over an existing file" 1 err "^fxhost: card.png exists; -y replaces it$" "" -- \
  "$fxhost" testcard card.png --size 16x16
check "testcard -y" 0 err "^fxhost: wrote old.png: test card 16x16 \(in place of the earlier file\)$" "old.png" -- \
  "$fxhost" testcard old.png --size 16x16 -y
check "testcard says what it wrote" 0 err "^fxhost: wrote new.png: test card 24x12 at phase 0.5$" "new.png" -- \
  "$fxhost" testcard new.png --size 24x12 --phase 0.5
# --- Typos: the nearest command or option of the same command is offered, a word far from all of them is not.
check "misspelt command" 2 err "^fxhost: unknown command rendr: did you mean render\? \(fxhost --help lists the commands\)$" \
  "" -- "$fxhost" rendr $m --input card.png --output x.png
check "misspelt render option" 2 err "^fxhost: unknown option --ouput: did you mean --output\? \(fxhost render --help lists" \
  "" -- "$fxhost" render $m --input card.png --ouput x.png
check "misspelt sheet option" 2 err "^fxhost: unknown option --swep: did you mean --sweep\? \(fxhost sheet --help lists" \
  "" -- "$fxhost" sheet $m --input card.png --output x.png --swep Mix=0..1:2
check "render option far from all" 2 err "^fxhost: unknown option --colour \(fxhost render --help lists them\)$" \
  "" -- "$fxhost" render $m --input card.png --output x.png --colour red
check "misspelt info option" 2 err "^fxhost: unknown option --jsn: did you mean --json\?" "" -- "$fxhost" info $m --jsn
check "misspelt testcard option" 2 err "^fxhost: unknown option --sise: did you mean --size\?" "" -- \
  "$fxhost" testcard x.png --sise 8x8
# --- Outputs that cannot be a file: a folder, a name ending in a separator, a folder that is missing or a file.
check "output is a folder" 2 err "^fxhost: sub is a folder: give a file name in it, such as sub/out.png$" "" -- \
  "$fxhost" render $m --input card.png --output sub
check "output ends in a separator" 2 err "^fxhost: gone/ is a folder: give a file name in it" "" -- \
  "$fxhost" render $m --input card.png --output gone/
check "output in a missing folder" 1 err \
  "^fxhost: cannot write gone/x.mp4: the folder gone does not exist \(fxhost makes no folders\)$" "" -- \
  "$fxhost" render $m --input card.png --output gone/x.mp4
check "sequence in a missing folder" 1 err "^fxhost: cannot write gone/deeper/f_%03d.png: the folder gone/deeper does not exist" "" -- \
  "$fxhost" render $m --input silent.mov --output gone/deeper/f_%03d.png
check "output under a file" 1 err "^fxhost: cannot write card.png/x.png: card.png is a file, not a folder$" "" -- \
  "$fxhost" render $m --input card.png --output card.png/x.png
check "sheet into a missing folder" 1 err "^fxhost: cannot write gone/s.png: the folder gone does not exist" "" -- \
  "$fxhost" sheet $m --input card.png --output gone/s.png --sweep Mix=0..1:2
check "testcard into a folder" 2 err "^fxhost: sub is a folder" "" -- "$fxhost" testcard sub
check "sheet over an existing file" 1 err "^fxhost: card.png exists; -y replaces it$" "" -- \
  "$fxhost" sheet $m --input silent.mov --output card.png --sweep Mix=0..1:2 --frames 1

# --- Messages that state the rule; the module anywhere among the options; --name=value.
check "--size beyond the largest side" 2 err "^fxhost: --size takes at most 16384 pixels a side, got 20000x100$" "" -- \
  "$fxhost" render $m --input card.png --output big.png --size 20000x100
check "--bpm out of range" 2 err "^fxhost: --bpm wants a tempo above 0 and at most 1000 beats a minute, got 0$" "" -- \
  "$fxhost" render $m --input card.png --output bpm.png --bpm 0
check "an unknown option in last place" 2 err "^fxhost: unknown option --bogus " "" -- \
  "$fxhost" render $m --input card.png --output bogus.png --bogus
check "a known option without its value" 2 err "^fxhost: --fps needs a value: --fps F$" "" -- \
  "$fxhost" render $m --input card.png --output fps.png --fps
check "the module after the options, --name=value" 0 err "^fxhost: wrote after.png: 2 frames 16x9" "after.png" -- \
  "$fxhost" render --input=card.png --output=after.png --size=16x9 --frames=2 $m
check "two modules" 2 err "^fxhost: unexpected argument other.so \(the module is Orvi_Tintward.so\)$" "" -- \
  "$fxhost" render $m --input card.png --output two.png other.so
check "a flag given a value" 2 err "^fxhost: --quiet takes no value, got --quiet=1$" "" -- \
  "$fxhost" render $m --input card.png --output flag.png --quiet=1
check "testcard with another format's name" 2 err "^fxhost: testcard writes a PNG, and card.jpg is named for another" \
  "" -- "$fxhost" testcard card.jpg

# --- Names: saved or display names, any case, spaces or underscores, for parameters and labels alike.
check "info shows both names" 0 out "^   3  Sat Boost +Sat_Boost +standard" "" -- "$fxhost" info $m
# FFGL carries the plugin's 1.0; the release it came in is project()'s version, as fxhost --version says.
release=$(sed -n 's/^project(OrviTintward VERSION \([0-9.]*\).*/\1/p' "$script_lib/../../../CMakeLists.txt")
check "info shows the release" 0 out "^Orvi Tintward \(Q9TW\), FFGL 2\.1 effect, version 1\.0 \(release $release\)," "" -- \
  "$fxhost" info $m
check "info says Hue takes a colour" 0 out "^   0  Hue +Hue +standard 0 \.\. 1, default 0\.15, or a colour to keep" "" -- \
  "$fxhost" info $m
check "display name, label in lower case" 0 err "^fxhost: wrote names.png" "names.png" -- \
  "$fxhost" render $m --input card.png --output names.png --set "sat boost=1.5" --set material=leaf_paper \
  --set "MOTION MODE=motion"
check "a typo gets the nearest name" 2 err '^fxhost: unknown parameter "Sat Bost": did you mean "Sat_Boost"\? \(parameters: Hue, ' "" -- \
  "$fxhost" render $m --input card.png --output typo.png --set "Sat Bost=1"
check "a typo in a label" 2 err 'unknown label "leafpaper" for Material: did you mean "Leaf Paper"\?' "" -- \
  "$fxhost" render $m --input card.png --output typo.png --set Material=leafpaper
check "a sweep by display name" 0 err "^fxhost: wrote sweep.png: 4 cells of render scale" "sweep.png" -- \
  "$fxhost" sheet $m --input card.png --output sweep.png --sweep "render scale=*" --frames 1

# --- Audio: copied where the container holds it, re-encoded where not, left out of pictures (and said so).
check "sound into a picture sequence is left out, and said" 0 err \
  "^fxhost: the sound of sound.mp4 is left out: a PNG sequence holds none" "pic_01.png pic_02.png" -- \
  "$fxhost" render $m --input sound.mp4 --frames 2 --output pic_%02d.png
check "--no-audio" 0 err - "mute.mp4" -- "$fxhost" render $m --input sound.mp4 --frames 2 --output mute.mp4 --no-audio \
  --quiet
expect_equal "--no-audio leaves no audio stream" "$(ffprobe -v error -select_streams a -show_entries stream=index \
  -of csv=p=0 mute.mp4)" ""
check "sound left out of a retimed clip, and said" 0 err \
  "^fxhost: the sound of sound.mp4 is left out: --retime changes the clip's speed$" "retimed.mp4" -- \
  "$fxhost" render $m --input sound.mp4 --frames 2 --retime 48 --output retimed.mp4
check "sound copied into .mov" 0 err "; sound aac copied$" "copied.mov" -- \
  "$fxhost" render $m --input sound.mp4 --frames 2 --output copied.mov
check "sound re-encoded for .webm" 0 err "; sound aac re-encoded with libopus \(.webm does not hold aac\)$" \
  "opus.webm" -- "$fxhost" render $m --input sound.mp4 --frames 2 --output opus.webm

# --- --fps converts a clip's rate and keeps its length, as ffmpeg's fps filter does; --retime plays every frame.
# stream_of FILE: frames, rate and length of the first video stream.
stream_of() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,r_frame_rate,duration \
    -of csv=p=0 "$1"
}
# greys FILE: the red level of each frame's middle pixel, space-separated.
greys() {
  ffmpeg -nostdin -v error -i "$1" -fps_mode passthrough -vf crop=1:1:16:9 -f rawvideo -pix_fmt rgb24 - | od -An -v -tu1 -w3 |
    awk '{ printf "%s%d", (NR > 1 ? " " : ""), $1 }'
}
check "--fps 20 on a 10 fps clip" 0 err "^fxhost: wrote up.mov: 8 frames 32x18 at 20 fps" "up.mov" -- \
  "$fxhost" render $m --input steps.mov --fps 20 --output up.mov
expect_equal "--fps 20: frames repeated, length kept" "$(stream_of up.mov)" "20/1,0.400000,8"
expect_equal "--fps 20: each frame twice" "$(greys up.mov)" "16 16 76 76 136 136 196 196"
check "--fps 5 on a 10 fps clip" 0 err "^fxhost: wrote down.mov: 2 frames" "down.mov" -- \
  "$fxhost" render $m --input steps.mov --fps=5 --output down.mov
expect_equal "--fps 5: frames dropped, length kept" "$(stream_of down.mov)" "5/1,0.400000,2"
expect_equal "--fps 5: every other frame" "$(greys down.mov)" "16 136"
check "--retime 20 plays every frame faster" 0 err "^fxhost: wrote fast.mov: 4 frames 32x18 at 20 fps" "fast.mov" -- \
  "$fxhost" render $m --input steps.mov --retime 20 --output fast.mov
expect_equal "--retime 20: the same frames, half the length" "$(stream_of fast.mov)" "20/1,0.200000,4"
check "--fps and --retime together" 2 err "give one of them" "" -- \
  "$fxhost" render $m --input steps.mov --retime 20 --fps 20 --output both.mov

# --- Said when the result is not what was asked.
check "a ramp over a single frame" 0 err "^fxhost: Mix=0..1 over a single frame: the frame shows its end, 1$" \
  "ramp.png" -- "$fxhost" render $m --input card.png --output ramp.png --set Mix=0..1
check "frames into a single picture" 0 err \
  "^fxhost: 3 frames into one picture: last.png holds the last \(last_%04d.png would keep every frame\)$" \
  "last.png" -- "$fxhost" render $m --input card.png --output last.png --frames 3
check "alpha into a format without it" 0 err "^fxhost: flat.mp4 holds no alpha: the transparent parts were laid over" \
  "flat.mp4" -- "$fxhost" render $m --input card.png --output flat.mp4 --frames 1
check "an odd size into 4:2:0" 0 err \
  "^fxhost: odd.mp4 is 34x18: H.264 in 4:2:0 needs even sizes, so the 33x17 frames were padded at the right and" \
  "odd.mp4" -- "$fxhost" render $m --input card.png --size 33x17 --output odd.mp4 --frames 1
check "the first line tells the render runs, the time left comes after a few frames" 0 err \
  "^fxhost: frame 1/6  [0-9.]+ fps  \? left$" "est.png" -- \
  "$fxhost" render $m --input card.png --output est.png --frames 6
grep -Eq "^fxhost: frame 4/6  [0-9.]+ fps  0:[0-9]{2} left$" err.txt || fail "no estimate at frame 4: $(cat err.txt)"
check "--quiet keeps the notes too" 0 err - "quiet.png" -- \
  "$fxhost" render $m --input card.png --output quiet.png --frames 3 --quiet

# --- --encoder: any video encoder of this ffmpeg's that fits the container, checked before the first frame.
check "--encoder that exists" 0 err "^fxhost: wrote hevc.mp4: 2 frames" "hevc.mp4" -- \
  "$fxhost" render $m --input card.png --frames 2 --output hevc.mp4 --encoder libx265
expect_equal "--encoder libx265 makes HEVC" "$(ffprobe -v error -show_entries stream=codec_name,codec_tag_string \
  -of csv=p=0 hevc.mp4)" "hevc,hvc1"
check "--encoder with alpha in .mov" 0 err "^fxhost: wrote alpha.mov" "alpha.mov" -- \
  "$fxhost" render $m --input card.png --frames 1 --output alpha.mov --encoder prores_ks
expect_equal "--encoder prores_ks keeps the card's alpha" \
  "$(ffprobe -v error -show_entries stream=pix_fmt -of csv=p=0 alpha.mov | cut -c1-4)" "yuva"
check "--encoder that does not exist" 2 err \
  "^fxhost: this ffmpeg has no video encoder no_such_enc \(ffmpeg -encoders lists them\); those that fit .mp4: .*libx264" \
  "" -- "$fxhost" render $m --input card.png --frames 2 --output none.mp4 --encoder no_such_enc
check "--encoder for another container" 2 err "^fxhost: encoder prores_ks makes prores, which .webm does not hold; .*libvpx-vp9" \
  "" -- "$fxhost" render $m --input card.png --frames 2 --output none.webm --encoder prores_ks
# What a container takes is asked of this ffmpeg's muxer, not of a list of our own: .mov takes Ut Video, which no
# list of common codecs names; .mp4 refuses FFV1 and .mov VP9, as ffmpeg's muxers do.
check "--encoder a codec the muxer takes" 0 err "^fxhost: wrote ut.mov: 1 frame" "ut.mov" -- \
  "$fxhost" render $m --input card.png --frames 1 --output ut.mov --encoder utvideo
expect_equal "--encoder utvideo makes Ut Video" "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 ut.mov)" \
  "utvideo"
check "--encoder the muxer refuses" 2 err "^fxhost: encoder ffv1 makes ffv1, which .mp4 does not hold; " "" -- \
  "$fxhost" render $m --input card.png --frames 1 --output none.mp4 --encoder ffv1
check "--encoder refused by .mov" 2 err "^fxhost: encoder libvpx-vp9 makes vp9, which .mov does not hold; " "" -- \
  "$fxhost" render $m --input card.png --frames 1 --output none.mov --encoder libvpx-vp9
# A deeper clip through the 8-bit pipeline is said, with the way to keep its bits; the same render at 16 bits is not.
check "10-bit clip into an 8-bit render" 0 err \
  "^fxhost: ten.mov has 10 bits per channel; the render ran at 8, so ten8.mp4 holds 8 \(--depth 16 keeps more" \
  "ten8.mp4" -- "$fxhost" render $m --input ten.mov --output ten8.mp4
check "10-bit clip at 16 bits" 0 err "^fxhost: wrote ten16.mov" "ten16.mov" -- \
  "$fxhost" render $m --input ten.mov --output ten16.mov --codec prores --depth 16
grep -q "bits per channel" err.txt && fail "10-bit clip at 16 bits: said to lose bits: $(cat err.txt)"
check "--encoder at 16 bits" 2 err "^fxhost: --depth 16 writes video only as ProRes 4444 .*--encoder prores_ks is" \
  "" -- "$fxhost" render $m --input card.png --frames 2 --output deep.mov --encoder prores_ks --depth 16

# --- The preview's controls need no display; without one, the window's error says what to do.
check "--list-controls without a display" 0 out $'^Sat_Boost\tslider\tSat Boost\t0..2\t1.5$' "" -- \
  env -u DISPLAY -u WAYLAND_DISPLAY "$fxhost" preview $m --list-controls --set "sat boost=1.5"
check "a screenshot over an existing file" 1 err "^fxhost: old.png exists; -y replaces it$" "" -- \
  env -u DISPLAY -u WAYLAND_DISPLAY "$fxhost" preview $m --frames 1 --screenshot old.png
check "a window without a display" 1 err "^fxhost: cannot open a window: .*run it under xvfb-run -a" "" -- \
  env -u DISPLAY -u WAYLAND_DISPLAY "$fxhost" preview $m --frames 1

# --- Audio round trip: a clip with a tone of 300 Hz for half a second, then 900 Hz. Rendered from 0.5 s for six
# frames, the output carries 900 Hz (the cut is where the render starts) for as long as its video runs, within a
# frame; from a lossless .mov with PCM sound into .mp4 (re-encoded to AAC), the first half's 300 Hz.
tone='aevalsrc=sin(2*PI*if(lt(t\,0.5)\,300\,900)*t):s=48000:d=1'
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=s=32x18:r=24:d=1" -f lavfi -i "$tone" -c:v libx264 -pix_fmt yuv420p \
  -c:a aac tones.mp4
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=s=32x18:r=24:d=1" -f lavfi -i "$tone" -c:v qtrle -c:a pcm_s16le tones.mov
# audio_samples FILE: the sound decoded to mono 48 kHz 16-bit samples, into FILE.pcm.
audio_samples() {
  ffmpeg -nostdin -v error -i "$1" -map 0:a:0 -f s16le -ac 1 -ar 48000 -y "$1.pcm"
}
# tone_hz PCM: the tone's frequency from its sign changes, counted past a threshold so that the codec's quiet
# edges add no crossings.
tone_hz() {
  od -An -v -td2 "$1" | awk '{ for (i = 1; i <= NF; i++) { n++; v = $i
      if (v > 3000 || v < -3000) { s = v > 0; if (seen && s != last) c++; last = s; seen = 1 } } }
    END { printf "%.0f", c / 2 / (n / 48000) }'
}
video_seconds() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,r_frame_rate -of csv=p=0 "$1" |
    awk -F, '{ split($1, r, "/"); printf "%.4f", $2 / (r[1] / r[2]) }'
}
for case in "tones.mp4 cut.mp4 0.5 900" "tones.mov head.mp4 0 300"; do
  read -r source output start hz <<< "$case"
  "$fxhost" render $m --input "$source" --start "$start" --frames 6 --output "$output" --quiet ||
    fail "audio round trip $output: render failed"
  audio_samples "$output"
  audio=$(awk -v b="$(stat -c %s "$output.pcm")" 'BEGIN { printf "%.4f", b / 2 / 48000 }')
  video=$(video_seconds "$output")
  expect_range "audio round trip $output: sound length $audio s against the video's $video s" \
    "$(awk -v a="$audio" -v v="$video" 'BEGIN { d = a - v; print d < 0 ? -d : d }')" 0 "$(awk 'BEGIN { print 1 / 24 }')"
  expect_range "audio round trip $output: the tone" "$(tone_hz "$output.pcm")" $((hz * 95 / 100)) $((hz * 105 / 100))
done
expect_equal "audio round trip: PCM re-encoded for .mp4" \
  "$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 head.mp4)" aac

# --- A stopped render: the exit status a shell gives the signal, and what was kept of the output.
# stop SIGNAL OUTPUT [fxhost options...]: starts a long render, sends SIGNAL after its first frame; its status.
stop() {
  local signal=$1 output=$2
  shift 2
  : > stop.txt
  "$fxhost" render $m --input card.png --frames 400 --output "$output" "$@" 2> stop.txt &
  local pid=$!
  for _ in $(seq 1 300); do
    grep -q "frame 1/400" stop.txt && break
    sleep 0.1
  done
  kill "-$signal" "$pid"
  wait "$pid"
}
cp silent.mov kept.mov
stop INT kept.mov -y
expect_equal "Ctrl-C: status" $? 130
grep -Eq "^fxhost: stopped at frame [0-9]+/400; kept.mov not written, the earlier file kept$" stop.txt ||
  fail "Ctrl-C over an earlier file: $(cat stop.txt)"
cmp -s kept.mov silent.mov || fail "Ctrl-C: the earlier kept.mov was not kept"
stop TERM fresh.mov
expect_equal "SIGTERM: status" $? 143
grep -Eq "^fxhost: stopped at frame [0-9]+/400; fresh.mov not written$" stop.txt || fail "SIGTERM: $(cat stop.txt)"
[ ! -e fresh.mov ] && [ ! -e fresh.mov.part ] || fail "SIGTERM: fresh.mov or its .part was left"

finish "fxhost cli"
