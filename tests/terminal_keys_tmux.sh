#!/usr/bin/env bash
# End-to-end check of the terminal back end: runs the console demo from a shell inside a
# detached tmux session and checks what a person would see and which key codes arrive.
# Usage: terminal_keys_tmux.sh path/to/console_demo
# Exits 0 when every check passes, 77 when tmux is missing, 1 with a message otherwise.
set -u

demo=${1:?usage: terminal_keys_tmux.sh path/to/console_demo}
demo=$(cd "$(dirname "$demo")" && pwd)/$(basename "$demo")
[[ -x $demo ]] || { echo "not an executable: $demo"; exit 1; }
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 77; }

terminal_type=tmux-256color
infocmp "$terminal_type" >/dev/null 2>&1 || terminal_type=screen-256color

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

tm() { tmux -L "$socket" "$@"; }
failures=0
fail() {
  echo "FAIL: $*"
  echo "----- pane -----"
  tm capture-pane -p -t k 2>/dev/null | sed 's/[[:space:]]*$//'
  echo "----------------"
  failures=$((failures + 1))
}

pane() { tm capture-pane -p -t k 2>/dev/null; }
# Row r (0-based) of the pane.
row() { pane | sed -n "$(($1 + 1))p"; }

# Waits up to 5 s for the pane to contain the extended regular expression $1.
wait_for() {
  local pattern=$1 i
  for ((i = 0; i < 50; i++)); do
    pane | grep -Eq -- "$pattern" && return 0
    sleep 0.1
  done
  return 1
}
expect() { wait_for "$1" || fail "$2 (looked for: $1)"; }

# A fresh pane running a plain shell, of the given size.
new_pane() {
  tm kill-server >/dev/null 2>&1
  panes=$((panes + 1))
  socket="${socket_base}_$panes"
  tm -f "$work/tmux.conf" new-session -d -s k -x "$1" -y "$2" \
    "env -i HOME=\"$HOME\" PATH=\"$PATH\" TERM=$terminal_type LANG=C.UTF-8 PS1='shell> ' bash --norc --noprofile"
  wait_for '^shell>' || { fail "the shell in tmux did not start"; exit 1; }
  tm send-keys -t k "stty -g > $work/cooked" Enter
  tm send-keys -t k clear Enter
}

# Starts the demo from the shell, with extra environment settings in $1, and waits for its
# screen (or for the pattern $2).
start_demo() {
  keys_read=0
  tm send-keys -t k "clear; $1 '$demo'" Enter
  wait_for "${2:-KORVAN console demo}" || { fail "the demo did not start ($1)"; return 1; }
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
  wait_for '^shell>' || { fail "$what: the demo should end"; return; }
  # Bash drops the rest of a command line whose program died of Ctrl-C, so ask afterwards.
  tm send-keys -t k "echo demo-exit=\$?" Enter
  expect "^demo-exit=$status\$" "$what: the demo should end with status $status"
  tm send-keys -t k "stty -g | cmp -s - $work/cooked && echo tty-cooked || echo tty-raw" Enter
  expect '^tty-cooked' "$what: the terminal should be back in its shell modes"
  [[ $(tm display -p -t k '#{cursor_flag}') == 1 ]] || fail "$what: the cursor should be visible"
}

# ---- Screen, colours, cursor, normal screen ----
new_pane 80 25
start_demo ""
[[ $(tm display -p -t k '#{alternate_on}') == 0 ]] || fail "the demo should draw on the normal screen"
expect 'Glyphs: ╔══╗ ┌──┐ ░▒▓█ éèà ßπ' "PC glyphs should show in a UTF-8 locale"
coloured=$(tm capture-pane -p -e -t k)
grep -q $'\e\[97m\e\[44m  KORVAN' <<<"$coloured" || fail "0x1F should be bright white on blue"
grep -q $'\e\[41m  ║  Error box' <<<"$coloured" || fail "0x4F should be on red"
grep -q $'\e\[30m\e\[47m Status row' <<<"$coloured" || fail "0x70 should be black on light grey"
[[ $(tm display -p -t k '#{cursor_x},#{cursor_y},#{cursor_flag}') == 30,10,1 ]] ||
  fail "the cursor should be visible at row 10, column 30"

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

# Esc alone must not wait long for a sequence that never comes (curses would take a second).
tm send-keys -t k Escape
keys_read=$((keys_read + 1))
started=$(date +%s%N)
wait_for "^  Key $keys_read: 0x001B\$" || fail "Esc should arrive"
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
((elapsed_ms < 700)) || fail "Esc took $elapsed_ms ms to arrive"

# Sequences that map to no key (Ctrl-Up, and two that no terminal description knows) are
# dropped whole: the next key is z, not Esc followed by characters.
for sequence in '\e[1;5A' '\e[99~' '\eO5Z'; do
  tm send-keys -t k -l "$(printf '%b' "$sequence")"
  check_key 0x007A "z after the unknown sequence $sequence" z
done

# key_waiting sees a key typed during a pause and leaves it to be read; without one it says no.
tm send-keys -t k k x
expect '^  Waiting: yes' "a key typed during the pause should be seen waiting"
expect "^  Key $((keys_read + 2)): 0x0078" "the key seen waiting should then be read"
keys_read=$((keys_read + 2))
check_key 0x006B "k" k
expect '^  Waiting: no' "without typed keys nothing should be waiting"

# ---- Resizing ----
tm resize-window -t k -x 80 -y 24
expect '^KORVAN needs at least 80 x 25; this terminal is 80 x 24\. Please enlarge it\.' \
  "an 80 x 24 terminal should show the enlarge message"
pane | grep -q 'console demo' && fail "the grid should not show on a too small terminal"
[[ $(tm display -p -t k '#{cursor_flag}') == 0 ]] || fail "the cursor should be hidden under the message"
tm send-keys -t k q  # dropped while the terminal is too small
sleep 0.3
tm resize-window -t k -x 80 -y 25
expect 'Status row: black on light grey' "the whole screen should return at 80 x 25"
expect 'Error box: bright white on red' "the whole screen should return at 80 x 25"
check_key 0x0062 "b after a key pressed while too small (which is dropped)" b

tm resize-window -t k -x 100 -y 30
expect '^ Status row' "a larger terminal should still show the grid"
[[ $(row 24) == " Status row: black on light grey"* ]] || fail "the grid should stay at the top left"
[[ -z $(row 25 | tr -d ' ') && -z $(row 29 | tr -d ' ') ]] || fail "rows below the grid should be blank"
tm resize-window -t k -x 80 -y 25
expect '^ Status row' "back at 80 x 25 the grid should show"

# ---- Video mode reset, then the screen comes back and keys still work ----
check_key 0x0072 "r" r
[[ $(tm display -p -t k '#{alternate_on}') == 0 ]] || fail "after a video reset the screen should stay normal"
check_key 0x4800 "Up after a video reset" Up

# ---- End, in each form terminals send it; the last screen stays visible ----
check_key 0x4F00 "End" End
check_ended 0 "End"
pane | grep -q 'Error box: bright white on red' || fail "the last screen should stay visible after the end"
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
shell_pid=$(tm display -p -t k '#{pane_pid}')
demo_pid=$(pgrep -P "$shell_pid" | head -n 1)  # the shell's one child
if [[ -n $demo_pid ]]; then
  kill -TERM "$demo_pid"
  check_ended 143 "SIGTERM"
else
  fail "could not find the demo's process"
fi

# ---- Fewer colours, no colours, no UTF-8 ----
start_demo "TERM=xterm"
coloured=$(tm capture-pane -p -e -t k)
grep -q $'\e\[1m\e\[37m\e\[44m  KORVAN' <<<"$coloured" || fail "with 8 colours, bright white should be bold white"
check_key 0x4800 "Up with TERM=xterm" Up
check_key 0x4F00 "End with TERM=xterm" End
check_ended 0 "TERM=xterm"

start_demo "TERM=vt100"
coloured=$(tm capture-pane -p -e -t k)
grep -q $'\e\[7m Status row' <<<"$coloured" || fail "without colours, 0x70 should be reverse video"
grep -q $'\e\[7m.*KORVAN' <<<"$coloured" && fail "without colours, 0x1F should not be reverse video"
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
