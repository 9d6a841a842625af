# What scripts/demo renders, given the module, fxhost, the footage folder and the output folder; the test of
# README's commands (tests/scripts/readme_commands.sh) makes the same files in a scratch copy. Sourced; not a
# script of its own.
#   demo_renders MODULE FXHOST FOOTAGE OUT
# leaves in OUT:
#   testcard.png              the generated test card, 640x360
#   tintward-default.png      the plugin over it at its defaults
#   tintward-blue.png         the same keeping blue (Hue=0.62, Range=0.1)
#   tintward-studio3d.png     the same with the keyed disc in Studio 3D
#   clip.mp4                  3 s of the rocket launch as it is (H.264 and AAC), an input to try commands on
#   launch-flame.mp4          the launch, only the flame's orange kept
#   vtest-motion.mp4          walkers, the effect only where people move
#   breakdancer-sparks.mov    keyed dancer with inertia, Studio 3D and sparks, with alpha (QuickTime RLE)
#   launch-hue-sheet.png      contact sheet of Hue over the launch
demo_renders() {
  local module=$1 fxhost=$2 footage=$3 out=$4
  mkdir -p "$out"
  # -y: a second run of the demo replaces what the first one wrote.
  "$fxhost" testcard "$out/testcard.png" --size 640x360 -y
  "$fxhost" render "$module" -y --input "$out/testcard.png" --output "$out/tintward-default.png"
  "$fxhost" render "$module" -y --input "$out/testcard.png" --output "$out/tintward-blue.png" --set Hue=0.62 \
    --set Range=0.1
  "$fxhost" render "$module" -y --input "$out/testcard.png" --output "$out/tintward-studio3d.png" \
    --set Studio_3D=1 --set Scope=Person --frames 3

  # A clip to try fxhost on, as a camera or an editor would give one: the launch's last seconds, untouched.
  ffmpeg -nostdin -v error -y -ss 4 -t 3 -i "$footage/oa4_launch.webm" -c:v libx264 -pix_fmt yuv420p -c:a aac \
    "$out/clip.mp4"

  # A rocket launch (VP8, 640x360, 24 fps): the flame keeps its orange, everything else turns grey.
  "$fxhost" render "$module" -y --input "$footage/oa4_launch.webm" --start 4 --duration 3 \
    --output "$out/launch-flame.mp4" --set Hue=0.07 --set Range=0.06 --set Softness=0.04

  # People walking (MS-MPEG4 AVI, 768x576, 10 fps), in a 640x480 viewport, in "Motion" mode: the effect shows
  # only where someone moves, so walkers turn grey (a red jacket stays red) while the still scene keeps its
  # colour.
  "$fxhost" render "$module" -y --input "$footage/vtest.avi" --start 5 --duration 4 --size 640x480 \
    --output "$out/vtest-motion.mp4" --set Motion_Mode=Motion --set Hue=0 --set Range=0.08

  # The cut-out dancer (four poses with on/off alpha, cycled and moved across a transparent 640x360 frame: a
  # dash, a stop, a jump back, a stop), so that the inertia of the keyed subject, the Studio 3D relief and the
  # sparks breaking off its edges all show.
  "$fxhost" render "$module" -y --input "$footage/dancer/frame_%04d.png" --fps 24 \
    --output "$out/breakdancer-sparks.mov" --set Scope=Person --set Studio_3D=1 --set Material=Sparks \
    --set Debris=0.8 --set Hue=0.07 --set Range=0.08

  # Every hue over the launch, two seconds before the end: one frame per setting, labelled, to pick by eye.
  "$fxhost" sheet "$module" -y --input "$footage/oa4_launch.webm" --start 6.5 --sweep Hue=0..0.875:8 --frames 3 \
    --output "$out/launch-hue-sheet.png"
}
