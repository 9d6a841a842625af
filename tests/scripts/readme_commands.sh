#!/usr/bin/env bash
# README.md's commands, run as written: every command of its code blocks (indented or fenced as shell), from the
# root of a scratch copy of the repository in which scripts/demo's renders have been made, fails this test when it
# fails. The set-up commands (scripts/demo, scripts/test) and scripts/package are left out: they are what the copy
# stands for, or build a release of their own. Nothing in the work tree is changed.
#   - A command is a line of a block, joined with the lines after it while it ends in '\'; bash reads it, so a
#     comment after '#' and quotes are taken as a shell takes them. Each runs on its own, from the root.
#   - A window (fxhost preview without a counted run) runs on a virtual X server: it passes when it is still
#     running after a few seconds, or ended with status 0, and a SIGTERM then ends it.
#   - Fenced blocks marked as another language than the shell's (```bat, ```powershell, ```json, ```text) are not
#     run; HOME is a scratch folder, so a command that copies the plugin into a host's folder copies it there.
#   bash readme_commands.sh MODULE FXHOST
set -uo pipefail
module=$(realpath "$1")
fxhost=$(realpath "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
readme=${FX_README:-$root/README.md}
footage=$(realpath -m "${FOOTAGE_DIR:-$root/.cache/footage}")

if [ ! -f "$footage/oa4_launch.webm" ]; then
  echo "SKIP: no footage in $footage (scripts/fetch-footage fetches it): scripts/demo's renders need it"
  exit 77
fi
# One X server for the whole run, for the preview's window.
if [ -z "${FX_README_ON_XVFB:-}" ]; then
  command -v xvfb-run > /dev/null ||
    { echo "FAIL: xvfb-run is missing (scripts/install-deps installs xvfb)" >&2; exit 1; }
  FX_README_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
fi

# The scratch folder $work (the current one from here on), fail and finish.
. "$(dirname "$0")/lib/common.sh"

echo "== the commands of $(basename "$readme")"
# One command a record, NUL-separated: each line of a code block, continuation lines joined.
python3 - "$readme" > commands.bin << 'EOF_PY' ||
import re, sys

lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
blocks, fence, body, previous_blank = [], None, [], True
shell = {"", "sh", "bash", "shell", "console", "shell-session"}
i = 0
while i < len(lines):
    line = lines[i]
    if fence is not None:
        if line.strip().startswith(fence[0]) and line.strip().strip(fence[0][0]) == "":
            if fence[1]:
                blocks.append(body)
            fence, body = None, []
        else:
            body.append(line)
        i += 1
        previous_blank = False
        continue
    opened = re.match(r"^ {0,3}(`{3,}|~{3,})\s*([\w+-]*)", line)
    if opened:
        fence = (opened.group(1), opened.group(2).lower() in shell)
        body = []
        i += 1
        continue
    # An indented block: lines of four spaces (or a tab) after a blank line, up to the next unindented text.
    if previous_blank and re.match(r"^( {4}|\t)\S", line):
        body = []
        while i < len(lines) and (re.match(r"^( {4}|\t)", lines[i]) or lines[i].strip() == ""):
            body.append(re.sub(r"^( {4}|\t)", "", lines[i]))
            i += 1
        blocks.append(body)
        previous_blank = True
        continue
    previous_blank = line.strip() == ""
    i += 1

commands = []
for body in blocks:
    pending = ""
    for line in body:
        if pending:
            line = pending + "\n" + line
        if line.rstrip().endswith("\\"):
            pending = line
            continue
        pending = ""
        text = re.sub(r"^\s*\$ ", "", line)
        if text.strip() and not text.lstrip().startswith("#"):
            commands.append(text)
    if pending.strip():
        commands.append(pending)
sys.stdout.write("".join(c + "\0" for c in commands))
EOF_PY
  { fail "cannot read the code blocks of $readme"; finish readme_commands; }

mapfile -d '' commands < commands.bin
[ "${#commands[@]}" -gt 0 ] || fail "no command found in the code blocks of $readme"

echo "== a copy of the repository after scripts/demo"
# The files a clone has (tracked, and new ones not ignored); the build's module and fxhost copied under their
# names into build/, the folder scripts/demo builds and the README names whatever folder this build is (the
# sanitizer run's, say), the rest of the build linked (a README may name another of its programs).
copy=$work/repository
mkdir "$copy"
(cd "$root" && git ls-files -z -co --exclude-standard |
  while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
  xargs -0 cp -P --parents -t "$copy") || { fail "cannot copy the repository's files"; finish readme_commands; }
real_build=$(dirname "$module")
build=build
mkdir -p "$copy/$build/host"
for entry in "$real_build"/* "$real_build"/host/*; do
  name=${entry#"$real_build"/}
  [ "$name" = host ] || [ -e "$copy/$build/$name" ] || ln -s "$entry" "$copy/$build/$name"
done
rm -f "$copy/$build/$(basename "$module")" "$copy/$build/host/fxhost"
cp "$module" "$copy/$build/$(basename "$module")"
cp "$fxhost" "$copy/$build/host/fxhost"
mkdir -p "$copy/.cache"
ln -s "$footage" "$copy/.cache/footage"

# scripts/demo's renders into the copy's out/, as scripts/demo leaves them.
. "$root/scripts/lib/demo.sh"
(cd "$copy" && demo_renders "$build/$(basename "$module")" "$build/host/fxhost" .cache/footage out) \
  > demo.log 2>&1 || { fail "scripts/demo's renders failed: $(tail -5 demo.log)"; finish readme_commands; }

echo "== each command from the root"
# A command that installs the plugin into a host's folder under the home folder does so in a scratch one.
mkdir -p "$work/home"
export HOME=$work/home
ran=0
for command in "${commands[@]}"; do
  first=$(echo "$command" | awk 'NR == 1 { print $1 }')
  case $first in
  scripts/demo | scripts/test | scripts/package | ./scripts/demo | ./scripts/test | ./scripts/package)
    echo "  (set-up, not run) $first"
    continue
    ;;
  esac
  ran=$((ran + 1))
  shown=$(echo "$command" | tr -s ' \n\\' ' ' | cut -c1-110)
  log=$work/command-$ran.log
  # A window stays open until it is closed: one that is still up after a few seconds shows as it should.
  window='(^|[[:space:]/])fxhost[[:space:]]+preview'
  if [[ "$command" =~ $window && ! "$command" =~ --frames|--list-controls|--help ]]; then
    (cd "$copy" && exec setsid bash -c "$command") > "$log" 2>&1 < /dev/null &
    pid=$!
    for _ in $(seq 80); do
      kill -0 "$pid" 2> /dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2> /dev/null; then
      kill -TERM -- "-$pid" 2> /dev/null
      wait "$pid"
      echo "  ok (window) $shown"
    else
      wait "$pid"
      status=$?
      if [ "$status" = 0 ]; then
        echo "  ok $shown"
      else
        fail "README: '$shown' ended with status $status: $(tail -3 "$log")"
      fi
    fi
    continue
  fi
  if (cd "$copy" && timeout 300 bash -c "$command") > "$log" 2>&1 < /dev/null; then
    echo "  ok $shown"
  else
    fail "README: '$shown' failed ($?): $(tail -3 "$log")"
  fi
done
[ "$ran" -gt 0 ] || fail "README has no command beside the set-up ones"

finish readme_commands
