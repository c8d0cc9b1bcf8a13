# shellcheck shell=bash
# Helpers shared by the end-to-end scripts that drive KORVAN's programs from the outside, without
# a terminal and in an 80 x 25 terminal under tmux. Each script sources this file from beside it:
#   source "$(dirname "$0")/tmux_support.sh"
# and calls tmux_work NAME once its arguments are read. The pane helpers work on the session "k"
# of the script's own tmux server and keep the pane's text in $screen.
# A failed check ends the script with status 1 and a message; require_tmux, where tmux is not
# installed, skips the script or fails it under CI=true (require_tool.sh).

# The folder of the test scripts, where tmux_cells.py stands.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/require_tool.sh"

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

require_tmux() { require_tool tmux; }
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

# ---- Waiting for a screen -------------------------------------------------------------------
# A program draws a screen over many writes, so a check made as soon as one piece shows can
# see the screen half drawn. Every check of the pane therefore names everything it expects of
# one screen in a single wait_for_screen, which captures the pane again and again until all of
# it holds at once, and fails after a deadline showing what was missing and the whole pane:
#
#   wait_for_screen [within SECONDS] EXPECTATION...
#   e.g. wait_for_screen at 6 35 "MAIN MENU" at 24 0 " Press 1 to 6" colour 0 1 lacks "Help"
#
# Each EXPECTATION is a word and its arguments (rows and columns count from 0):
#   at R C TEXT      TEXT stands at row R from column C
#   row R TEXT       row R is TEXT (blanks at its end aside)
#   line TEXT        some row is TEXT (blanks at its end aside)
#   has TEXT         TEXT shows somewhere
#   lacks TEXT       TEXT shows nowhere
#   matches ERE      some row matches the extended regular expression ERE
#   blank R1 R2      rows R1 to R2 are blank
#   colour R D       every cell of row R has the background colour D (a PC colour number, 0 to 7)
#   colours R DIGITS the cells of row R have these background colours, one digit per cell
#   codes ERE        some row, with the terminal's colour codes left in, matches ERE
#   no-codes ERE     no row, with the colour codes left in, matches ERE
#   cursor R C       the cursor stands at row R, column C
#   pane FORMAT V    tmux's FORMAT for the pane (e.g. '#{alternate_on}') reads V
#   exists PATH      the file PATH exists
#   stop-on TEXT     not awaited: fail at once if TEXT shows (an error screen on the way)
# The deadline is $screen_deadline seconds unless "within" gives another. Once the wait is
# over, $screen holds the text of the pane that met it, $screen_codes the same with its colour
# codes and $screen_colours its background colours (when a colour was asked), so that row and
# anything else read afterwards read that same screen.
#
# screen_shows takes the same arguments and returns 1 instead of failing, with what was
# missing in $screen_unmet, for scripts that count their failures and go on.

screen_deadline=20
screen=""
screen_codes=""
screen_colours=""
screen_unmet=""
screen_rows=()
screen_colour_rows=()

# Sets $arity, the number of words an expectation takes after its name (0 for no expectation).
screen_arity() {
  case $1 in
    has | lacks | line | matches | codes | no-codes | exists | stop-on) arity=1 ;;
    row | blank | colour | colours | cursor | pane) arity=2 ;;
    at) arity=3 ;;
    *) arity=0 ;;
  esac
}

# One capture of the pane: its text, and its text with colour codes, from the same moment.
capture() {
  local i line sgr=$'\e\\[[0-9;:]*m'
  screen_codes=$(tm capture-pane -p -e -N -t k)
  # The text is the coded capture without its SGR codes and without blanks at line ends, as
  # a plain capture gives it (in the shell, since a loaded machine makes every process slow).
  mapfile -t screen_rows <<<"$screen_codes"
  for i in "${!screen_rows[@]}"; do
    line=${screen_rows[i]}
    while [[ $line =~ $sgr ]]; do line=${line/"${BASH_REMATCH[0]}"/}; done
    [[ $line =~ ^(.*[^ ])?\ *$ ]] && line=${BASH_REMATCH[1]}
    screen_rows[i]=$line
  done
  printf -v screen '%s\n' "${screen_rows[@]}"
  screen=${screen%$'\n'}
  screen_colour_rows=()
}
# The background colours of the last capture, one row to an element, one digit per cell.
capture_colours() {
  ((${#screen_colour_rows[@]} > 0)) || mapfile -t screen_colour_rows < <(python3 "$here/tmux_cells.py" <<<"$screen_codes")
  printf -v screen_colours '%s\n' "${screen_colour_rows[@]}"
}

# Checks every expectation against one capture; sets $screen_unmet to those that fail.
# Returns 2 at once when a stop-on text shows.
screen_meets() {
  local name r c text want got unmet="" i arity found
  while (($# > 0)); do
    name=$1
    shift
    case $name in
      at)
        r=$1 c=$2 text=$3
        got=${screen_rows[r]:-}
        [ "${got:c:${#text}}" = "$text" ] || unmet+="  row $r, column $c: '$text'"$'\n'
        ;;
      row) [ "${screen_rows[$1]:-}" = "$2" ] || unmet+="  row $1: '$2'"$'\n' ;;
      line) [[ $'\n'$screen$'\n' == *$'\n'"$1"$'\n'* ]] || unmet+="  a row '$1'"$'\n' ;;
      has) [[ $screen == *"$1"* ]] || unmet+="  '$1'"$'\n' ;;
      lacks) [[ $screen != *"$1"* ]] || unmet+="  no '$1'"$'\n' ;;
      matches)
        found=0
        for text in "${screen_rows[@]}"; do [[ $text =~ $1 ]] && found=1 && break; done
        ((found)) || unmet+="  a row matching '$1'"$'\n'
        ;;
      blank)
        for ((i = $1; i <= $2; i++)); do
          [ -z "${screen_rows[i]:-}" ] || { unmet+="  rows $1 to $2 blank (row $i is not)"$'\n'; break; }
        done
        ;;
      colour | colours)
        capture_colours
        want=$2
        [ "$name" = colour ] && printf -v want "$2%.0s" {1..80}
        got=${screen_colour_rows[$1]:-}
        [ "$got" = "$want" ] || unmet+="  row $1 colours $want, not $got"$'\n'
        ;;
      codes) grep -qE -- "$1" <<<"$screen_codes" || unmet+="  coded '$1'"$'\n' ;;
      no-codes) ! grep -qE -- "$1" <<<"$screen_codes" || unmet+="  nothing coded '$1'"$'\n' ;;
      cursor)
        got=$(tm display -p -t k '#{cursor_y} #{cursor_x}')
        [ "$got" = "$1 $2" ] || unmet+="  the cursor at row $1, column $2, not ${got/ /, column }"$'\n'
        ;;
      pane)
        got=$(tm display -p -t k "$1")
        [ "$got" = "$2" ] || unmet+="  $1 $2, not $got"$'\n'
        ;;
      exists) [ -e "$1" ] || unmet+="  the file $1"$'\n' ;;
      stop-on)
        if [[ $screen == *"$1"* ]]; then
          screen_unmet="  the pane shows '$1'"$'\n'
          return 2
        fi
        ;;
    esac
    screen_arity "$name"
    shift "$arity"
  done
  screen_unmet=$unmet
  [ -z "$unmet" ]
}

screen_shows() {
  local within=$screen_deadline args i arity
  if [ "${1:-}" = within ]; then
    within=$2
    shift 2
  fi
  # A mistyped expectation is the script's fault: say so rather than wait for it.
  args=("$@")
  for ((i = 0; i < ${#args[@]}; i += arity + 1)); do
    screen_arity "${args[i]}"
    ((arity > 0 && i + arity < ${#args[@]})) || fail "wait_for_screen: '${args[i]}' is no expectation or lacks its arguments"
  done
  local deadline=$((${EPOCHREALTIME/./} + within * 1000000))
  while :; do
    capture
    screen_meets "$@"
    case $? in
      0) return 0 ;;
      2) return 1 ;;
    esac
    ((${EPOCHREALTIME/./} < deadline)) || return 1
    sleep 0.1
  done
}

# The last capture with its row numbers, for failure messages.
numbered_screen() { awk '{ printf "%2d|%s\n", NR - 1, $0 }' <<<"$screen"; }

wait_for_screen() {
  screen_shows "$@" || fail "the screen did not come:
$screen_unmet
the pane shows:
$(numbered_screen)"
}

# Shorthands kept for the checks written before wait_for_screen: each is a whole-screen wait
# for one expectation. A check of several rows of one screen names them all in one
# wait_for_screen instead.
# wait_for TEXT [ABSENT [SECONDS]]: the pane holds TEXT and, when given, no longer ABSENT.
wait_for() {
  local expected=(has "$1")
  [ -n "${2:-}" ] && expected+=(lacks "$2")
  wait_for_screen within "${3:-$screen_deadline}" "${expected[@]}"
}
# wait_cursor R C: the cursor stands at row R, column C. A field discards keys typed before it
# opens, so each entry is sent only then.
wait_cursor() { wait_for_screen cursor "$1" "$2"; }
# expect_at R C TEXT: TEXT stands at row R from column C.
expect_at() { wait_for_screen at "$1" "$2" "$3"; }
# Row r (0-based) of the screen the last wait met.
row() { sed -n "$(($1 + 1))p" <<<"$screen"; }
# A run of N cells of the colour D, for the colours expectation: "$(cells 1 4)$(cells 4 76)".
cells() { printf "$1%.0s" $(seq "$2"); }

# Types the value $1 (none when empty) into the field at the cursor, then ENTER, and waits for
# the cursor at the next field's row $2 and column $3, and for any further expectations of
# wait_for_screen on that screen.
enter_field() {
  local value=$1 r=$2 c=$3
  shift 3
  [ -n "$value" ] && tm send-keys -t k -l "$value"
  tm send-keys -t k Enter
  wait_for_screen cursor "$r" "$c" "$@"
}
