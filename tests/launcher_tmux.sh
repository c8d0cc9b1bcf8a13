#!/usr/bin/env bash
# The launcher from the outside.
#   launcher_tmux.sh PATH_TO_BUILT_KORVAN   (clusmenu and clusrun beside it)
# First its dispatch, with stand-in programs that log how they were started; then the real
# menu headless; then the real menu and engine in an 80 x 25 terminal under tmux.
# Exits 0 when every check passes, 1 with a message otherwise; where tmux is missing, 77 (a
# skip), or 1 under CI=true.
set -u
korvan=$(realpath "${1:?usage: launcher_tmux.sh path/to/korvan}")
bin=$(dirname "$korvan")
source "$(dirname "$0")/tmux_support.sh"
tmux_work launcher

# ---- Dispatch, with stand-ins --------------------------------------------------------------
# The stand-in menu ends with the next status of $work/statuses; each stand-in program logs
# its name, argument count and folder, and ends with status 3 (a program's own status never
# stops the launcher).
fake=$work/fake
data=$work/data
mkdir -p "$fake" "$data" "$work/elsewhere"
cp "$korvan" "$fake/korvan"
cat >"$fake/clusmenu" <<'EOF'
#!/usr/bin/env bash
echo menu >>"$FAKE_LOG"
status=$(head -n 1 "$FAKE_STATUSES")
sed -i 1d "$FAKE_STATUSES"
exit "${status:-99}"
EOF
for program in clusctl clusrun clusprep clusprof clustab; do
  printf '#!/usr/bin/env bash\necho "%s $# $PWD" >>"$FAKE_LOG"\nexit 3\n' "$program" >"$fake/$program"
done
chmod +x "$fake"/*
chmod -x "$fake/clustab"                                    # there, but not executable
printf '#!/nonexistent/interpreter\n' >"$fake/clusprof"    # executable, but cannot start
# cluslab (option 2) is not there at all.
ln -s "$fake/korvan" "$work/elsewhere/korvan"

# Runs the launcher (through a link in another folder) in the data folder with the given
# menu statuses; sets $status, $log and $out. The runs have no time limit of their own: on a
# loaded machine a sound run takes as long as any limit short enough to matter, and ctest's
# limit on the whole script catches a launcher that never ends.
run_fake() {
  printf '%s\n' "$@" >"$work/statuses"
  : >"$work/log"
  (cd "$data" && FAKE_LOG=$work/log FAKE_STATUSES=$work/statuses \
    "$work/elsewhere/korvan" </dev/null >"$work/out" 2>"$work/err")
  status=$?
  log=$(cat "$work/log")
  out=$(cat "$work/out")
}

run_fake 1 4 3 2 5 6 99
[ "$status" -eq 0 ] || fail "End on the menu: launcher status $status, expected 0"
expected="menu
clusctl 0 $data
menu
clusrun 0 $data
menu
clusprep 0 $data
menu
menu
menu
menu"
[ "$log" = "$expected" ] || fail "dispatch log:
$log
expected:
$expected"
grep -q 'The option needs the program "cluslab", and it is not installed' <<<"$out" ||
  fail "no message for the missing cluslab: $out"
grep -q 'The option needs the program "clusprof", and it could not be started' <<<"$out" ||
  fail "no message for the clusprof that cannot start: $out"
grep -q 'The option needs the program "clustab", and it cannot be executed' <<<"$out" ||
  fail "no message for the clustab that is not executable: $out"
grep -qF "$fake" <<<"$out" || fail "the message does not name the programs' folder"

# A menu status outside the menu's codes stops the launcher with that status.
for stop in 0 7 42 100; do
  run_fake "$stop" 1
  [ "$status" -eq "$stop" ] || fail "menu status $stop: launcher status $status"
  [ "$log" = "menu" ] || fail "menu status $stop started something: $log"
done

# ---- The real menu without a terminal ------------------------------------------------------
(cd "$data" && "$korvan" </dev/null >"$work/out" 2>"$work/err")
status=$?
[ "$status" -eq 100 ] || fail "headless launcher status $status, expected 100"
grep -q "^clusmenu: the main menu needs a terminal" "$work/err" || fail "headless message: $(cat "$work/err")"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "the headless message should be said once: $(cat "$work/err")"

# ---- The real menu and engine in a terminal ------------------------------------------------
require_tmux
pick_terminal_type
scratch=$work/scratch
mkdir -p "$scratch"
# The launcher beside the menu and the engine only, so that option 2's program is missing
# whatever else the build holds.
real_bin=$work/real-bin
mkdir -p "$real_bin"
cp "$korvan" "$real_bin/korvan"
for program in clusmenu clusrun; do ln -s "$(dirname "$korvan")/$program" "$real_bin/$program"; done
start_launcher "$scratch" "$terminal_type" "$real_bin/korvan"

# The main menu, whole: its text, its colours (blue, the bottom row light grey), no cursor, and
# the normal screen. Without ABSENT, the text of the screen it replaces.
expect_menu() {
  local expected=(
    at 3 19 "KORVAN SYSTEM FOR DORSIL CLUSTER ANALYSIS"
    at 4 34 "Version 2.0"
    at 6 35 "MAIN MENU"
    at 9 16 "Press  1  to set control values"
    at 15 23 "4  to run cluster analysis"
    at 19 23 "6  to tabulate solutions vs. each other"
    at 21 22 "F1 for Help, or END to quit."
    at 24 0 " Press 1 to 6 for an option"
    pane '#{alternate_on}' 0
    pane '#{cursor_flag}' 0
  )
  local r
  for r in $(seq 0 23); do expected+=(colour "$r" 1); done
  expected+=(colour 24 7)
  [ -n "${1:-}" ] && expected+=(lacks "$1")
  wait_for_screen "${expected[@]}"
}

expect_menu

tm send-keys -t k F1
wait_for_screen \
  at 1 20 "KORVAN'S MAIN MENU PRESENTS THESE OPTIONS:" \
  at 23 8 "each another, for example the two-group vs. the five-group solution." \
  at 24 20 "Press any key to return to the Main Menu." \
  lacks "Version 2.0"

tm send-keys -t k x
expect_menu "PRESENTS THESE OPTIONS"

# Option 2's program is not beside this launcher: its message, then the menu again.
tm send-keys -t k 2
wait_for_screen has "KORVAN cannot start option 2, to prepare variable labels." \
  has "Press any key to return to the Main Menu." lacks "Version 2.0"
tm send-keys -t k F1
expect_menu "cannot start option"

# Option 4 runs the engine in the (empty) folder: its error screen, a key, the menu again.
tm send-keys -t k 4
wait_for_screen has "NO CONTROL FILE IS AVAILABLE." has "Press any key to continue." lacks "Version 2.0"
tm send-keys -t k Enter
expect_menu "NO CONTROL FILE"

# End clears the screen: the status stands alone on it.
tm send-keys -t k End
wait_for_screen row 0 "launcher-status=0" blank 1 24
echo "launcher end to end: ok"
