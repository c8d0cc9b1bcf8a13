#!/usr/bin/env bash
# An SPSS survey from the outside.
#   stat_survey_tmux.sh BIN_FOLDER FIXTURE_FOLDER   (korvan, clusprep, clusrun, clusprof, clustab,
#                                                    clusreport and make_stat_fixtures in BIN_FOLDER)
# First the committed fixtures against their generator; then the command lines without a
# terminal: clusprep, clusprof, the merge into CSV and a workbook and the report page on the
# .sav (the question texts in full), and their refusals. Then the
# launcher in an 80 x 25 terminal under tmux: option 3 prepares run 1 from the .sav (the labels
# become the question texts), option 4 runs it, option 5 lists its columns with their labels and
# profiles it on gender and city, the categories named by their value labels.
# Exits 0 when every check passes, 1 with a message otherwise; where tmux is missing, 77 (a
# skip), or 1 under CI=true.
set -u
bin=$(realpath "${1:?usage: stat_survey_tmux.sh BIN_FOLDER FIXTURE_FOLDER}")
fixtures=$(realpath "${2:?usage: stat_survey_tmux.sh BIN_FOLDER FIXTURE_FOLDER}")
source "$(dirname "$0")/tmux_support.sh"
tmux_work stat

# ---- The committed fixtures are what their generator makes ---------------------------------
mkdir -p "$work/made"
"$bin/make_stat_fixtures" "$work/made" || fail "make_stat_fixtures failed"
for file in survey.sav survey.dta firms.zsav firms.por firms.xpt firms.sas7bdat scale.sav; do
  cmp -s "$work/made/$file" "$fixtures/$file" || fail "the committed $file differs from what make_stat_fixtures makes"
done

# Run 1 of the survey: q1 to q4 of the 35 respondents with an answer to each, 2 to 3 clusters.
write_control() {
  printf 'Service study: 4 ratings, 2 to 3 clusters\r\n1 35 4 2 3 5 4 100 0 1 60 31 3 \r\n' >control.00
}

# ---- The command lines ---------------------------------------------------------------------
mkdir -p "$work/cli"
cd "$work/cli" || exit 1
cp "$fixtures/survey.sav" "$fixtures/survey.dta" .

run "$bin/clusprep" -r 1 -i respid -v q1-q4 survey.sav
expect_status 1 "a user-missing code"
[ "$err" = 'clusprep: "survey.sav", row 4, column "q1": the value is missing.' ] || fail "user-missing: $err"
run "$bin/clusprep" -r 1 -i respid -v q1,visit survey.sav
expect_status 1 "a date"
[ "$err" = 'clusprep: column "visit" holds dates or times, which cannot be a clustering variable.' ] || fail "date: $err"
printf 'no system file' >broken.sav
run "$bin/clusprep" -r 1 -i 1 -v 2 broken.sav
expect_status 1 "an unreadable file"
grep -q '^clusprep: Cannot read "broken.sav" as an SPSS file: .' <<<"$err" || fail "unreadable: $err"
[ -z "$(ls | grep -v '^survey\.\(sav\|dta\)$' | grep -v '^broken.sav$')" ] || fail "a refusal left files: $(ls)"

run "$bin/clusprep" -r 1 -i respid -v q1-q4 --missing drop survey.sav
expect_status 0 "clusprep on the .sav"
[ "$out" = "Wrote clusdat.01: 35 respondents, 4 variables.
Preprocessing: none.
Wrote labels.01: 4 labels, from the variable labels and names.
Left out 5 respondents with a missing value.
control.00: run 1 now has 35 respondents and 4 variables" ] || fail "the summary of run 1: $out"
[ "$(cat labels.01)" = $'How satisfied are you with our\r\nQualitat der Beratung\r\nHow likely are you to recommen\r\nq4\r' ] ||
  fail "labels.01: $(cat -v labels.01)"
run "$bin/clusprep" -r 2 -i id -v score1,score2 --missing mean --labels names survey.dta
expect_status 0 "clusprep on the .dta"
grep -qxF "Filled 3 missing values with the variable's mean." <<<"$out" || fail "the .dta's missing values: $out"
[ "$(cat labels.02)" = $'score1\r\nscore2\r' ] || fail "labels.02: $(cat -v labels.02)"

write_control
run "$bin/clusrun"
expect_status 0 "clusrun on the .sav's run"
run "$bin/clusprof" survey.sav --run 1 --clusters 2 --respondent respid --variables gender,city,region --categorical region
expect_status 0 "clusprof on the .sav"
grep -qE "^gender: chi-square [0-9.]+ on 1 df, p (<.0001|0\.[0-9]{4})\.$" <<<"$out" || fail "gender: $out"
grep -qF "What is your gender?: categories by cluster" profile.01 || fail "profile.01 lacks the gender table"
grep -qE "^Female +n " profile.01 && grep -qE "^West +n " profile.01 || fail "profile.01 lacks the value labels"
run "$bin/clustab" --run 1 --merge survey.sav --respondent respid --out merged.csv
expect_status 0 "the merge of the .sav into CSV"
[ "$(head -n 1 merged.csv)" = $'respid,gender,region,q1,q2,q3,q4,city,visit,k2,k3\r' ] || fail "merged header: $(head -n 1 merged.csv)"
[ "$(sed -n 5p merged.csv | cut -d, -f1-9)" = "1004,2,4,,2.5,2,2,Dundee,2024-04-04" ] || fail "merged row: $(sed -n 5p merged.csv)"
[ "$(wc -l <merged.csv)" -eq 41 ] || fail "merged rows: $(wc -l <merged.csv)"
# The report page and the workbook name the clustering variables by their question texts in
# full, in the survey's own characters, where labels.01 has 30 of them in ASCII.
run "$bin/clusreport" --run 1
expect_status 0 "clusreport on the .sav's run"
run "$bin/clustab" --run 1 --merge survey.sav --respondent respid --out merged.xlsx
expect_status 0 "the merge of the .sav into a workbook"
for text in "How satisfied are you with our service overall?" $'Qualit\xc3\xa4t der Beratung' "How likely are you to recommend us?"; do
  grep -qF "<li>$text</li>" report.01.html || fail "report.01.html lacks \"$text\""
  unzip -p merged.xlsx 'xl/worksheets/*.xml' 'xl/sharedStrings.xml' 2>/dev/null | grep -qF "<t>$text</t>" ||
    fail "merged.xlsx lacks \"$text\""
done

# An export with gender measured as scale, its codes labelled Female and Male: profiled as
# categories without being named so; --numeric keeps it numeric.
mkdir -p "$work/scale"
cd "$work/scale" || exit 1
cp "$fixtures/scale.sav" .
for i in $(seq 0 11); do printf '%6d%3d\r\n' $((1001 + i)) $((i < 6 ? 1 : 2)); done >respid.01
run "$bin/clusprof" scale.sav --run 1 --clusters 2 --first-clusters 2 --respondent respid --variables gender,income
expect_status 0 "clusprof on the scale-measured export"
grep -qE "^gender: chi-square [0-9.]+ on 1 df, p " <<<"$out" || fail "gender as categories: $out"
grep -qE "^Female +n " profile.01 && grep -qE "^Male +n " profile.01 || fail "profile.01 lacks Female and Male"
run "$bin/clusprof" scale.sav --run 1 --clusters 2 --first-clusters 2 --respondent respid --variables gender,income \
  --numeric gender
expect_status 0 "clusprof --numeric"
grep -q "^gender: chi-square" <<<"$out" && fail "--numeric left gender categorical: $out"
cd "$work/cli" || exit 1

# ---- The launcher in a terminal ------------------------------------------------------------
require_tmux
menu=$work/menu
mkdir -p "$menu"
cd "$menu" || exit 1
cp "$fixtures/survey.sav" .
write_control
pick_terminal_type
start_launcher "$menu" "$terminal_type" "$bin/korvan"
keys() { tm send-keys -t k "$@"; }

wait_for "Version 2.0"
# Option 3: the offered .sav, run 1, respondents in respid, respondents with a missing value
# dropped; then q1 to q4 in the picker, each beside its question text.
keys 3
wait_for_screen has "PREPARE A DATA FILE" at 4 3 "Survey file                  : survey.sav" cursor 4 34
enter_field "" 6 34
enter_field 1 7 34
enter_field respid 8 34
enter_field "" 9 34
enter_field "" 10 34
enter_field "" 11 34
enter_field "" 13 34
enter_field 1 14 34 at 13 34 "1"
keys End
wait_for_screen \
  has "CHOOSE THE CLUSTERING VARIABLES" \
  at 2 3 "survey.sav: 9 columns." \
  at 4 5 "       1  respid     (respondent numbers)" \
  at 5 5 "[ ]    2  gender     What is your gender?" \
  at 7 5 "[ ]    4  q1         How satisfied are you with our service overall?" \
  at 8 5 "[ ]    5  q2         Qualitat der Beratung"
keys Down Down Down r Down Down Down r
wait_for_screen has "4 of at most 300 variables chosen." at 10 5 "[x]    7  q4"
keys End
wait_for_screen \
  has "Wrote clusdat.01: 35 respondents, 4 variables." \
  has "Wrote labels.01: 4 labels, from the variable labels and names." \
  has "Left out 5 respondents with a missing value."
keys Enter
wait_for "Version 2.0" "PREPARE A DATA FILE"
cmp -s "$work/cli/labels.01" labels.01 || fail "the form and the command line prepared different labels files"
cmp -s "$work/cli/clusdat.01" clusdat.01 || fail "the form and the command line prepared different data files"

# Option 4 runs the batch.
keys 4
wait_for_screen within 120 exists "$menu/respid.01" has "THE BATCH HAS FINISHED" lacks "Press the END key to terminate run."
keys Escape
wait_for_screen has "Version 2.0" lacks "THE BATCH HAS FINISHED"

# Option 5: the 2-cluster solution on gender and city, both categorical.
field() {
  local value=$1 r=$2
  shift 2
  enter_field "$value" "$r" 36 "$@"
}
keys 5
wait_for_screen has "PROFILE CLUSTERS ON OTHER VARIABLES" lacks "Version 2.0" cursor 5 36 \
  has "9 columns.  PGDN in the variables entry lists them."
field 1 7
field 2 9 at 9 36 "survey.sav"
field "" 10 at 10 36 "respid"
field "" 11
keys NPage
wait_for_screen has "CHOOSE THE COLUMNS TO PROFILE" \
  at 4 5 "       1  respid  Respondent number  (respondent numbers)" \
  at 5 5 "[ ]    2  gender  What is your gender?  (as categories)"
keys Escape
wait_for_screen has "PROFILE CLUSTERS ON OTHER VARIABLES" cursor 11 36
keys -l "gender,city"
keys End
wait_for_screen has "Profiled:" has "survey.sav: 2 variables (2 categorical)"
keys Space
wait_for_screen \
  has "What is your gender?: categories by cluster" \
  matches "^Female +n " \
  matches "^Male +n "
keys Space
wait_for_screen has "City: categories by cluster" matches "^Aberdeen +n "
keys Space
wait_for "The profile is appended to profile.01 for the printer."
keys Space
wait_for_screen has "PROFILE CLUSTERS ON OTHER VARIABLES" lacks "Profiled:"
keys Escape
wait_for_screen has "Version 2.0"
grep -qF "What is your gender?: categories by cluster" profile.01 || fail "profile.01 lacks the gender table"

# Option 6: the solutions merged back into the survey from the table's M screen, first as an
# SPSS file (the name offered), then as a workbook.
keys 6
wait_for_screen has "TABULATE SOLUTIONS AGAINST EACH OTHER" has "respid.01: 35 respondents, the solutions of 2 to 3 clusters."
keys End
wait_for_screen has "TABULATION OF 2 GROUP vs 3 GROUP SOLUTIONS"
keys m
wait_for_screen has "MERGE THE SOLUTIONS INTO THE SURVEY" at 5 3 "Survey file                    : survey.sav" \
  at 6 3 "Respondent number column       : respid" at 7 3 "Merged survey (.csv .xlsx .sav): survey-segments.sav"
keys End
wait_for "Merge into survey.sav and write survey-segments.sav?"
keys Enter
wait_for "Wrote survey-segments.sav: survey.sav with the columns k2 to k3 appended."
keys Space
wait_for_screen has "TABULATION OF 2 GROUP vs 3 GROUP SOLUTIONS"
keys m
# Two SPSS files in the folder now, and the merge offers its last entries: only the merged
# file's name is typed, over the old one (Ctrl+K clears it).
wait_for_screen has "MERGE THE SOLUTIONS INTO THE SURVEY" cursor 5 36 at 5 3 "Survey file                    : survey.sav" \
  at 6 3 "Respondent number column       : respid" at 7 3 "Merged survey (.csv .xlsx .sav): survey-segments.sav"
keys Enter
wait_for_screen cursor 6 36
keys Enter
wait_for_screen cursor 7 36
keys C-k
wait_for_screen cursor 7 36 line "   Merged survey (.csv .xlsx .sav):"
keys -l "survey-segments.xlsx"
keys End
wait_for "Merge into survey.sav and write survey-segments.xlsx?"
keys Enter
wait_for "Wrote survey-segments.xlsx: survey.sav with the columns k2 to k3 appended."
keys Space
wait_for_screen has "TABULATION OF 2 GROUP vs 3 GROUP SOLUTIONS"
keys Escape
wait_for_screen has "TABULATE SOLUTIONS AGAINST EACH OTHER"
keys Escape
wait_for_screen has "Version 2.0"
# The SPSS file read back: its segments labelled by run; the workbook: its sheets.
"$bin/clusprep" --run 5 --respondent respid --variables k2-k3 --missing drop survey-segments.sav >/dev/null ||
  fail "clusprep of the merged SPSS file"
grep -qF "KORVAN run 1: 2 segments" labels.05 || fail "the merged SPSS file lacks its segments' labels: $(cat labels.05)"
unzip -p survey-segments.xlsx xl/workbook.xml | grep -qF '<sheet name="Respondents"' ||
  fail "the workbook lacks its respondents' sheet"

keys End
wait_for_screen row 0 "launcher-status=0"
echo "SPSS and Stata surveys end to end: ok"
