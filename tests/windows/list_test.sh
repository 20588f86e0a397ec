#!/bin/sh
# The list in Wine's console, in a real terminal (tmux) at 80x25: talvorn.exe shows the
# board's conferences, takes Down (a row of two), Alt-D and F10, processes, and leaves the
# bytes that the Linux program's --apply of the same deletion leaves.
#   list_test.sh LINUX_TALVORN LINUX_MAKER WINDOWS_TALVORN WINDOWS_MAKER EMULATOR...
set -u
. "$(dirname "$0")/same_bytes.sh"
linux=$1
linux_maker=$2
windows=$3
windows_maker=$4
shift 4
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }
socket=talvorn-list-$$
work=$(mktemp -d)
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
"$linux_maker" board.linux --seed 5 >/dev/null || exit 1
"$@" "$windows_maker" board.windows --seed 5 >/dev/null || exit 1

# Waits up to `seconds` for the text; 1 when it never shows.
shows() { # text, seconds
  tries=$(( $2 * 5 ))
  while [ "$tries" -gt 0 ]; do
    tmux -L "$socket" capture-pane -p -t list >screen 2>/dev/null
    grep -qF -- "$1" screen && return 0
    sleep 0.2
    tries=$((tries - 1))
  done
  return 1
}
must_show() { # text, seconds
  shows "$@" && return 0
  echo "FAIL: the screen never showed: $1"
  cat screen
  exit 1
}
type_keys() { # tmux key names
  for key in "$@"; do
    tmux -L "$socket" send-keys -t list "$key"
    sleep 0.5
  done
}

tmux -L "$socket" new-session -d -s list -x 80 -y 25 \
  "$* $windows --config board.windows\\\\TALVORN\\\\TALVORN.CFG; echo \"exit code \$?\"; sleep 60"
must_show "Main Board" 60
must_show "F10-Process" 10
must_show " 9. Café Society" 1
type_keys Down M-d
must_show "(*D)  2. Amiga Users" 10
must_show " Deleted 1 " 1
type_keys F10
must_show "Process is complete!" 120
type_keys Enter
must_show "exit code 0" 30

printf 'delete 2\n' >edits
"$linux" --config board.linux/TALVORN/TALVORN.CFG --apply edits --yes >linux.out 2>&1 || { cat linux.out; exit 1; }

failed=0
same_boards "the list's deletion" board.linux board.windows
[ "$failed" = 0 ] && echo "ok: the list under Wine deleted conference 2 as --apply on Linux does"
exit "$failed"
