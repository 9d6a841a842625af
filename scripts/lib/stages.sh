# Stage times for scripts/test's closing table. Sourced by scripts/test and the scripts it runs; not a script of
# its own.
#   timed NAME COMMAND...   runs COMMAND and appends "NAME<TAB>seconds<TAB>status" to $FX_STAGE_TIMES when that
#                           names a file (scripts/test sets it; run alone, a script times nothing)
#   stage_table             prints the table of that file, with the total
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
