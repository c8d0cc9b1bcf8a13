#!/usr/bin/env bash
# A batch prepared in the control values editor and run by the engine, through the launcher,
# in an 80 x 25 terminal under tmux: menu option 1 creates runs 1 and 2, option 4 runs them.
#   editor_round_trip_tmux.sh PATH_TO_BUILT_KORVAN PATH_TO_MAKE_DEMO_BATCH
# (clusmenu, clusctl and clusrun beside the launcher). First clusctl without a terminal.
# Exits 0 when every check passes, 1 with a message otherwise; where tmux is missing, 77 (a
# skip), or 1 under CI=true.
set -u
korvan=$(realpath "${1:?usage: editor_round_trip_tmux.sh path/to/korvan path/to/make_demo_batch}")
make_demo=$(realpath "${2:?usage: editor_round_trip_tmux.sh path/to/korvan path/to/make_demo_batch}")
bin=$(dirname "$korvan")
source "$(dirname "$0")/tmux_support.sh"
tmux_work editor

# ---- Without a terminal ----------------------------------------------------------------------
mkdir -p "$work/headless"
(cd "$work/headless" && "$bin/clusctl" </dev/null >"$work/out" 2>"$work/err")
status=$?
[ "$status" -ne 0 ] || fail "headless clusctl: status $status, expected a failure"
grep -q "^clusctl: the control values editor needs a terminal" "$work/err" || fail "headless message: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "headless clusctl wrote to standard output"
[ -z "$(ls -A "$work/headless")" ] || fail "headless clusctl left files: $(ls -A "$work/headless")"

# ---- In a terminal ---------------------------------------------------------------------------
require_tmux

# The demo survey's data and labels serve both runs; the control file is the editor's to make.
data=$work/data
mkdir -p "$data"
"$make_demo" "$data" || fail "make_demo_batch failed"
rm -f "$data/control.00"
cp "$data/clusdat.01" "$data/clusdat.02"
cp "$data/labels.01" "$data/labels.02"

# A terminal type without background colour erase, so that every cell's colour is captured.
start_launcher "$data" screen-256color "$korvan"

# Types a value into the field at the cursor and waits for the next field's row (its column
# $3, 60 unless given).
field() { enter_field "$1" "$2" "${3:-60}"; }
# The editor's own menu, with what else is asked of it.
expect_editor_menu() {
  wait_for_screen \
    at 6 31 "SET CONTROL VALUES" \
    at 10 14 "Press  1  to REVIEW, SET, or CHANGE values" \
    at 19 20 "END to return to the Main Menu" \
    "$@"
}
# Opens run $1 from the editor's menu and waits for its values with the cursor in the title,
# and with what else is asked of them.
open_run() {
  local run=$1
  shift
  tm send-keys -t k 1
  wait_for_screen has "Review, Set, or Change values for which run?" cursor 12 59
  tm send-keys -t k "$run" Enter
  wait_for_screen has "Title:" lacks "Review, Set" cursor 4 12 "$@"
}

wait_for "Version 2.0"
tm send-keys -t k 1
expect_editor_menu colour 0 1

# Run 1: a title and some values, End in the strategy field.
open_run 1 \
  at 1 31 "SET CONTROL VALUES" \
  at 7 18 "Run number             (1 - 20):" \
  at 7 53 "    1" \
  at 8 53 "    0" \
  at 24 10 "the cursor.  Press F1 for help.  Press END when finished." \
  colour 22 1 \
  colour 23 7
tm send-keys -t k -l "Eating out, run one"
field "" 7
field "" 8
field 300 9
field 10 10
field "" 11
field 4 12
field 3 13
tm send-keys -t k End
expect_editor_menu

# Run 2: its colour from the colour table, then every field to the title and End there.
open_run 2
tm send-keys -t k -l "Eating out, run two"
field "" 7
field "" 8
field 300 9
field 10 10
field 3 11
field 5 12
field 2 13
field 2 14
for next in 15 16 17 18; do field "" "$next"; done
tm send-keys -t k F1
wait_for_screen \
  has "These are the combinations of foreground and background colors available." \
  lacks "SET CONTROL VALUES" \
  cursor 23 69 \
  colour 0 0 \
  colour 7 1 \
  colour 19 7
tm send-keys -t k 4 8 Enter
wait_for_screen \
  has "SET CONTROL VALUES" \
  lacks "These are the combinations" \
  cursor 18 60 \
  at 18 53 "   48" \
  colour 0 3 \
  colour 24 7
field "" 19
field "" 4 12
tm send-keys -t k End
expect_editor_menu

expected_control=$(printf 'Eating out, run one\r\n1 300 10 2 4 3 4 100 0 1 60 31 3 \r\nEating out, run two\r\n2 300 10 3 5 2 2 100 0 1 60 48 3 \r\n' | od -c)
[ "$(od -c <"$data/control.00")" = "$expected_control" ] || fail "control.00:
$(od -c <"$data/control.00")"
[ "$(cat "$data/colrfile")" = 48 ] || fail "colrfile: $(cat "$data/colrfile")"

# End leaves the editor; the main menu comes back in the colour of run 1.
tm send-keys -t k End
wait_for_screen has "Version 2.0" lacks "to REVIEW, SET, or CHANGE values" colour 0 1

# Option 4 runs the batch; the menu comes back when it is done.
tm send-keys -t k 4
wait_for_screen within 120 exists "$data/summary.02" has "THE BATCH HAS FINISHED" stop-on "Press any key to continue."
tm send-keys -t k Escape
wait_for_screen has "Version 2.0"

python3 - "$data" <<'PY' || fail "the reports are incomplete"
import re, sys
folder = sys.argv[1]
# The date and time carries its own line end, and the formats around it add one.
date = rb"[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}\r\n"
ok = True
for run, title in ((1, b"Eating out, run one"), (2, b"Eating out, run two")):
    clusout = open(f"{folder}/clusout.{run:02d}", "rb").read()
    summary = open(f"{folder}/summary.{run:02d}", "rb").read()
    checks = {
        f"clusout.{run:02d} header": clusout.startswith(b"%02d " % run + title + b"\r\n"),
        f"clusout.{run:02d} trailer": re.search(rb"\r\n\r\n   Run Ended:                    " + date + rb"\r\n\x0c\r\n\Z", clusout),
        f"summary.{run:02d} header": summary.startswith(b"\r\n%2d " % run + title + b"\r\n"),
        f"summary.{run:02d} trailer": re.search(rb"\r\n" + date + rb"\r\n\x0c\r\n\Z", summary),
        f"respid.{run:02d} lines": open(f"{folder}/respid.{run:02d}", "rb").read().count(b"\r\n") == 300,
    }
    for name, passed in checks.items():
        if not passed:
            print(f"missing: {name}", file=sys.stderr)
            ok = False
sys.exit(0 if ok else 1)
PY

tm send-keys -t k End
wait_for_screen row 0 "launcher-status=0"
echo "editor round trip: ok"
