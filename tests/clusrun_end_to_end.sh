#!/usr/bin/env bash
# clusrun from the outside: headless without a terminal, and in a real terminal under tmux.
#   clusrun_end_to_end.sh PATH_TO_CLUSRUN
set -u
clusrun=$(realpath "$1")
source "$(dirname "$0")/tmux_support.sh"
tmux_work clusrun

# Headless: no control file gives the message on standard error and status 1.
cd "$work" || exit 1
"$clusrun" </dev/null >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "headless status $status, expected 1"
[ "$(cat "$work/err")" = "NO CONTROL FILE IS AVAILABLE." ] || fail "headless stderr: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "headless run wrote to standard output"

# In a terminal: the red box over rows 1 to 17 (1-based), columns 5 to 75, the message at
# row 12, column 10 (0-based), the rest of the screen blue.
# A terminal type without background colour erase, so that tmux keeps the colour of every
# blank cell and capture-pane can show it.
tm -f /dev/null new-session -d -s k -x 80 -y 25 -c "$work" \
  "TERM=screen-256color '$clusrun'; echo \"status=\$?\"; sleep 30"
red_row="$(cells 1 4)$(cells 4 71)$(cells 1 5)"
expected=(
  at 12 10 "NO CONTROL FILE IS AVAILABLE."
  at 14 10 "Press any key to continue."
  pane '#{alternate_on}' 0
  colour 17 1
  colour 24 1
)
for r in $(seq 0 16); do expected+=(colours "$r" "$red_row"); done
wait_for_screen "${expected[@]}"

# Any key ends it with status 1 and a clean screen: the video reset leaves nothing behind.
tm send-keys -t k x
wait_for_screen has "status=1" lacks "NO CONTROL FILE"
echo "clusrun end to end: ok"
