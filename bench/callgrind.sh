#!/usr/bin/env bash
# The module's own CPU instructions per steady-state frame, counted by callgrind (the GL driver excluded).
# usage: bench/callgrind.sh BUILD_DIR [PROFILE] [OUT_DIR]
# Writes OUT_DIR/callgrind.txt (first line: instructions per frame), which fxbench then reports.
set -euo pipefail
build=${1:?build dir}
profile=${2:-default}
out=${3:-out/bench}
frames=4
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
profile_file="$out/callgrind.$profile.out"
# A wide viewport keeps the analysis field small; the module's CPU work does not depend on the size.
LP_NUM_THREADS=0 valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$profile_file" \
    "$build/bench/fxbench" --callgrind-frames "$frames" --sizes 256x16 --profiles "$profile" >/dev/null 2>"$out/callgrind.log"
python3 "$here/callgrind_split.py" "$profile_file" Orvi_Tintward.so "$frames" | tee "$out/callgrind.txt"
