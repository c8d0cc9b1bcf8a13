#!/usr/bin/env bash
# The study flow from the outside.
#   study_flow_tmux.sh BIN_FOLDER DEMO_SURVEY_CSV   (korvan, clusmenu, clusprep, clusrun, cluscheck
#                                                    and clusview in BIN_FOLDER)
# Without a terminal: clusprep fills in control.00 (or leaves it with --no-control) and draws the
# same sample for the same seed; cluscheck names a run that would stop the batch. Then the
# launcher in an 80 x 25 terminal under tmux: option 3 prepares run 3 of the demo survey in a
# folder without control.00, option 4 runs it straight away and the screen after the batch lists
# its reports, the viewer finds a word in clusout.03; V on the menu lists the reports; a batch
# whose data file is missing shows the screen before the batch, and run anyway, the screen of a
# batch stopped on an error.
# Exits 0 when every check passes, 1 with a message otherwise; where tmux is missing, 77 (a
# skip), or 1 under CI=true.
set -u
bin=$(realpath "${1:?usage: study_flow_tmux.sh BIN_FOLDER DEMO_SURVEY_CSV}")
survey=$(realpath "${2:?usage: study_flow_tmux.sh BIN_FOLDER DEMO_SURVEY_CSV}")
source "$(dirname "$0")/tmux_support.sh"
tmux_work study

# ---- The command lines ---------------------------------------------------------------------
mkdir -p "$work/cli"
cd "$work/cli" || exit 1
cp "$survey" survey.csv

run "$bin/clusprep" --run 4 --respondent resp_id --variables 5-16 --no-control survey.csv
expect_status 0 "clusprep --no-control"
[ ! -e control.00 ] || fail "--no-control wrote control.00"
run "$bin/cluscheck"
expect_status 1 "cluscheck without control.00"
[ "$out" = "control.00 is missing: set up the runs with option 1." ] || fail "cluscheck without control.00: $out"

run "$bin/clusprep" --run 5 --respondent resp_id --variables 5-16 --sample 200 --seed 9 survey.csv
expect_status 0 "a sample"
[ "$out" = "Wrote clusdat.05: 200 respondents, 12 variables.
Preprocessing: none.
Wrote labels.05: 12 labels, from the column names.
Drew a random sample of 200 of the 600 respondents (seed 9).
control.00: run 5 now has 200 respondents and 12 variables" ] || fail "the summary of a sample: $out"
[ "$(head -1 control.00)" = $'survey.csv\r' ] || fail "the new run's title: $(head -1 control.00 | cat -v)"
cp clusdat.05 first-sample
run "$bin/clusprep" --run 5 --respondent resp_id --variables 5-16 --sample 200 --seed 9 --replace survey.csv
cmp -s clusdat.05 first-sample || fail "the same seed drew another sample"
run "$bin/clusprep" --run 5 --respondent resp_id --variables 5-16 --sample 200 --seed 10 --replace survey.csv
cmp -s clusdat.05 first-sample && fail "another seed drew the same sample"
run "$bin/clusprep" --run 5 --respondent resp_id --variables 5-16 --sample 0 --replace survey.csv
expect_status 2 "a sample of none"

run "$bin/cluscheck"
expect_status 0 "cluscheck on a sound batch"
rm labels.05
run "$bin/cluscheck"
expect_status 1 "cluscheck without labels.05"
[ "$out" = "Run 5: labels.05 is missing." ] || fail "cluscheck without labels.05: $out"

# ---- The launcher in a terminal ------------------------------------------------------------
require_tmux
menu=$work/menu
mkdir -p "$menu"
cd "$menu" || exit 1
cp "$survey" survey.csv

pick_terminal_type
start_launcher "$menu" "$terminal_type" "$bin/korvan"
keys() { tm send-keys -t k "$@"; }
repeat() {
  local i
  for ((i = 0; i < $1; i++)); do keys "$2"; done
}

wait_for_screen has "Version 2.0" at 24 0 " Press 1 to 6 for an option, V to view the reports"
keys 3
wait_for_screen has "PREPARE A DATA FILE" at 4 3 "Survey file                  : survey.csv" cursor 4 34
enter_field "" 6 34
enter_field 3 7 34
enter_field resp_id 8 34 at 7 34 "resp_id"
keys End
wait_for_screen has "CHOOSE THE CLUSTERING VARIABLES" at 4 5 "       1  resp_id  (respondent numbers)"
repeat 4 Down
# R on the first column and on the last chooses the twelve between.
keys r
repeat 11 Down
keys r
wait_for_screen has "12 of at most 300 variables chosen."
keys End
wait_for_screen has "Wrote clusdat.03: 600 respondents, 12 variables." \
  has "control.00: run 3 now has 600 respondents and 12 variables"
keys Enter
wait_for_screen has "Version 2.0" lacks "PREPARE A DATA FILE"

# Option 4 runs run 3 as prepared: the editor never opens.
keys 4
wait_for_screen within 180 \
  stop-on "CONTROL VALUES" stop-on "THE BATCH WOULD STOP" \
  has "THE BATCH HAS FINISHED" has "The batch has finished. Run 3 was completed." \
  matches "^     clusout\.03 +[0-9]+ +[0-9]+$" matches "^     summary\.03 +[0-9]+ +[0-9]+$"
keys Enter
wait_for_screen matches "^ clusout\.03  report 1 of 1  page 1 of [0-9]+" has "03 survey.csv"
keys /
wait_for_screen has "Search for:"
tm send-keys -t k -l "Run Ended"
keys Enter
wait_for_screen matches '^ Found "run ended" on line [0-9]+\.$' matches "Run Ended:"
keys Escape
wait_for_screen has "THE BATCH HAS FINISHED" lacks "Search for:"
# W shows the run's solutions side by side and appends them to whichk.03, as its help says.
keys w
wait_for_screen has "Which number of clusters: run 3" has "other keys return."
[ -f whichk.03 ] && grep -q "Which number of clusters" whichk.03 || fail "W did not append to whichk.03"
keys Space
wait_for_screen has "THE BATCH HAS FINISHED" lacks "Which number of clusters: run 3"
keys Escape
wait_for_screen has "Version 2.0" lacks "THE BATCH HAS FINISHED"

keys v
wait_for_screen has "REPORTS IN THIS FOLDER" has "clusout.03" has "summary.03" has "newest first"
keys Escape
wait_for_screen has "Version 2.0" lacks "REPORTS IN THIS FOLDER"

# A data file gone: the screen before the batch names the run and the file.
mv clusdat.03 clusdat.03.away
keys 4
wait_for_screen has "THE BATCH WOULD STOP" line "   Run 3: clusdat.03 is missing." has "R runs the batch anyway."
keys Escape
wait_for_screen has "Version 2.0" lacks "THE BATCH WOULD STOP"
[ "$(grep -c "Run Ended" clusout.03)" -eq 1 ] || fail "going back ran the batch"
keys 4
wait_for_screen has "THE BATCH WOULD STOP"
keys r
wait_for_screen has "NO CLUSDAT FILE IS AVAILABLE." has "Press any key to continue."
keys Space
wait_for_screen has "THE BATCH STOPPED ON AN ERROR" has "The batch stopped on an error in run 3." \
  has "No report was written in this batch." has "V all reports" lacks "W which number" lacks "HTML"
keys Escape
wait_for_screen has "Version 2.0"
keys End
wait_for_screen row 0 "launcher-status=0"
echo "the study flow end to end: ok"
