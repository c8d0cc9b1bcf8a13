#!/usr/bin/env bash
# A program that crashes while it holds the terminal (segmentation fault, bus error, arithmetic
# fault, illegal instruction, abort) gives the terminal back to the shell and still dies of
# the crash; in a sanitizer build the sanitizer's report takes the place of the death.
# Usage: terminal_crash_tmux.sh path/to/terminal_crash
# Exits 0 when every check passes, 1 with a message otherwise; where tmux is missing, 77 (a
# skip), or 1 under CI=true.
set -u
source "$(dirname "$0")/tmux_support.sh"

crasher=${1:?usage: terminal_crash_tmux.sh path/to/terminal_crash}
crasher=$(cd "$(dirname "$crasher")" && pwd)/$(basename "$crasher")
[[ -x $crasher ]] || fail "not an executable: $crasher"
require_tmux
pick_terminal_type
tmux_work crash
base=$socket

# The interactive shell would put back the tty modes of a job that a signal killed; the
# non-interactive one of this script leaves them as the program left them.
cat >"$work/crash.sh" <<SCRIPT
'$crasher' "\$1" 2> report
echo crash-status=\$?
stty -g | cmp -s - cooked && echo tty-cooked || echo tty-raw
SCRIPT

# kind | signal number
cases=("segv 11" "bus 7" "fpe 8" "ill 4" "abrt 6")
for case in "${cases[@]}"; do
  read -r kind signal <<<"$case"
  socket="$base-$kind"  # a server of its own per case, so that no restart meets the last one
  tm -f /dev/null new-session -d -s k -x 80 -y 25 -c "$work" \
    "env -i HOME=\"$HOME\" PATH=\"$PATH\" TERM=$terminal_type LANG=C.UTF-8 PS1='shell> ' bash --norc --noprofile"
  wait_for 'shell>'
  tm send-keys -t k "ulimit -c 0; stty -g > cooked; clear" Enter
  tm send-keys -t k "bash crash.sh $kind" Enter
  wait_for "Crash test ($kind): press a key"
  [ "$(tm display -p -t k '#{cursor_flag}')" = 0 ] || fail "$kind: the crash screen should hide the cursor"
  tm send-keys -t k x
  wait_for "tty-"
  status=$(grep -o 'crash-status=[0-9]*' <<<"$screen" | cut -d= -f2)
  if grep -q 'Sanitizer' "$work/report"; then
    [ "$status" -ne 0 ] || fail "$kind: the sanitizer reported, yet the status is 0"
  else
    [ "$status" -eq $((128 + signal)) ] ||
      fail "$kind: status $status, expected death by signal $signal ($((128 + signal))); stderr: $(cat "$work/report")"
  fi
  grep -q 'tty-cooked' <<<"$screen" || fail "$kind: the terminal should be back in the shell's modes"
  [ "$(tm display -p -t k '#{cursor_flag}')" = 1 ] || fail "$kind: the cursor should be visible again"
  rm -f "$work/cooked" "$work/report"
  tm kill-server >/dev/null 2>&1
done
echo "the terminal was given back after every crash"
