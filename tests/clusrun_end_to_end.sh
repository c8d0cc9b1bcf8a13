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
for _ in $(seq 50); do
  capture
  grep -q "Press any key to continue." <<<"$screen" && break
  sleep 0.1
done
[ "$(row 12 | cut -c11-39)" = "NO CONTROL FILE IS AVAILABLE." ] || fail "message row: '$(row 12)'"
[ "$(row 14 | cut -c11-36)" = "Press any key to continue." ] || fail "prompt row: '$(row 14)'"
[ "$(tm display -p -t k '#{alternate_on}')" = "0" ] || fail "drawn on the alternate screen"
colours=$(tm capture-pane -p -e -N -t k | python3 "$here/tmux_cells.py")
red_row="1111$(printf '4%.0s' $(seq 71))11111"
for r in $(seq 0 16); do
  [ "$(sed -n "$((r + 1))p" <<<"$colours")" = "$red_row" ] || fail "row $r colours: $(sed -n "$((r + 1))p" <<<"$colours")"
done
for r in 17 24; do
  [ "$(sed -n "$((r + 1))p" <<<"$colours")" = "$(printf '1%.0s' $(seq 80))" ] || fail "row $r not blue"
done

# Any key ends it with status 1 and a clean screen.
tm send-keys -t k x
for _ in $(seq 50); do
  capture
  grep -q "status=" <<<"$screen" && break
  sleep 0.1
done
grep -q "status=1" <<<"$screen" || fail "terminal run did not end with status 1: $screen"
grep -q "NO CONTROL FILE" <<<"$screen" && fail "error screen left behind after the video reset"
echo "clusrun end to end: ok"
