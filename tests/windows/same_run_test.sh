#!/bin/sh
# The Windows program under Wine and the Linux program, each on a copy of one sample
# board, leave the same bytes: a run with its journal and undo data, the put-back of a run
# killed half-way, and the undo of a run.
#   same_run_test.sh LINUX_TALVORN LINUX_MAKER WINDOWS_TALVORN WINDOWS_MAKER EMULATOR...
# KEEP=1 keeps the boards and says where.
set -eu
. "$(dirname "$0")/same_bytes.sh"
linux=$1
linux_maker=$2
windows=$3
windows_maker=$4
shift 4
work=$(mktemp -d)
[ -z "${KEEP:-}" ] || echo "work: $work"
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
cd "$work"
printf 'delete 3\nmove 10 before 2\nclear 7\nmove 40 before end\n' >edits
: >no-edits

failed=0
fail() { printf 'FAIL: %s\n' "$1"; failed=1; }

# Each system's board maker writes the same bytes but for the DRIVE line of TALVORN.CFG,
# which names the board's directory as that system spells it (so a copy of a board is
# made anew, never copied).
linux_board() { "$linux_maker" "$1" --seed 7 >/dev/null; }
windows_board() { $emulator "$windows_maker" "$1" --seed 7 >/dev/null; }

# Each system starts in a directory of its own, where it writes TALVORN.ERR.
mkdir linux.cwd windows.cwd
run_linux() { # board, talvorn's options
  board=$1
  shift
  (cd linux.cwd && "$linux" --config "../$board/TALVORN/TALVORN.CFG" "$@") >"$board.out" 2>&1 ||
    echo "exit $?" >>"$board.out"
}
run_windows() { # board, talvorn's options; the emulator is in $emulator
  board=$1
  shift
  # shellcheck disable=SC2086  # the emulator's words
  (cd windows.cwd && $emulator "$windows" --config "..\\$board\\TALVORN\\TALVORN.CFG" "$@") >"$board.out" 2>&1 ||
    echo "exit $?" >>"$board.out"
}
emulator="$*"
linux_board original.linux

said() { # board, words it said
  grep -qF "$2" "$1.out" || { fail "$1 did not say: $2"; cat "$1.out"; }
}

# The run, with the journal and the undo data it leaves; then its undo.
linux_board run.linux
windows_board run.windows
run_linux run.linux --apply ../edits --yes
run_windows run.windows --apply ../edits --yes
said run.windows "Process is complete!"
[ -s run.linux/WC30/TALVORN.JNA ] || fail "the run left no journal"
same_boards "the run" run.linux run.windows
run_linux run.linux --undo --yes
run_windows run.windows --undo --yes
said run.windows "The board is back as it was before the last run"
same_boards "the undo" run.linux run.windows
same_boards "the undo against the board before the run" original.linux run.linux ! -name TALVORN.LOG

# A Linux run killed at its 12th rename, while message files and the user file are half
# moved; the board as it was left is copied to each system, whose next start puts it back.
linux_board killed
strace -f -o /dev/null -e inject=renameat2:signal=KILL:when=12 \
  "$linux" --config killed/TALVORN/TALVORN.CFG --apply edits --yes >/dev/null 2>&1 || true
[ -s killed/WC30/TALVORN.JNA ] || fail "the killed run left no journal"
listing killed >a.list
listing original.linux >b.list
cmp -s a.list b.list && fail "the killed run changed no name"
linux_board put.linux
windows_board put.windows
for board in put.linux put.windows; do
  rm -rf "$board/WC30" "$board/WILDMAIL" "$board/GOMAIL"
  cp -a killed/WC30 killed/WILDMAIL killed/GOMAIL "$board/"
done
run_linux put.linux --apply ../no-edits --yes
run_windows put.windows --apply ../no-edits --yes
said put.windows "put back"
same_boards "the put-back" put.linux put.windows
same_boards "the put-back against the board before the run" original.linux put.linux ! -name TALVORN.LOG

# The same, but the BBS was used between the kill and the next start: a post went into a
# message file and a logon changed a byte of ALLUSERS.DAT (the run's new one by then).
# Both systems put nothing back, so that what the BBS wrote is kept, and say the same.
linux_board lived.linux
windows_board lived.windows
for board in lived.linux lived.windows; do
  rm -rf "$board/WC30" "$board/WILDMAIL" "$board/GOMAIL"
  cp -a killed/WC30 killed/WILDMAIL killed/GOMAIL "$board/"
  printf 'A post written after the crash\r\n' >>"$board/WC30/MSGS2/MSG002.DAT"
  printf 'Z' | dd of="$board/WC30/ALLUSERS.DAT" bs=1 seek=1000 conv=notrunc 2>/dev/null
done
run_linux lived.linux --apply ../no-edits --yes
run_windows lived.windows --apply ../no-edits --yes
same_boards "the start on a board used since" lived.linux lived.windows
said lived.windows "nothing was put back"
grep -q 'A post written after the crash' lived.windows/WC30/MSGS2/MSG002.DAT ||
  fail "the post written after the crash is gone"
[ "$(dd if=lived.windows/WC30/ALLUSERS.DAT bs=1 skip=1000 count=1 2>/dev/null)" = Z ] ||
  fail "the logon's byte of ALLUSERS.DAT is gone"
# Where TALVORN.ERR lies is spelt as each system spells a path.
said_as_one() { tr -d '\r' <"$1" | sed 's#[^ ]*[Tt][Aa][Ll][Vv][Oo][Rr][Nn]\.[Ee][Rr][Rr]#TALVORN.ERR#'; }
said_as_one lived.linux.out >a.said
said_as_one lived.windows.out >b.said
cmp -s a.said b.said || { fail "the two starts said different things"; diff a.said b.said | head -20; }

[ "$failed" = 0 ] && echo "the Windows program left the Linux program's bytes"
exit "$failed"
