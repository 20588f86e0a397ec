#!/bin/sh
# The Windows console backend in Wine's console, in a real terminal (tmux): the frame
# shows with its code page 437 glyphs, centred; typed keys arrive as PC key words; Enter
# ends it (Wine's console in a terminal passes no lone Esc on); Ctrl-C is a key or, where
# the console makes it the Ctrl-C event (Wine's in a terminal does), ends the program as
# SIGINT does on Linux.
#   console_test.sh CONSOLE_SMOKE EMULATOR...
set -u
smoke=$1
shift
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }
socket=talvorn-wine-$$
out=$(mktemp)
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -f "$out"' EXIT

start() { # session, the emulator
  session=$1
  shift
  tmux -L "$socket" new-session -d -s "$session" -x 100 -y 30 "$* $smoke; echo \"exit code \$?\"; sleep 60"
}
# Waits up to `seconds` for the text; 1 when it never shows.
shows() { # session, text, seconds
  tries=$(( $3 * 5 ))
  while [ "$tries" -gt 0 ]; do
    tmux -L "$socket" capture-pane -p -t "$1" >"$out" 2>/dev/null
    grep -qF -- "$2" "$out" && return 0
    sleep 0.2
    tries=$((tries - 1))
  done
  return 1
}
must_show() { # session, text, seconds
  shows "$@" && return 0
  echo "FAIL: the screen never showed: $2"
  cat "$out"
  exit 1
}
type_keys() { # session, tmux key names
  session=$1
  shift
  for key in "$@"; do
    tmux -L "$socket" send-keys -t "$session" "$key"
    sleep 0.3
  done
}

frame="╔══╗ Win32 console ☺ café"
start keys "$@"
must_show keys "$frame" 60
# 100 columns: the 80 of the screen start at the eleventh.
grep -q "^           $frame" "$out" || { echo "FAIL: the screen is not centred"; cat "$out"; exit 1; }
type_keys keys a Up F1 M-d
for word in "key 0061" "key 4800" "key 3B00" "key 2000"; do must_show keys "$word" 5; done
type_keys keys Enter
must_show keys "exit code 0" 10

start ctrl_c "$@"
must_show ctrl_c "$frame" 60
type_keys ctrl_c C-c
if shows ctrl_c "key 0003" 5; then
  type_keys ctrl_c Enter
  must_show ctrl_c "exit code 0" 10
else
  must_show ctrl_c "exit code 130" 5
fi
echo "ok: the frame, four keys, the way out and Ctrl-C"
