# shellcheck shell=bash
# Helpers shared by the end-to-end scripts that drive KORVAN's programs from the outside, without
# a terminal and in an 80 x 25 terminal under tmux. Each script sources this file from beside it:
#   source "$(dirname "$0")/tmux_support.sh"
# and calls tmux_work NAME once its arguments are read. The pane helpers work on the session "k"
# of the script's own tmux server and keep the pane's text in $screen.
# A failed check ends the script with status 1 and a message; require_tmux ends it with 77, the
# status ctest reads as a skip, where tmux is not installed.

# The folder of the test scripts, where tmux_cells.py stands.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Sets $work, a scratch folder, and $socket, a tmux server for this script alone (named after
# NAME and the process, so that parallel runs never meet); both go when the script ends.
tmux_work() {
  work=$(mktemp -d)
  socket="korvan-$1-$$-$RANDOM"
  trap cleanup EXIT
}
cleanup() { tmux -L "$socket" kill-server >/dev/null 2>&1; rm -rf "$work"; }

# Runs a program in the current folder without a terminal; sets $status, $out and $err.
run() {
  "$@" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}
# Runs a program as run does, its standard output a full disk, or a pipe whose reader has gone
# before the program starts; sets $status (128 + the signal when one killed it) and $err.
run_to_full() {
  "$@" </dev/null >/dev/full 2>"$work/err"
  status=$?
  err=$(cat "$work/err")
}
run_to_closed_pipe() {
  python3 -c '
import os, subprocess, sys
reader, writer = os.pipe()
os.close(reader)
code = subprocess.call(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=writer)
sys.exit(code if code >= 0 else 128 - code)' "$@" 2>"$work/err"
  status=$?
  err=$(cat "$work/err")
}
expect_status() {
  [ "$status" -eq "$1" ] || fail "$2: status $status, expected $1; stderr: $err"
}

require_tmux() {
  command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 77; }
}
# Sets $terminal_type: tmux's own where this machine has its description, else screen's.
pick_terminal_type() {
  terminal_type=tmux-256color
  infocmp "$terminal_type" >/dev/null 2>&1 || terminal_type=screen-256color
}

tm() { tmux -L "$socket" "$@"; }
# Starts the launcher $3 with TERM=$2 in the folder $1 as session "k"; when it ends, the pane
# shows "launcher-status=" and its exit status.
start_launcher() {
  tm -f /dev/null new-session -d -s k -x 80 -y 25 -c "$1" \
    "TERM=$2 '$3'; echo \"launcher-status=\$?\"; sleep 60"
}

screen=""
capture() { screen=$(tm capture-pane -p -t k); }
# Waits up to $3 seconds (10 unless given) until the pane holds the fixed text $1 and, when
# given, no longer $2.
wait_for() {
  local i tenths=$((${3:-10} * 10))
  for ((i = 0; i < tenths; i++)); do
    capture
    if grep -qF -- "$1" <<<"$screen" && { [ -z "${2:-}" ] || ! grep -qF -- "$2" <<<"$screen"; }; then
      return 0
    fi
    sleep 0.1
  done
  fail "waited for '$1'${2:+ without '$2'}; the pane shows:
$screen"
}
# Waits until the cursor stands at the 0-based row and column: a field discards keys typed
# before it opens, so each entry is sent only then.
wait_cursor() {
  local i at
  for ((i = 0; i < 100; i++)); do
    at=$(tm display -p -t k '#{cursor_y} #{cursor_x}')
    [ "$at" = "$1 $2" ] && return 0
    sleep 0.1
  done
  capture
  fail "the cursor stays at $at, expected $1 $2; the pane shows:
$screen"
}
# Row r (0-based) of the last capture.
row() { sed -n "$(($1 + 1))p" <<<"$screen"; }
# Checks the text at a 0-based row and column of the last capture.
expect_at() {
  local r=$1 c=$2 text=$3
  [ "$(row "$r" | cut -c$((c + 1))-$((c + ${#text})))" = "$text" ] ||
    fail "row $r, column $c: '$(row "$r")', expected '$text'"
}
# Types the value $1 (none when empty) into the field at the cursor, then ENTER, and waits for
# the cursor at the next field's row $2 and column $3.
enter_field() {
  [ -n "$1" ] && tm send-keys -t k -l "$1"
  tm send-keys -t k Enter
  wait_cursor "$2" "$3"
}
