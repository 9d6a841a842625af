# Stage times for scripts/test's closing table, and what its ctest runs share. Sourced by scripts/test and the
# scripts it runs; not a script of its own.
#   timed NAME COMMAND...   runs COMMAND and appends "NAME<TAB>seconds<TAB>status" to $FX_STAGE_TIMES when that
#                           names a file (scripts/test sets it; run alone, a script times nothing)
#   stage_table             prints the table of that file, with the total
#   test_jobs               how many tests ctest runs at once: the cores and two more (TEST_JOBS overrides it). Many
#                           tests spend part of their time waiting (on ffmpeg, Wine, Xvfb, a render they paused, the
#                           driver's threads), so one per core leaves the machine idle in those moments
#   seed_test_costs BUILD SUITE
#                           gives a build that has never run its tests the times they took in a full run, kept in
#                           scripts/lib/test-costs/SUITE.txt, so that ctest starts the longest first and the last
#                           minutes are not one long test running alone; ctest keeps the build's own times after.
#                           The soak stands first in them: it takes three slots (tests/soak/CMakeLists.txt), which
#                           would otherwise free up only at the end of the run
timed() {
  local name=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  if [ -n "${FX_STAGE_TIMES:-}" ]; then
    printf '%s\t%d\t%d\n' "$name" $((SECONDS - start)) "$status" >> "$FX_STAGE_TIMES"
  fi
  return "$status"
}

stage_table() {
  [ -s "${FX_STAGE_TIMES:-}" ] || return 0
  awk -F'\t' '
    { printf "  %-40s %6d s  %5.1f min%s\n", $1, $2, $2 / 60, $3 == 0 ? "" : "  (failed)"; total += $2 }
    END { printf "  %-40s %6d s  %5.1f min\n", "total", total, total / 60 }' "$FX_STAGE_TIMES"
}

test_jobs() {
  echo "${TEST_JOBS:-$(($(nproc) + 2))}"
}

seed_test_costs() {
  local build=$1 suite=$2
  local kept
  kept=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/test-costs/$suite.txt
  if [ -f "$kept" ] && [ ! -f "$build/Testing/Temporary/CTestCostData.txt" ]; then
    mkdir -p "$build/Testing/Temporary"
    cp "$kept" "$build/Testing/Temporary/CTestCostData.txt"
  fi
}
