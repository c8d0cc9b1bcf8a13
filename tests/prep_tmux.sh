#!/usr/bin/env bash
# clusprep and cluslab from the outside.
#   prep_tmux.sh BIN_FOLDER DEMO_SURVEY_CSV   (korvan, clusprep, cluslab, clusrun,
#                                              make_demo_survey and make_demo_control in BIN_FOLDER)
# First the demo survey against its generator; then the command lines without a terminal: help,
# usage errors, a refusal, and the demo's two runs prepared and carried out by clusrun headless. Then the launcher in an 80 x 25 terminal
# under tmux: option 3 prepares run 1 of the demo survey through the form and the column picker,
# option 2 shows its labels, option 4 runs the batch.
# Exits 0 when every check passes, 1 with a message otherwise; where tmux is missing, 77 (a
# skip), or 1 under CI=true.
set -u
bin=$(realpath "${1:?usage: prep_tmux.sh BIN_FOLDER DEMO_SURVEY_CSV}")
survey=$(realpath "${2:?usage: prep_tmux.sh BIN_FOLDER DEMO_SURVEY_CSV}")
source "$(dirname "$0")/tmux_support.sh"
tmux_work prep

# ---- The committed demo survey is what its generator makes ---------------------------------
"$bin/make_demo_survey" "$work/survey.csv" "$work/survey_weighted.csv" || fail "make_demo_survey failed"
cmp -s "$work/survey.csv" "$survey" || fail "the committed demo survey differs from what make_demo_survey makes"
cmp -s "$work/survey_weighted.csv" "$(dirname "$survey")/survey_weighted.csv" ||
  fail "the committed weighted demo survey differs from what make_demo_survey makes"

# ---- The command lines ---------------------------------------------------------------------
mkdir -p "$work/cli"
cd "$work/cli" || exit 1
cp "$survey" survey.csv

run "$bin/clusprep" --help
expect_status 0 "clusprep --help"
grep -q "^Usage: clusprep \[OPTIONS\] file" <<<"$out" || fail "clusprep --help: $out"
run "$bin/clusprep"
expect_status 2 "clusprep without a terminal"
[ "$err" = "clusprep: the form needs a terminal; without one, give the choices as options (clusprep --help)." ] ||
  fail "clusprep without a terminal: $err"
run "$bin/clusprep" --run 1 survey.csv
expect_status 2 "clusprep without its columns"
grep -q "respondent is required" <<<"$err" || fail "clusprep without its columns: $err"
run "$bin/clusprep" --run 21 --respondent resp_id --variables 5-16 survey.csv
expect_status 2 "clusprep --run 21"
grep -q "the run number must be from 1 to 20" <<<"$err" || fail "clusprep --run 21: $err"
run "$bin/clusprep" --run 1 --respondent resp_id --variables 5-16,nope survey.csv
expect_status 1 "an unknown column"
[ "$err" = 'clusprep: No column is named "nope".' ] || fail "an unknown column: $err"
[ -z "$(ls | grep -v '^survey.csv$')" ] || fail "a refusal left files: $(ls)"

# The options reach the preparation: missing values, centering and weights.
printf 'id,x,y\r\n1,1,2\r\n2,3,NA\r\n3,5,6\r\n' >small.csv
run "$bin/clusprep" -r 5 -i id -v x,y small.csv
expect_status 1 "a missing value"
[ "$err" = 'clusprep: "small.csv", line 3, column "y": "NA" is not a number.' ] || fail "a missing value: $err"
run "$bin/clusprep" -r 5 -i id -v x,y --missing Drop --center --variable-weights 2,0.5 small.csv
expect_status 0 "dropping, centering and weighting"
[ "$out" = "Wrote clusdat.05: 2 respondents, 2 variables.
Preprocessing: centered, weighted.
Wrote labels.05: 2 labels, from the column names.
Left out 1 respondent with a missing value.
control.00: run 5 now has 2 respondents and 2 variables" ] || fail "the summary of run 5: $out"
values=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(); print(struct.unpack("<4h", d[:8]), [struct.unpack("<i2f", d[8+12*r:20+12*r]) for r in range(2)], len(d))' clusdat.05)
[ "$values" = "(0, 1, 1, 2) [(1, -4.0, -1.0), (3, 4.0, 1.0)] 32" ] || fail "clusdat.05 reads $values"
run "$bin/clusprep" -r 6 -i id -v x,y --missing MEAN small.csv
expect_status 0 "filling with means"
grep -q "^Filled 1 missing value with the variable's mean.$" <<<"$out" || fail "filling with means: $out"
# Both standardizing and centering: standardized only. Names in Chinese and Arabic leave no
# letter for a label; an accented one is written in ASCII.
printf 'id,\xe5\xb9\xb4\xe9\xbd\xa2,\xd8\xa7\xd9\x84\xd8\xb9\xd9\x85\xd8\xb1,Caf\xc3\xa9\r\n1,1,2,3\r\n2,2,4,5\r\n3,3,6,4\r\n' >names.csv
run "$bin/clusprep" -r 7 -i id -v 2-4 --standardize --center names.csv
expect_status 0 "standardizing and centering"
[ "$out" = 'Wrote clusdat.07: 3 respondents, 3 variables.
Preprocessing: standardized.
Wrote labels.07: 3 labels, from the column names.
2 labels had no letters or digits and are named "Variable n".
control.00: run 7 now has 3 respondents and 3 variables' ] || fail "the summary of run 7: $out"
flags=$(python3 -c 'import struct,sys; print(struct.unpack("<4h", open(sys.argv[1],"rb").read()[:8]))' clusdat.07)
[ "$flags" = "(1, 0, 0, 3)" ] || fail "clusdat.07 flags $flags"
[ "$(cat labels.07)" = $'Variable 1\r\nVariable 2\r\nCafe\r' ] || fail "labels.07: $(cat -v labels.07)"
rm names.csv clusdat.07 labels.07
for output in full closed_pipe; do
  run_to_$output "$bin/clusprep" -r 7 -i id -v x,y --missing drop --replace small.csv
  expect_status 1 "the summary to a $output"
  reason="No space left on device"
  [ "$output" = full ] || reason="Broken pipe"
  [ "$err" = "clusprep: Cannot write to standard output: $reason." ] || fail "the summary to a $output: $err"
done
rm small.csv clusdat.0[567] labels.0[567] control.00

run "$bin/cluslab" --help
expect_status 0 "cluslab --help"
run "$bin/cluslab" 30
expect_status 2 "cluslab 30"
run "$bin/cluslab" 3
expect_status 2 "cluslab without a terminal"
[ "$err" = "cluslab: the labels editor needs a terminal." ] || fail "cluslab without a terminal: $err"

run "$bin/clusprep" --run 1 --respondent resp_id --variables 5-16 survey.csv
expect_status 0 "preparing run 1"
run "$bin/clusprep" -r 02 -i 1 -v "Compare prices before buying-Like trying new products" --standardize survey.csv
expect_status 0 "preparing run 2"
[ "$out" = "Wrote clusdat.02: 600 respondents, 12 variables.
Preprocessing: standardized.
Wrote labels.02: 12 labels, from the column names.
control.00: run 2 now has 600 respondents and 12 variables" ] || fail "the summary of run 2: $out"
cmp -s clusdat.01 clusdat.02 && fail "run 2 is not standardized"
[ "$(stat -c %s clusdat.01)" -eq $((8 + 600 * 52)) ] || fail "clusdat.01 holds $(stat -c %s clusdat.01) bytes"
run "$bin/clusprep" --run 1 --respondent resp_id --variables 5-16 survey.csv
expect_status 1 "preparing run 1 again"
run "$bin/make_demo_control"
expect_status 0 "make_demo_control"
run "$bin/clusrun"
expect_status 0 "clusrun on the prepared runs"
grep -q "Preprocessing options:   None " clusout.01 || fail "clusout.01 header: $(head -5 clusout.01)"
grep -q "Preprocessing options:  Standardizing " clusout.02 || fail "clusout.02 header: $(head -5 clusout.02)"
grep -q "Number of observations =  600" clusout.02 || fail "clusout.02 observations: $(head -5 clusout.02)"
[ "$(wc -l <respid.02)" -eq 600 ] || fail "respid.02 holds $(wc -l <respid.02) lines"

# ---- The launcher in a terminal ------------------------------------------------------------
require_tmux
menu=$work/menu
mkdir -p "$menu"
cd "$menu" || exit 1
cp "$survey" survey.csv
"$bin/clusprep" -r 2 -i resp_id -v 5-16 --standardize survey.csv >/dev/null || fail "preparing run 2 for the menu"
"$bin/make_demo_control" || fail "make_demo_control for the menu"

pick_terminal_type
start_launcher "$menu" "$terminal_type" "$bin/korvan"

keys() { tm send-keys -t k "$@"; }
repeat() {
  local i
  for ((i = 0; i < $1; i++)); do keys "$2"; done
}

wait_for "Version 2.0"
# Every field of the form stands at column 34; each entry is typed once its field is open.
keys 3
wait_for_screen \
  has "PREPARE A DATA FILE" \
  at 4 3 "Survey file                  : survey.csv" \
  cursor 4 34
enter_field "" 6 34
enter_field 1 7 34
enter_field resp_id 8 34 at 7 34 "resp_id"
keys End
wait_for_screen \
  has "CHOOSE THE CLUSTERING VARIABLES" \
  at 2 3 "survey.csv: 16 columns." \
  at 4 5 "       1  resp_id  (respondent numbers)"
# F1 shows the chooser's help over it; a key brings the list back as it was.
keys F1
wait_for_screen has "CHOOSING THE CLUSTERING VARIABLES: HELP" lacks "resp_id"
keys Space
wait_for_screen has "Columns 1-16 of 16" lacks "HELP"
repeat 4 Down
# R on the first column and on the last chooses the twelve between.
keys r
repeat 11 Down
keys r
wait_for_screen has "12 of at most 300 variables chosen." at 15 5 "[x]   12  Buy ready-made meals"
keys End
wait_for_screen has "Wrote clusdat.01: 600 respondents, 12 variables." at 5 5 "Preprocessing: none."
keys Enter
wait_for "Version 2.0" "PREPARE A DATA FILE"

keys 2
wait_for_screen has "PREPARE VARIABLE LABELS" lacks "Version 2.0" cursor 4 34
keys 1 Enter
wait_for_screen \
  has "From labels.01." \
  at 4 8 "  1   Compare prices before buying" \
  at 15 8 " 12   Like trying new products"
keys NPage
wait_for "Label 12 of 12."
keys PPage
wait_for_screen has "Label 1 of 12." has "Labels 1-12 of 12"
# Esc while a label is being changed leaves without saving it (the file is compared below).
keys Enter
wait_for_screen cursor 4 14
keys -l "changed"
keys Escape
wait_for "Version 2.0" "PREPARE VARIABLE LABELS"

keys 4
wait_for_screen within 120 exists respid.02 has "THE BATCH HAS FINISHED" lacks "Press the END key to terminate run."
keys Escape
wait_for_screen has "Version 2.0"
grep -q "Number of observations =  600" clusout.01 || fail "clusout.01: $(head -5 clusout.01)"
grep -q "Preprocessing options:   None " clusout.01 || fail "clusout.01 header: $(head -5 clusout.01)"
[ "$(wc -l <respid.01)" -eq 600 ] || fail "respid.01 holds $(wc -l <respid.01) lines"
cmp -s "$work/cli/clusdat.01" clusdat.01 || fail "the form and the command line prepared different data files"
cmp -s "$work/cli/labels.01" labels.01 || fail "the form and the command line prepared different labels files"

keys End
wait_for_screen row 0 "launcher-status=0"
echo "clusprep and cluslab end to end: ok"
