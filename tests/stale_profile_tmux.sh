#!/usr/bin/env bash
# A report never shows the profile of another batch, through the launcher in an 80 x 25 terminal
# under tmux: option 5 profiles run 1's solution of 4 clusters, option 1 changes run 1's outlier
# distance from 3 to 1, option 4 runs the batch again, and H on the screen after the batch writes
# report.01.html, refusing the profile made before it.
#   stale_profile_tmux.sh BIN_FOLDER DEMO_SURVEY_CSV   (korvan, clusprep, clusrun, clusprof,
#                                                       clusctl, clusreport and make_demo_control
#                                                       in BIN_FOLDER)
# Exits 0 when every check passes, 1 with a message otherwise; where tmux is missing, 77 (a
# skip), or 1 under CI=true.
set -u
bin=$(realpath "${1:?usage: stale_profile_tmux.sh BIN_FOLDER DEMO_SURVEY_CSV}")
survey=$(realpath "${2:?usage: stale_profile_tmux.sh BIN_FOLDER DEMO_SURVEY_CSV}")
source "$(dirname "$0")/tmux_support.sh"
tmux_work stale
require_tmux

# The demo's run 1 alone, run once by the engine headless.
data=$work/data
mkdir -p "$data"
cp "$survey" "$data/survey.csv"
(cd "$data" &&
  "$bin/clusprep" --run 1 --respondent resp_id --variables 5-16 --no-control survey.csv >/dev/null &&
  "$bin/make_demo_control" && sed -i '3,$d' control.00 && "$bin/clusrun" </dev/null >/dev/null) ||
  fail "the folder $data could not be prepared"
grep -q ' 3 '$'\r''$' <(sed -n 2p "$data/control.00") || fail "run 1's outlier distance is not 3: $(sed -n 2p "$data/control.00")"

start_launcher "$data" screen-256color "$bin/korvan"
keys() { tm send-keys -t k "$@"; }
wait_for "Version 2.0"

# Option 5: run 1's solution of 4 clusters on age, to the end of its screens.
keys 5
wait_for_screen has "PROFILE CLUSTERS ON OTHER VARIABLES" lacks "Version 2.0" cursor 5 36
enter_field 1 7 36
enter_field 4 9 36 at 9 36 "survey.csv"
enter_field "" 10 36 at 10 36 "resp_id"
enter_field "" 11 36
tm send-keys -t k -l "age"
keys End
wait_for "Profiled:" "Variables to profile"
keys Space
wait_for_screen has "Cluster Means and F Ratios" lacks "Profiled:"
keys Space
wait_for "Means as Deviations from Grand Means and F Ratios"
for cluster in 1 2 3; do
  keys Space
  wait_for "Cluster $cluster Contains"
done
keys Space
wait_for "Press ENTER to review the 4-cluster solution"
keys Space
wait_for_screen at 0 0 "Significance of the Numeric Variables" at 24 27 "Press any key to continue."
keys Space
wait_for_screen has "The profile is appended to profile.01 for the printer." exists "$data/profile.01.json"
keys Escape
wait_for_screen has "Variables to profile" cursor 11 36
keys Escape
wait_for "Version 2.0" "PROFILE CLUSTERS"

# Option 1: run 1's outlier distance, the last field, from 3 to 1.
keys 1
wait_for_screen at 6 31 "SET CONTROL VALUES"
keys 1
wait_for_screen has "Review, Set, or Change values for which run?" cursor 12 59
keys 1 Enter
wait_for_screen has "Title:" lacks "Review, Set" cursor 4 12
for next in 7 8 9 10 11 12 13 14 15 16 17 18 19; do
  enter_field "" "$next" 60
done
enter_field 1 4 12
keys End
wait_for_screen at 10 14 "Press  1  to REVIEW, SET, or CHANGE values"
grep -q ' 1 '$'\r''$' <(sed -n 2p "$data/control.00") || fail "the outlier distance was not saved: $(sed -n 2p "$data/control.00")"
keys End
wait_for_screen has "Version 2.0" lacks "to REVIEW, SET, or CHANGE values"

# Option 4 runs the batch again; H writes the report and refuses the old profile.
keys 4
wait_for_screen within 120 stop-on "Press any key to continue." has "THE BATCH HAS FINISHED" has "H HTML report"
keys h
wait_for_screen within 60 has "The profile of run 1 was made before the last batch: profile again." \
  exists "$data/report.01.html"
page=$(cat "$data/report.01.html")
[[ $page == *'<p class="profile-set-aside">The profile of run 1 was made before the last batch: profile again.</p>'* ]] ||
  fail "the report does not say why the profile is left out"
[[ $page != *"respondents profiled"* && $page != *'class="categorical"'* ]] || fail "the report shows the old profile"
keys Escape
wait_for_screen has "Version 2.0"
keys End
wait_for_screen row 0 "launcher-status=0"
echo "a profile of another batch kept out of the report: ok"
