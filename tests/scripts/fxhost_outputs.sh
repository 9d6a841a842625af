#!/usr/bin/env bash
# What an output may replace, and what happens to files already there: someone's OUT.part, an output that appears
# while the render runs, an earlier sequence when the new one cannot be placed whole or is shorter, and a signal
# that lands while ffmpeg is counting or being written to. The moments that matter are reached through fxhost's
# test pause (FXHOST_TEST_PAUSE=NAME:FILE: it creates FILE at NAME and waits until FILE is gone), never by timing.
#   bash fxhost_outputs.sh MODULE FXHOST
set -uo pipefail
module=$(realpath "$1")
fxhost=$(realpath "$2")

. "$(dirname "$0")/lib/common.sh"
need_ffmpeg

cp "$module" ./Orvi_Tintward.so
m=Orvi_Tintward.so
"$fxhost" testcard card.png --size 32x18 || fail "testcard"
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=s=32x18:r=24" -frames:v 4 -c:v qtrle clip.mov

# paused_at NAME: waits (bounded) for the test pause NAME's marker; false if the run ended without reaching it.
paused_at() {
  local _
  for _ in $(seq 1 600); do
    [ -e "pause.$1" ] && return 0
    kill -0 "$pid" 2> /dev/null || return 1
    sleep 0.1
  done
  return 1
}
# start_paused NAME fxhost-arguments...: the render in the background, $pid, stopped at NAME (stderr in run.txt).
start_paused() {
  local name=$1
  shift
  rm -f "pause.$name"
  FXHOST_TEST_PAUSE="$name:pause.$name" setsid "$fxhost" "$@" 2> run.txt &
  pid=$!
  paused_at "$name" || fail "$name: the render never reached the pause: $(cat run.txt)"
}
# The temporary names left in the folder, none expected.
leftovers() { find . -name '*.part' | LC_ALL=C sort | tr '\n' ' '; }

# --- Someone's OUT.part (a download, another render's) is a file like any other: never truncated nor removed.
echo "someone's download" > still.png.part
echo "someone's download" > seq_0001.png.part
echo "someone's download" > video.mov.part
echo "someone's download" > preset.json.part
for case in "still.png --input card.png" "seq_%04d.png --input clip.mov" "video.mov --input clip.mov"; do
  read -r output options <<< "$case"
  "$fxhost" render $m $options --output "$output" --quiet -y || fail "$output: render failed"
  "$fxhost" render $m $options --output "$output" --quiet 2> err.txt && fail "$output: rendered over itself without -y"
done
for part in still.png.part seq_0001.png.part video.mov.part; do
  expect_equal "$part kept" "$(cat "$part")" "someone's download"
done
[ -s still.png ] && [ -s seq_0004.png ] && [ -s video.mov ] || fail "an output is missing: $(ls)"
rm -f still.png.part seq_0001.png.part video.mov.part preset.json.part
expect_equal "no temporary left" "$(leftovers)" ""

# --- An output that appears during the render: kept without -y (and with -n), its render kept under the name
# the message gives; replaced with -y.
for case in "late.png --input card.png" "late.mov --input clip.mov" "late_%02d.png --input clip.mov"; do
  read -r output options <<< "$case"
  for flag in "" -n -y; do
    rm -f late*
    start_paused finish render $m $options --output "$output" --quiet $flag
    first=${output/\%02d/01}
    echo "appeared" > "$first"
    rm -f pause.finish
    wait "$pid"
    status=$?
    what="$output ${flag:-(no flag)}"
    if [ "$flag" = -y ]; then
      expect_equal "$what: status" "$status" 0
      [ "$(cat "$first")" != appeared ] || fail "$what: -y kept the file that appeared"
      expect_equal "$what: temporaries" "$(leftovers)" ""
      continue
    fi
    expect_equal "$what: status" "$status" 1
    expect_equal "$what: the file that appeared" "$(cat "$first")" appeared
    kept=$(sed -n "s/^fxhost: $first appeared during the render and is kept; the render is kept as //p" run.txt)
    [ -n "$kept" ] || { fail "$what: no message naming the kept render: $(cat run.txt)"; continue; }
    if [ "$output" = late_%02d.png ]; then
      for k in 1 2 3 4; do
        name=${kept/\%02d/0$k}
        [ -s "$name" ] || fail "$what: frame $k is not kept as $name: $(ls)"
        [ ! -e "late_0$k.png" ] || [ $k = 1 ] || fail "$what: frame $k was left under its final name"
      done
    else
      [ -s "$kept" ] || fail "$what: $kept is not there: $(ls)"
      ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$kept" > frames.txt 2>&1 ||
        fail "$what: $kept is not a readable picture or video"
    fi
  done
done
rm -f late*

# --- An earlier sequence: replaced with -y, its frames beyond the new count removed (up to the first gap) and
# said; put back whole when a frame cannot be placed.
ffmpeg -nostdin -v error -f lavfi -i "color=c=red:s=32x18:r=10" -frames:v 7 old_%04d.png
cp old_0007.png old_0009.png
for k in 1 2 3 4 5 6 7 9; do cp "old_000$k.png" "keep_000$k.png"; done
"$fxhost" render $m --input clip.mov --output old_%04d.png -y 2> err.txt || fail "-y over a longer sequence: $(cat err.txt)"
for k in 1 2 3 4; do cmp -s "old_000$k.png" "keep_000$k.png" && fail "-y: frame $k is still the earlier one"; done
for k in 5 6 7; do [ ! -e "old_000$k.png" ] || fail "-y: the earlier frame $k stayed"; done
cmp -s old_0009.png keep_0009.png || fail "-y: a frame past the gap was touched"
grep -q "^fxhost: removed 3 frames of an earlier render beyond the new last frame: old_0005.png to old_0007.png$" \
  err.txt || fail "-y: the removal is not said: $(cat err.txt)"

for k in 1 2 3 4 5 6 7 9; do cp "keep_000$k.png" "old_000$k.png"; done
rm old_0003.png
mkdir old_0003.png   # frame 3 cannot be replaced: a folder holds its name
"$fxhost" render $m --input clip.mov --output old_%04d.png -y 2> err.txt
expect_equal "a frame that cannot be placed: status" $? 1
grep -q "^fxhost: cannot write old_0003.png" err.txt || fail "a frame that cannot be placed: $(cat err.txt)"
for k in 1 2 4 5 6 7 9; do
  cmp -s "old_000$k.png" "keep_000$k.png" || fail "a frame that cannot be placed: the earlier frame $k was not kept"
done
[ -d old_0003.png ] || fail "a frame that cannot be placed: the folder was moved"
expect_equal "a frame that cannot be placed: temporaries" "$(leftovers)" ""
rmdir old_0003.png

# --- Signals win over the failures they cause. Ctrl-C reaches ffmpeg too (the terminal signals the whole
# group): the frame written to it then fails, and the run still ends as interrupted. ffmpeg takes the signal but
# stays blocked in the read of the frame fxhost holds back at the pause, and would leave only once its input
# ends; it is ended here, as it would end between two reads, so that the write meets a pipe nobody reads.
start_paused write render $m --input card.png --frames 3 --output signalled.mov --quiet
encoder=$(pgrep -P "$pid" | head -n 1)
kill -INT -- "-$pid"
kill -KILL "$encoder"
for _ in $(seq 1 600); do
  state=$(awk '{ print $3 }' "/proc/$encoder/stat" 2> /dev/null)
  [ -z "$state" ] || [ "$state" = Z ] && break
  sleep 0.1
done
rm -f pause.write
wait "$pid"
expect_equal "Ctrl-C while a frame is written: status" $? 130
grep -Eq "^fxhost: stopped at frame 0/3; signalled.mov not written$" run.txt ||
  fail "Ctrl-C while a frame is written: $(cat run.txt)"
# SIGTERM while ffmpeg counts the frames: noticed at once, not after the count.
start_paused count render $m --input clip.mov --output counted.png --quiet
kill -TERM "$pid"
rm -f pause.count
wait "$pid"
expect_equal "SIGTERM while frames are counted: status" $? 143
grep -Eq "^fxhost: stopped before the first frame; counted.png not written$" run.txt ||
  fail "SIGTERM while frames are counted: $(cat run.txt)"
[ ! -e signalled.mov ] && [ ! -e counted.png ] || fail "a stopped render left its output"
expect_equal "signals: temporaries" "$(leftovers)" ""

finish "fxhost outputs"
