#!/usr/bin/env bash
# clusrun from the outside: headless without a terminal, and in a real terminal under tmux.
#   clusrun_end_to_end.sh PATH_TO_CLUSRUN PATH_TO_MAKE_DEMO_BATCH
set -u
clusrun=$(realpath "$1")
make_demo=$(realpath "$2")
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
# Two batches in one folder: while the first waits at a pause in a terminal, a second one started
# there says that a batch is running, ends with status 1 and changes nothing; the first then
# finishes with whole reports and a whole respondent identification file.
tm kill-session -t k
two="$work/two"
mkdir "$two"
"$make_demo" "$two" || fail "make_demo_batch failed"
# Pause at each screen, so that the first batch stays at its first pause.
sed -i '2s/^\(\([0-9-]* \)\{8\}\)0 /\11 /' "$two/control.00"
[ "$(sed -n 2p "$two/control.00" | tr -d '\r')" = "1 500 10 2 5 5 4 100 1 1 60 31 3 " ] || fail "control.00: $(cat "$two/control.00")"
tm -f /dev/null new-session -d -s k -x 80 -y 25 -c "$two" \
  "TERM=screen-256color '$clusrun'; echo \"status=\$?\"; sleep 30"
wait_for_screen within 30 has "Press any key to continue."
listing() { (cd "$two" && for f in $(ls -A | sort); do echo "$f $(cksum <"$f")"; done); }
before=$(listing)
cd "$two" || exit 1
run "$clusrun"
cd "$work" || exit 1
expect_status 1 "second batch"
[ "$err" = "A BATCH IS ALREADY RUNNING IN THIS FOLDER." ] || fail "second batch stderr: $err"
[ "$(listing)" = "$before" ] || fail "the second batch changed the folder: $(diff <(echo "$before") <(listing))"
# Every further pause of the first batch takes a key until it ends.
deadline=$((SECONDS + 120))
while [ "$SECONDS" -lt "$deadline" ]; do
  capture
  grep -q "status=" <<<"$screen" && break
  grep -q "key to continue." <<<"$screen" && tm send-keys -t k x
  sleep 0.1
done
grep -q "status=0" <<<"$screen" || fail "first batch did not end with status 0: $screen"
[ "$(wc -l <"$two/respid.01")" -eq 300 ] || fail "respid.01 has $(wc -l <"$two/respid.01") lines"
awk 'NF != 5 { bad = 1 } END { exit bad }' "$two/respid.01" || fail "respid.01 lacks solutions: $(head -3 "$two/respid.01")"
for report in clusout.01 summary.01; do
  [ "$(tail -c 3 "$two/$report" | od -An -c | tr -s ' ')" = " \f \r \n" ] || fail "$report has no trailer"
done
ls "$two" | grep -qE '^(group|id)[0-9]{2}$' && fail "temporary files left: $(ls "$two")"
[ -e "$two/.korvan.lock" ] || fail "the lock file is gone"
echo "clusrun end to end: ok"
