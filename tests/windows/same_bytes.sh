# Sourced by the tests that hold a Windows run's board against a Linux run's: two boards
# hold the same names and bytes, but for TALVORN.CFG (its DRIVE line names the board's
# directory as each system spells it), the lock (a process id), the log's date and the
# run's identity (in the journal, with its start time and line seals, and in the name of
# each aside directory's mark), which differ between any two runs.
#   same_boards WHAT BOARD_A BOARD_B [find's words for more names left out]
# adds a FAIL line for each difference and sets failed=1.

masked() { # file
  case "$1" in
    */RUN[0-9A-F]*) sed 's/[0-9A-Fa-f]\{16\}/ID/g' "$1" ;;
    */TALVORN.LOG) sed 's/^Date: .*/Date:/' "$1" ;;
    */TALVORN.JN?) sed -e 's/ ~[0-9a-f]\{16\}\r$//' -e 's/^run [0-9a-f]*/run/' -e 's/^begun [0-9]*/begun/' "$1" ;;
    *) cat "$1" ;;
  esac
}
listing() { # board, find's words for names left out
  board=$1
  shift
  (cd "$board" && find . ! -name . ! -name TALVORN.CFG ! -name TALVORN.LCK "$@" | sed 's/RUN[0-9A-F]\{16\}$/RUN-ID/' |
    LC_ALL=C sort)
}
# The file a listed name stands for.
spelled() { # board, listed name
  case "$2" in
    *RUN-ID) set -- "$1/${2%RUN-ID}"RUN*; printf '%s' "$1" ;;
    *) printf '%s' "$1/$2" ;;
  esac
}
same_boards() { # what, board a, board b, find's words
  what=$1
  a=$2
  b=$3
  shift 3
  listing "$a" "$@" >a.list
  listing "$b" "$@" >b.list
  if ! cmp -s a.list b.list; then
    printf 'FAIL: %s: the boards hold different names\n' "$what"
    diff a.list b.list | head -20
    failed=1
    return
  fi
  while read -r name; do
    [ -f "$(spelled "$a" "$name")" ] || continue
    masked "$(spelled "$a" "$name")" >a.masked
    masked "$(spelled "$b" "$name")" >b.masked
    cmp -s a.masked b.masked || { printf 'FAIL: %s: %s differs\n' "$what" "$name"; failed=1; }
  done <a.list
}
