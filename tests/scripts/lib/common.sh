# Shared by the script tests that count their failures and report them all at the end. Sourced by them
# (`. "$(dirname "$0")/lib/common.sh"`) once their own arguments are read; it
#   - sets script_lib to this folder (for lib/png.py and the like), before leaving the caller's folder;
#   - makes a scratch folder, $work, removed on exit, and moves into it;
#   - keeps llvmpipe to two threads unless LP_NUM_THREADS says otherwise (the suite shares a few cores);
#   - gives fail, expect_equal and expect_range, which count into $failures and go on;
#   - need_ffmpeg, for the tests that cannot run without ffmpeg and ffprobe;
#   - and finish NAME, the last line of a test: its exit status from the count.
# Not a test of its own: it lives in lib/ so that tests/CMakeLists.txt does not register it.

script_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}

# need_ffmpeg: ends the test (status 1) unless ffmpeg and ffprobe are on PATH.
need_ffmpeg() {
  if ! command -v ffmpeg > /dev/null || ! command -v ffprobe > /dev/null; then
    echo "ffmpeg is missing (scripts/install-deps installs it)" >&2
    exit 1
  fi
}

# fail MESSAGE...: one failed check, said on stderr; the test goes on.
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect_equal WHAT ACTUAL EXPECTED
expect_equal() {
  [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}

# expect_range WHAT VALUE LOW HIGH (inclusive, decimals allowed)
expect_range() {
  awk -v v="$2" -v lo="$3" -v hi="$4" 'BEGIN { exit !(v + 0 >= lo + 0 && v + 0 <= hi + 0) }' ||
    fail "$1: got $2, expected $3 .. $4"
}

# finish NAME: ends the test, with status 1 and the count when a check failed, else with NAME's all-clear.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "$1: all checks passed"
  exit 0
}
