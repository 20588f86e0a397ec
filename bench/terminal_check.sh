#!/usr/bin/env bash
# The same run in a real terminal: build/talvorn under tmux (80x25) on the benchmark's
# large board, making the benchmark's edits with the keys the benchmark chose, timed from
# F10 to "Process is complete!". A twin board is processed through the scripted console
# (talvorn_bench --whole-run) for comparison, and both boards must come out the same.
# The terminal may only be slower by the exploding windows' fixed pauses (15 ms a step).
#
#   bench/terminal_check.sh [--quick] [--users N] [--no-deletions] [--quick-windows] [--keep]
#
# --quick-windows puts QUICK in both boards' TALVORN.CFG: windows open at once.
# Needs tmux and a build of the talvorn and talvorn_bench targets in $BUILD (default
# build). Not part of `make test`: it takes a minute or two.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-build}
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
BENCH="$BUILD/bench/talvorn_bench"
TALVORN="$BUILD/talvorn"
STEP_MS=15
KEEP=0
QUICK_WINDOWS=0
SIZE_OPTIONS=()
EDIT_OPTIONS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) SIZE_OPTIONS+=(--quick) ;;
    --users) SIZE_OPTIONS+=(--users "$2"); shift ;;
    --no-deletions) EDIT_OPTIONS+=(--no-deletions) ;;
    --keep) KEEP=1 ;;
    --quick-windows) QUICK_WINDOWS=1 ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) echo "terminal_check: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

command -v tmux >/dev/null || { echo "terminal_check: tmux is not installed" >&2; exit 2; }
for program in "$BENCH" "$TALVORN"; do
  [ -x "$program" ] || { echo "terminal_check: $program is missing; build it first (cmake --build $BUILD --target talvorn talvorn_bench)" >&2; exit 2; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/talvorn-terminal-check-XXXXXX")
SOCKET="talvorn-check-$$"
cleanup() {
  tmux -L "$SOCKET" kill-server 2>/dev/null || true
  if [ "$KEEP" = 1 ]; then echo "boards kept in $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

# Milliseconds from bash itself ($EPOCHREALTIME), without starting a process.
now_ms() {
  local t=${EPOCHREALTIME/[.,]/}
  echo $(( t / 1000 ))
}
pane() { tmux -L "$SOCKET" capture-pane -p -t check; }
# A pipe nobody writes to: reading it with a timeout sleeps without starting a process.
exec {IDLE_FD}<> <(:)
# Polls the pane every 20 ms until it shows the text; fails after the given seconds.
# One tmux call a look and no other process, so the polling takes little from the run.
wait_for() {
  local text=$1 seconds=$2 deadline screen
  deadline=$(( $(now_ms) + seconds * 1000 ))
  for (( ; ; )); do
    screen=$(pane)
    [[ $screen == *"$text"* ]] && return 0
    if [ "$(now_ms)" -gt "$deadline" ]; then
      echo "terminal_check: \"$text\" did not appear; the screen was:" >&2
      echo "$screen" >&2
      return 1
    fi
    read -rt 0.02 -u "$IDLE_FD" || :
  done
}
# Waits until the pane stops changing (the program has worked through the keys sent).
wait_still() {
  local before after
  before=$(pane)
  for _ in $(seq 1 600); do
    sleep 0.3
    after=$(pane)
    [ "$after" = "$before" ] && return 0
    before=$after
  done
  echo "terminal_check: the screen never settled" >&2
  return 1
}

echo "Making two copies of the large board in $WORK ..."
"$BENCH" --prepare "$WORK/terminal" --keys-out "$WORK/keys.txt" "${SIZE_OPTIONS[@]}" "${EDIT_OPTIONS[@]}" >/dev/null
"$BENCH" --prepare "$WORK/scripted" --keys-out "$WORK/keys-twin.txt" "${SIZE_OPTIONS[@]}" "${EDIT_OPTIONS[@]}" >/dev/null
cmp -s "$WORK/keys.txt" "$WORK/keys-twin.txt" || { echo "terminal_check: the twin boards need different keys" >&2; exit 1; }
if [ "$QUICK_WINDOWS" = 1 ]; then
  for board in terminal scripted; do printf 'QUICK\r\n' >> "$WORK/$board/TALVORN/TALVORN.CFG"; done
fi

# Everything before F10 edits; F10 processes; the last key closes the completion window.
mapfile -t KEYS < "$WORK/keys.txt"
EDIT_KEYS=()
for key in "${KEYS[@]}"; do
  [ "$key" = F10 ] && break
  EDIT_KEYS+=("$key")
done
echo "Edits: ${#EDIT_KEYS[@]} keys, then F10"

ln -s "$TALVORN" "$WORK/terminal/TALVORN/talvorn"
tmux -L "$SOCKET" -f /dev/null new-session -d -s check -x 80 -y 25 \
  "cd '$WORK/terminal' && LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color ./TALVORN/talvorn; echo EXIT=\$?; sleep 600"
wait_for "Process  " 20   # the key help on the bottom row
wait_for "  0. " 20       # the conference list

for (( i = 0; i < ${#EDIT_KEYS[@]}; i += 40 )); do
  tmux -L "$SOCKET" send-keys -t check "${EDIT_KEYS[@]:i:40}"
  sleep 0.05
done
wait_still

start=$(now_ms)
tmux -L "$SOCKET" send-keys -t check F10
wait_for "Process is complete!" 900
finish=$(now_ms)
terminal_ms=$(( finish - start ))
tmux -L "$SOCKET" send-keys -t check Enter
wait_for "EXIT=" 30
pane | grep -q "EXIT=0" || { echo "terminal_check: the program did not end with exit code 0" >&2; pane >&2; exit 1; }
if [ -e "$WORK/terminal/talvorn.err" ]; then
  echo "terminal_check: the terminal run reported errors:" >&2
  cat "$WORK/terminal/talvorn.err" >&2
  exit 1
fi

echo "Processing the twin board through the scripted console ..."
scripted=$("$BENCH" --whole-run "$WORK/scripted" "${SIZE_OPTIONS[@]}" "${EDIT_OPTIONS[@]}")
scripted_ms=$(echo "$scripted" | sed -n 's/^f10_to_complete_ms=//p')
steps=$(echo "$scripted" | sed -n 's/^exploding_steps=//p')

# The boards must agree; TALVORN.CFG names its own board, TALVORN.LOG carries the date,
# the journal names files by their place on the disk and the lock file holds a process id.
differences=$(diff -rq -x TALVORN.CFG -x TALVORN.LOG -x talvorn -x 'TALVORN.JN?' -x TALVORN.LCK \
  "$WORK/terminal" "$WORK/scripted" || true)
strip_dates() { grep -v '^Date: ' "$1"; }
if ! diff -q <(strip_dates "$WORK/terminal/TALVORN/TALVORN.LOG") <(strip_dates "$WORK/scripted/TALVORN/TALVORN.LOG") >/dev/null; then
  differences+=$'\n'"TALVORN.LOG differs"
fi

awk -v t="$terminal_ms" -v s="$scripted_ms" -v n="$steps" -v step="$STEP_MS" -v diff="$differences" 'BEGIN {
  # The exploding windows cost the terminal their pauses and the drawing of the frame of each
  # step (about a millisecond through tmux); the look at the pane every 20 ms and the
  # sleeps overshooting add a little more: 5% of the run or 100 ms.
  windows = n * step
  drawing = n * 1
  slack = s * 0.05 > 100 ? s * 0.05 : 100
  extra = t - s
  printf "From F10 to \"Process is complete!\"\n"
  printf "  terminal (tmux, 80x25)        %9.1f ms\n", t
  printf "  scripted console (twin board) %9.1f ms\n", s
  printf "  difference                    %9.1f ms\n", extra
  printf "  exploding-window pauses       %9.1f ms (%d steps of %d ms)\n", windows, n, step
  printf "  beyond the pauses             %9.1f ms (allowed: %.0f ms to draw the steps + %.0f ms)\n", extra - windows, drawing, slack
  same = diff == ""
  printf "  boards after the runs         %s\n", same ? "the same" : "DIFFERENT:\n" diff
  pass = same && extra <= windows + drawing + slack
  printf "%s\n", pass ? "PASS" : "FAIL"
  exit pass ? 0 : 1
}'
