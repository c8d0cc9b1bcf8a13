#!/usr/bin/env bash
# clustab and clusprof from the outside.
#   analysis_tmux.sh BIN_FOLDER DEMO_SURVEY_CSV   (korvan, clusprep, clusrun, clustab, clusprof
#                                                  and make_demo_control in BIN_FOLDER)
# A demo-like folder: the demo survey prepared as runs 1 and 2 with the demo's control file.
# First the command lines without a terminal, on the batch run by clusrun headless; then the
# launcher in an 80 x 25 terminal under tmux: option 4 runs the batch, option 6 tabulates two
# solutions of run 2 in all three views, option 5 profiles a solution of run 1 on age.
# Exits 0 when every check passes, 1 with a message otherwise; where tmux is missing, 77 (a
# skip), or 1 under CI=true.
set -u
bin=$(realpath "${1:?usage: analysis_tmux.sh BIN_FOLDER DEMO_SURVEY_CSV}")
survey=$(realpath "${2:?usage: analysis_tmux.sh BIN_FOLDER DEMO_SURVEY_CSV}")
source "$(dirname "$0")/tmux_support.sh"
fixtures=$(realpath "$(dirname "$0")/fixtures")
tmux_work analysis
# A folder like the demo's: the survey prepared as runs 1 (2 to 6 clusters) and 2 (3 to 6).
demo_folder() {
  mkdir -p "$1"
  cp "$survey" "$1/survey.csv"
  (cd "$1" &&
    "$bin/clusprep" --run 1 --respondent resp_id --variables 5-16 survey.csv >/dev/null &&
    "$bin/clusprep" --run 2 --respondent resp_id --variables 5-16 --standardize survey.csv >/dev/null &&
    "$bin/make_demo_control") || fail "the demo folder $1 could not be prepared"
}

# ---- The command lines ---------------------------------------------------------------------
demo_folder "$work/cli"
cd "$work/cli" || exit 1
run "$bin/clustab"
expect_status 2 "clustab without a terminal"
grep -q "^clustab: the form needs a terminal" <<<"$err" || fail "clustab without a terminal: $err"
run "$bin/clusprof"
expect_status 2 "clusprof without a terminal"
run "$bin/clustab" --run 1
expect_status 1 "clustab before the batch"
[ "$err" = 'clustab: There is no "respid.01" in this folder: run 1 has not been run here.' ] || fail "no respid: $err"

run "$bin/clusrun"
expect_status 0 "clusrun headless"

run "$bin/clustab" --run 1 --rows 2 --columns 6 --view counts,row
expect_status 0 "clustab 2 against 6"
grep -qF "TABULATION OF 2 GROUP vs 6 GROUP SOLUTIONS" <<<"$out" || fail "no 2 vs 6 table: $out"
grep -qF "Row percentages: each row adds up to 100" <<<"$out" || fail "no row percentages: $out"
[ "$(grep -c '^Total ' <<<"$out")" -eq 2 ] || fail "two views expected: $out"
grep -qF "Total" tabs.01 && grep -q $'\r$' tabs.01 || fail "tabs.01 is not the printer copy"
run "$bin/clustab" --run 2
expect_status 0 "clustab of neighbours"
[ "$(grep -c 'TABULATION OF' <<<"$out")" -eq 3 ] || fail "run 2 (3 to 6 clusters) has three neighbouring pairs: $out"

run "$bin/clustab" --run 1 --csv -
expect_status 0 "CSV to standard output"
[ "$(head -n 1 <<<"$out" | tr -d '\r')" = "respondent,k2,k3,k4,k5,k6" ] || fail "CSV header: $(head -n 1 <<<"$out")"
[ "$(wc -l <<<"$out")" -eq 601 ] || fail "CSV rows: $(wc -l <<<"$out")"
run "$bin/clustab" --run 1 --csv solutions.csv
expect_status 0 "CSV to a file"
[ "$(cat solutions.csv)" = "$(clustab_stdout=$("$bin/clustab" --run 1 --csv -); echo "$clustab_stdout")" ] ||
  fail "the CSV file differs from the CSV on standard output"
awk -F, 'NR > 1 { print $1 }' solutions.csv | diff -q - <(awk '{ print $1 }' respid.01) >/dev/null ||
  fail "the CSV's respondents are not respid.01's"

# The README's example: the survey with run 1's solutions appended; without them it is the
# survey byte for byte, and they are respid.01's clusters.
run "$bin/clustab" --run 1 --merge survey.csv --respondent resp_id --out survey-segments.csv
expect_status 0 "clustab --merge"
grep -qxF "Wrote survey-segments.csv: survey.csv with the columns k2 to k6 appended." <<<"$out" || fail "merge: $out"
grep -qxF "Rows of respondents the run did not cluster, left empty: 0." <<<"$out" || fail "merge: $out"
[ "$(head -n 1 survey-segments.csv)" = "$(head -n 1 survey.csv | tr -d '\r'),k2,k3,k4,k5,k6"$'\r' ] ||
  fail "merged header: $(head -n 1 survey-segments.csv)"
sed -E '1s/,k2,k3,k4,k5,k6\r$/\r/; 2,$s/(,[0-9]+){5}\r$/\r/' survey-segments.csv | cmp -s - survey.csv ||
  fail "dropping the appended columns does not give back the survey"
tr -d '\r' <survey-segments.csv | awk -F, 'NR > 1 { print $1, $(NF-4), $(NF-3), $(NF-2), $(NF-1), $NF }' |
  diff -q - <(tr -d '\r' <respid.01 | awk '{ print $1, $2, $3, $4, $5, $6 }') >/dev/null ||
  fail "the appended clusters are not respid.01's"
# The same merge as an Excel workbook, with gender and region profiled as categories: its sheets,
# the respondents' header row frozen, and the first respondent's number and k2 stored as numbers.
run "$bin/clustab" --run 1 --merge survey.csv --respondent resp_id --out survey-segments.xlsx --categorical gender,region
expect_status 0 "clustab --merge to a workbook"
# Texts are inline in the sheets (the workbook is written row by row), or shared.
unzip -p survey-segments.xlsx 'xl/worksheets/*.xml' 'xl/sharedStrings.xml' 2>/dev/null |
  grep -qF "<t>region: percent of the cluster</t>" ||
  fail "the workbook has no percentages of the regions"
grep -qxF "Wrote survey-segments.xlsx: survey.csv with the columns k2 to k6 appended." <<<"$out" || fail "workbook: $out"
sheets=$(unzip -p survey-segments.xlsx xl/workbook.xml | grep -o '<sheet name="[^"]*"' | cut -d'"' -f2 | paste -sd,)
[ "$sheets" = "Respondents,k2,k3,k4,k5,k6,Which k" ] || fail "the workbook's sheets: $sheets"
respondents=$(unzip -p survey-segments.xlsx xl/worksheets/sheet1.xml)
grep -qF '<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/>' <<<"$respondents" ||
  fail "the respondents' header row is not frozen"
first=$(tr -d '\r' <survey.csv | awk -F, 'NR == 2 { print $1 }')
first_k2=$(awk -v id="$first" '$1 == id { print $2 }' respid.01)
grep -qF "<c r=\"A2\"><v>$first</v></c>" <<<"$respondents" || fail "respondent $first is not a number in A2"
grep -qF "<c r=\"Q2\"><v>$first_k2</v></c>" <<<"$respondents" || fail "respondent $first's k2 is not $first_k2 in Q2"
run "$bin/clustab" --run 1 --merge survey.csv --respondent resp_id --out survey-segments.sav
expect_status 1 "a .sav merge of a CSV survey"
grep -qF '"survey.csv" is no SPSS system file' <<<"$err" || fail "a .sav merge of a CSV survey: $err"
[ ! -e survey-segments.sav ] || fail "a refused .sav merge wrote a file"
run "$bin/clustab" --run 1 --merge survey.csv --respondent resp_id --out survey-segments.json
expect_status 1 "a merge to an unknown kind of file"

# An SPSS survey clustered as run 3 and merged back into an SPSS file, which the survey reader
# reads again with the segments' variable labels.
mkdir "$work/spss" && cd "$work/spss" || exit 1
cp "$fixtures/stat/survey.sav" survey.sav
"$bin/clusprep" --run 3 --respondent respid --variables q3-q4 survey.sav >/dev/null || fail "clusprep of survey.sav"
printf 'Service study\n3 40 2 2 4 3 1 100 0 1 60 31 3\n' >control.00
run "$bin/clusrun"
expect_status 0 "clusrun on the SPSS survey's run"
run "$bin/clustab" --run 3 --merge survey.sav --respondent respid --out survey-segments.sav
expect_status 0 "clustab --merge to an SPSS file"
grep -qxF "Wrote survey-segments.sav: survey.sav with the columns k2 to k4 appended." <<<"$out" || fail "sav: $out"
run "$bin/clusprep" --run 4 --respondent respid --variables k2-k4 survey-segments.sav
expect_status 0 "the merged SPSS file read again"
[ "$(tr -d '\r' <labels.04)" = "$(printf 'KORVAN run 3: 2 segments\nKORVAN run 3: 3 segments\nKORVAN run 3: 4 segments')" ] ||
  fail "the segments' labels: $(cat labels.04)"
run "$bin/clustab" --run 3 --merge survey.sav --respondent respid --out survey-segments.xlsx
expect_status 0 "clustab --merge of an SPSS survey to a workbook"
cd "$work/cli" || exit 1
run "$bin/clustab" --run 1 --merge survey.csv --respondent resp_id --out ./survey.csv
expect_status 1 "a merge over the survey"
[ "$err" = 'clustab: "./survey.csv" is the survey itself; the merged survey goes to a file of its own.' ] ||
  fail "merge over the survey: $err"
cmp -s survey.csv "$survey" || fail "the refused merge touched the survey"
run "$bin/clustab" --run 1 --merge survey.csv --out other.csv
expect_status 2 "a merge without the respondent column"
# Standard output that cannot be written (a full disk, a closed pipe) ends with status 1 and a
# message, never with a silent success or a silent death by SIGPIPE.
for output in full closed_pipe; do
  for command in "clustab --run 1 --csv -" "clustab --run 2" \
    "clusprof survey.csv --run 1 --clusters 3 --respondent resp_id --variables age"; do
    # shellcheck disable=SC2086
    run_to_$output "$bin/"$command
    expect_status 1 "$command to a $output"
    reason="No space left on device"
    [ "$output" = full ] || reason="Broken pipe"
    [ "$err" = "${command%% *}: Cannot write to standard output: $reason." ] || fail "$command to a $output: $err"
  done
done

run "$bin/clustab" --run 1 --rows 7 --columns 2
expect_status 1 "a solution the run did not make"
grep -qF 'holds the solutions of 2 to 6 clusters, not the solution of 7 clusters.' <<<"$err" || fail "7 clusters: $err"
run "$bin/clustab" --run 1 --rows 2
expect_status 2 "rows without columns"
run "$bin/clustab" --run 1 --first-clusters 7
expect_status 1 "first clusters that do not fit"
rm -f tabs.02 && mkdir tabs.02
run "$bin/clustab" --run 2
expect_status 1 "a printer file that cannot be written"
grep -qF "tabs.02: Is a directory." <<<"$err" || fail "unwritable tabs.02: $err"

run "$bin/clusprof" survey.csv --run 1 --clusters 3 --respondent resp_id --variables age
expect_status 0 "clusprof on age"
grep -qF "With a missing value, left out of that variable only:" <<<"$out" || fail "clusprof says nothing of missing values: $out"
grep -qE "^age: F [0-9.]+ on 2 and [0-9]+ df, p (<.0001|0\.[0-9]{4})\.$" <<<"$out" || fail "clusprof gives no p-value for age: $out"
grep -qF "Cluster Means and F Ratios" profile.01 || fail "profile.01 has no means table"
run "$bin/clusprof" survey.csv --run 1 --clusters 3 --respondent respondent --variables age
expect_status 1 "no such respondent column"
[ "$err" = 'clusprof: No column is named "respondent".' ] || fail "respondent column: $err"
# The demo's text columns as categories, and its age with F and p-value.
run "$bin/clusprof" survey.csv --run 1 --clusters 3 --respondent resp_id --variables gender,region,age
expect_status 0 "gender and region as categories"
grep -qE "^region: chi-square [0-9.]+ on 6 df, p (<.0001|0\.[0-9]{4})\.$" <<<"$out" || fail "region: $out"
grep -qE "^gender: chi-square [0-9.]+ on 2 df, p (<.0001|0\.[0-9]{4})\.$" <<<"$out" || fail "gender: $out"
grep -qF "region: categories by cluster (count, percent of the cluster, residual)" profile.01 ||
  fail "profile.01 has no table of the regions"
run "$bin/clusprof" survey.csv --run 1 --clusters 3 --respondent resp_id --variables region,age --csv profile.csv
expect_status 0 "the profile as CSV"
[ "$(grep -c '^region,categorical,' profile.csv)" -eq 12 ] || fail "profile.csv: $(head -3 profile.csv)"
[ "$(grep -c '^age,numeric,' profile.csv)" -eq 3 ] || fail "profile.csv: $(head -3 profile.csv)"
# The survey may follow a list: it is not taken for one more variable.
run "$bin/clusprof" --run 1 --clusters 3 --respondent resp_id --variables region,age survey.csv --csv profile2.csv
expect_status 0 "the survey after the variables"
cmp -s profile.csv profile2.csv || fail "the survey after the variables gives another profile"
size=$(wc -c <profile.01)
run "$bin/clusprof" survey.csv --run 1 --clusters 3 --respondent resp_id --variables age --csv survey.csv
expect_status 1 "the profile's CSV over the survey"
[ "$(wc -c <profile.01)" -eq "$size" ] || fail "a refused CSV still appended to profile.01"
run "$bin/clusprof" --help
expect_status 0 "clusprof --help"

# ---- The launcher in a terminal ------------------------------------------------------------
require_tmux
data=$work/data
demo_folder "$data"
start_launcher "$data" screen-256color "$bin/korvan"

# Types a value into the field at the cursor, then ENTER, and waits for the next field (all
# of this form's fields stand at column 36) and whatever else is asked of its screen.
field() {
  local value=$1 r=$2
  shift 2
  enter_field "$value" "$r" 36 "$@"
}

wait_for "Version 2.0"
# Option 4 runs the batch; the menu comes back when it is done.
tm send-keys -t k 4
wait_for_screen within 120 exists "$data/summary.02" exists "$data/respid.02" has "THE BATCH HAS FINISHED"
tm send-keys -t k Escape
wait_for_screen has "Version 2.0"

# Option 6: run 2's solutions of 3 and 6 clusters against each other.
tm send-keys -t k 6
wait_for_screen \
  has "TABULATE SOLUTIONS AGAINST EACH OTHER" \
  lacks "Version 2.0" \
  at 3 3 "Runs with solutions in this folder: 1, 2." \
  cursor 5 36
field 2 9 at 7 3 "respid.02: 600 respondents, the solutions of 3 to 6 clusters."
field 3 10
field 6 5
tm send-keys -t k End
# The counts' grand total closes the Total row.
wait_for_screen \
  has "TABULATION OF 3 GROUP vs 6 GROUP SOLUTIONS" \
  lacks "TABULATE SOLUTIONS AGAINST" \
  at 4 0 "          0     1     2     3     4     5     6   Total" \
  at 21 3 "The counts and both percentages are appended to tabs.02." \
  matches '^Total.*   600$'
tm send-keys -t k 2
wait_for "Row percentages: each row adds up to 100"
tm send-keys -t k 3
wait_for_screen \
  has "Column percentages: each column adds up to 100" \
  line "Total 100.0 100.0 100.0 100.0 100.0 100.0 100.0 | 100.0"
tm send-keys -t k End
wait_for_screen has "TABULATE SOLUTIONS AGAINST EACH OTHER" lacks "TABULATION OF" cursor 5 36
# F1 shows the form's help over it, a key puts the form back; Esc leaves for the menu.
tm send-keys -t k F1
wait_for_screen has "TABULATING SOLUTIONS: HELP" lacks "Runs with solutions"
tm send-keys -t k Space
wait_for_screen has "Runs with solutions in this folder" lacks "HELP" cursor 5 36
tm send-keys -t k Escape
wait_for "Version 2.0" "TABULATE SOLUTIONS"
[ "$(grep -c 'TABULATION OF 3 GROUP vs 6 GROUP' "$data/tabs.02")" -eq 3 ] || fail "tabs.02 should hold the three views"

# Option 5: run 1's three-cluster solution on age, through the engine's profile screens.
tm send-keys -t k 5
wait_for_screen has "PROFILE CLUSTERS ON OTHER VARIABLES" lacks "Version 2.0" cursor 5 36
field 1 7
field 3 9 at 9 36 "survey.csv"
field "" 10 at 10 36 "resp_id"
field "" 11
tm send-keys -t k -l "age"
tm send-keys -t k End
wait_for "Profiled:" "Variables to profile"
tm send-keys -t k Space
wait_for_screen has "Cluster Means and F Ratios" lacks "Profiled:" at 8 0 " 1                            age"
tm send-keys -t k Space
wait_for "Means as Deviations from Grand Means and F Ratios"
tm send-keys -t k Space
wait_for "Cluster 1 Contains"
tm send-keys -t k Space
wait_for "Cluster 2 Contains"
tm send-keys -t k Space
wait_for "Press ENTER to review the 3-cluster solution"
tm send-keys -t k Space
wait_for_screen at 0 0 "Significance of the Numeric Variables" at 24 27 "Press any key to continue."
tm send-keys -t k Space
wait_for "The profile is appended to profile.01 for the printer."
# C writes the profile as CSV under the name offered; a key goes back to the profile's last screen.
tm send-keys -t k c
wait_for_screen has "WRITE THE PROFILE AS CSV" at 6 36 "profile.01.csv"
tm send-keys -t k Enter
wait_for_screen has "Wrote profile.01.csv:" exists "$data/profile.01.csv"
tm send-keys -t k Space
wait_for_screen has "The profile is appended to profile.01" lacks "WRITE THE PROFILE"
# Esc goes back to the form, and Esc while a field is being typed leaves for the menu.
tm send-keys -t k Escape
wait_for_screen has "Variables to profile" lacks "appended to profile.01" cursor 11 36
tm send-keys -t k -l "changed"
tm send-keys -t k Escape
wait_for "Version 2.0" "PROFILE CLUSTERS"
grep -qF "Profile of the 3-cluster solution on other variables" "$data/profile.01" || fail "profile.01 lacks the profile"
grep -q '^variable,' "$data/profile.01.csv" || fail "profile.01.csv lacks its header"

tm send-keys -t k End
wait_for_screen row 0 "launcher-status=0"
echo "clustab and clusprof end to end: ok"
