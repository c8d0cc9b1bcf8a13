#!/usr/bin/env bash
# End-to-end check of the terminal back end: runs the console demo from a shell inside a
# detached tmux session and checks what a person would see and which key codes arrive.
# Usage: terminal_keys_tmux.sh path/to/console_demo
# Exits 0 when every check passes, 1 with a message otherwise; where tmux is missing, 77 (a
# skip), or 1 under CI=true.
set -u

demo=${1:?usage: terminal_keys_tmux.sh path/to/console_demo}
demo=$(cd "$(dirname "$demo")" && pwd)/$(basename "$demo")
[[ -x $demo ]] || { echo "not an executable: $demo"; exit 1; }
source "$(dirname "$0")/tmux_support.sh"
require_tmux
pick_terminal_type

# A server of its own per pane, so that parallel runs and restarts never meet.
socket_base="korvan_keys_$$_$RANDOM"
panes=0
socket="${socket_base}_$panes"
work=$(mktemp -d)
trap 'for ((n = 0; n <= panes; n++)); do tmux -L "${socket_base}_$n" kill-server >/dev/null 2>&1; done; rm -rf "$work"' EXIT
cat >"$work/tmux.conf" <<EOF
set -g default-terminal "$terminal_type"
set -g status off
set -g escape-time 0
EOF

# A failed check is counted and shown with the pane, and the checks go on.
failures=0
fail() {
  echo "FAIL: $*"
  echo "----- pane -----"
  tm capture-pane -p -t k 2>/dev/null | sed 's/[[:space:]]*$//'
  echo "----------------"
  failures=$((failures + 1))
}
# Waits for the whole screen of wait_for_screen's expectations; a failure says WHAT ($1) and
# what was missing.
expect_screen() {
  local what=$1
  shift
  screen_shows "$@" || fail "$what:
$screen_unmet"
}
# Waits for a row matching the extended regular expression $1.
expect() { expect_screen "$2 (looked for: $1)" matches "$1"; }

# A fresh pane running a plain shell, of the given size.
new_pane() {
  tm kill-server >/dev/null 2>&1
  panes=$((panes + 1))
  socket="${socket_base}_$panes"
  tm -f "$work/tmux.conf" new-session -d -s k -x "$1" -y "$2" \
    "env -i HOME=\"$HOME\" PATH=\"$PATH\" TERM=$terminal_type LANG=C.UTF-8 PS1='shell> ' bash --norc --noprofile"
  screen_shows matches '^shell>' || { fail "the shell in tmux did not start"; exit 1; }
  tm send-keys -t k "stty -g > $work/cooked" Enter
  tm send-keys -t k clear Enter
}

# Starts the demo from the shell, with extra environment settings in $1, and waits for its
# screen (or for the pattern $2).
start_demo() {
  keys_read=0
  tm send-keys -t k "clear; $1 '$demo'" Enter
  screen_shows matches "${2:-KORVAN console demo}" || { fail "the demo did not start ($1)"; return 1; }
}
# The demo's process: the shell's one child.
demo_process() { pgrep -P "$(tm display -p -t k '#{pane_pid}')" | head -n 1; }
# Waits until the process $1 has read more than $2 bytes in all: a key sent to it has been
# taken from the terminal.
wait_read_beyond() {
  local i bytes
  for ((i = 0; i < 10 * screen_deadline; i++)); do
    bytes=$(sed -n 's/^rchar: //p' "/proc/$1/io" 2>/dev/null)
    ((${bytes:-0} > $2)) && return 0
    sleep 0.1
  done
  fail "the demo did not read the key"
}

# Sends a key (tmux key name, or -l and literal bytes) and checks the code the demo reports.
check_key() {
  local expected=$1 what=$2
  shift 2
  tm send-keys -t k "$@"
  keys_read=$((keys_read + 1))
  expect "^  Key $keys_read: $expected\$" "$what should arrive as $expected"
  keys_read=$(row 10 | sed -n 's/^  Key \([0-9]*\):.*/\1/p')
  keys_read=${keys_read:-0}
}

# Checks that the demo has ended with the given exit status, leaving the shell's tty modes and
# a visible cursor.
check_ended() {
  local status=$1 what=$2
  screen_shows matches '^shell>' || { fail "$what: the demo should end"; return; }
  # Bash drops the rest of a command line whose program died of Ctrl-C, so ask afterwards.
  tm send-keys -t k "echo demo-exit=\$?" Enter
  expect "^demo-exit=$status\$" "$what: the demo should end with status $status"
  tm send-keys -t k "stty -g | cmp -s - $work/cooked && echo tty-cooked || echo tty-raw" Enter
  expect_screen "$what: the terminal should be back in its shell modes, with a visible cursor" \
    matches '^tty-cooked' pane '#{cursor_flag}' 1
}

# ---- Screen, colours, cursor, normal screen ----
new_pane 80 25
start_demo ""
expect_screen "the demo's first screen: the normal screen, PC glyphs in UTF-8, 0x1F bright white on blue, 0x4F on red, 0x70 black on light grey, the cursor at row 10, column 30" \
  pane '#{alternate_on}' 0 \
  has 'Glyphs: ╔══╗ ┌──┐ ░▒▓█ éèà ßπ' \
  codes $'\e\\[97m\e\\[44m  KORVAN' \
  codes $'\e\\[41m  ║  Error box' \
  codes $'\e\\[30m\e\\[47m Status row' \
  cursor 10 30 \
  pane '#{cursor_flag}' 1

# ---- Keys ----
# expected code | what | what tmux sends
key_cases=(
  "0x4800|Up|Up" "0x5000|Down|Down" "0x4B00|Left|Left" "0x4D00|Right|Right"
  "0x3B00|F1|F1" "0x5200|Ins|IC" "0x5300|Del|DC"
  "0x0008|Backspace|BSpace" "0x0008|Ctrl-H|C-h" "0x000D|Enter|Enter" "0x000D|Ctrl-J|C-j"
  "0x0061|a|a" "0x0041|A|A" "0x0082|é typed in UTF-8|-l é" "0x4700|Home (not End)|Home"
  "0x4900|PgUp|PPage" "0x3F00|F5|F5"
  "0x4800|ESC [ A|-l \e[A" "0x4800|ESC O A|-l \eOA" "0x3B00|ESC O P|-l \eOP"
  "0x3B00|ESC [ 1 1 ~|-l \e[11~" "0x3B00|ESC [ [ A|-l \e[[A" "0x5200|ESC [ 2 ~|-l \e[2~"
  "0x5300|ESC [ 3 ~|-l \e[3~" "0x0031|keypad 1 in application mode|-l \eOq"
  "0x000D|keypad Enter in application mode|-l \eOM"
)
for case in "${key_cases[@]}"; do
  IFS='|' read -r expected what sent <<<"$case"
  if [[ $sent == "-l "* ]]; then
    check_key "$expected" "$what" -l "$(printf '%b' "${sent#-l }")"
  else
    check_key "$expected" "$what" "$sent"
  fi
done

# Esc alone arrives as Esc once the short wait for the rest of a sequence is over. How short
# that wait is cannot be checked here without timing the machine, which a loaded machine
# defeats; the back end sets it in one place.
check_key 0x001B "Esc alone" Escape

# Sequences that map to no key (Ctrl-Up, and two that no terminal description knows) are
# dropped whole: the next key is z, not Esc followed by characters.
for sequence in '\e[1;5A' '\e[99~' '\eO5Z'; do
  tm send-keys -t k -l "$(printf '%b' "$sequence")"
  check_key 0x007A "z after the unknown sequence $sequence" z
done

# key_waiting sees a key typed during a pause and leaves it to be read; without one it says no.
tm send-keys -t k k x
expect_screen "a key typed during the pause should be seen waiting, then read" \
  matches '^  Waiting: yes' matches "^  Key $((keys_read + 2)): 0x0078"
keys_read=$((keys_read + 2))
tm send-keys -t k k
keys_read=$((keys_read + 1))
expect_screen "without typed keys nothing should be waiting" \
  matches "^  Key $keys_read: 0x006B\$" matches '^  Waiting: no'

# ---- Resizing ----
tm resize-window -t k -x 80 -y 24
expect_screen "an 80 x 24 terminal should show the enlarge message alone, without a cursor" \
  matches '^KORVAN needs at least 80 x 25; this terminal is 80 x 24\. Please enlarge it\.' \
  lacks 'console demo' \
  pane '#{cursor_flag}' 0
# The README tells a newcomer the size needed and quotes this notice word for word.
readme="$(dirname "$0")/../README.md"
notice=$(tm capture-pane -p -t k | head -n 1 | sed 's/ *$//')
grep -qF "at least 80 × 25" "$readme" || fail "the README does not say the terminal must be at least 80 × 25"
tr '\n' ' ' <"$readme" | tr -s ' ' | grep -qF "\"$notice\"" || fail "the README does not quote the notice: $notice"
# A key pressed while the terminal is too small is dropped; the terminal grows only once the
# demo has taken it.
demo_pid=$(demo_process)
read_so_far=$(sed -n 's/^rchar: //p' "/proc/$demo_pid/io")
tm send-keys -t k q
wait_read_beyond "$demo_pid" "$read_so_far"
tm resize-window -t k -x 80 -y 25
expect_screen "the whole screen should return at 80 x 25" \
  has 'Status row: black on light grey' has 'Error box: bright white on red'
check_key 0x0062 "b after a key pressed while too small (which is dropped)" b

tm resize-window -t k -x 100 -y 30
expect_screen "a larger terminal should still show the grid at the top left, the rows below it blank" \
  at 24 0 " Status row: black on light grey" blank 25 29
tm resize-window -t k -x 80 -y 25
expect '^ Status row' "back at 80 x 25 the grid should show"

# ---- Video mode reset, then the screen comes back and keys still work ----
check_key 0x0072 "r" r
expect_screen "after a video reset the screen should stay normal" has 'KORVAN console demo' pane '#{alternate_on}' 0
check_key 0x4800 "Up after a video reset" Up

# ---- End, in each form terminals send it; the last screen stays visible ----
check_key 0x4F00 "End" End
check_ended 0 "End"
expect_screen "the last screen should stay visible after the end" has 'Error box: bright white on red'
for sequence in '\e[4~' '\eOF' '\e[F' '\e[8~'; do
  start_demo "" || continue
  check_key 0x4F00 "End as $sequence" -l "$(printf '%b' "$sequence")"
  check_ended 0 "End as $sequence"
done

# ---- Signals leave a cooked terminal ----
start_demo ""
tm send-keys -t k C-c
check_ended 130 "Ctrl-C"

start_demo ""
demo_pid=$(demo_process)
if [[ -n $demo_pid ]]; then
  kill -TERM "$demo_pid"
  check_ended 143 "SIGTERM"
else
  fail "could not find the demo's process"
fi

# ---- Fewer colours, no colours, no UTF-8 ----
start_demo "TERM=xterm"
expect_screen "with 8 colours, bright white should be bold white" codes $'\e\\[1m\e\\[37m\e\\[44m  KORVAN'
check_key 0x4800 "Up with TERM=xterm" Up
check_key 0x4F00 "End with TERM=xterm" End
check_ended 0 "TERM=xterm"

start_demo "TERM=vt100"
expect_screen "without colours, 0x70 should be reverse video and 0x1F not" \
  codes $'\e\\[7m Status row' has 'KORVAN console demo' no-codes $'\e\\[7m.*KORVAN'
check_key 0x4F00 "End with TERM=vt100" End
check_ended 0 "TERM=vt100"

start_demo "LANG=C LC_ALL=C"
expect 'Glyphs: \?\?\?\? \?\?\?\? \?\?\?\? \?\?\? \?\?' "without UTF-8, PC glyphs should show as ?"
check_key 0x4F00 "End in the C locale" End
check_ended 0 "C locale"

# ---- Starting on a terminal that is too small ----
new_pane 80 24
start_demo "" 'Please enlarge it\.$'
tm resize-window -t k -x 80 -y 25
expect 'Status row: black on light grey' "the screen should appear once the terminal is large enough"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all terminal checks passed"
