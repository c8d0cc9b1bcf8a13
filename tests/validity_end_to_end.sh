#!/usr/bin/env bash
# clusvalid end to end, headless. On the three committed surveys (what the generator writes):
# the batch, then clusvalid, whose gap statistic favours 3, 5 and 1 (no clear segments), and
# clustab --solutions's reading line, which says so; the file's bytes the same at 1 and 8
# threads. On the demo survey with a minimum cluster size of 1: the note on k = 4's best
# replication, and a reading that names 4 among the criteria's choices.
#   validity_end_to_end.sh BIN_FOLDER FIXTURE_FOLDER DEMO_SURVEY
set -u
bin=$(realpath "$1")
fixture=$(realpath "$2")
survey=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/generated"
"$bin/make_validity_fixtures" "$work/generated" || fail "generator failed"
for f in control.00 clusdat.01 labels.01 clusdat.02 labels.02 clusdat.03 labels.03; do
  cmp -s "$work/generated/$f" "$fixture/$f" || fail "$f differs from the generator's output"
done

mkdir "$work/surveys"
cp "$fixture"/control.00 "$fixture"/clusdat.0? "$fixture"/labels.0? "$work/surveys/"
cd "$work/surveys" || fail "no folder"
"$bin/clusrun" </dev/null >stdout 2>stderr || fail "the batch ended with $?: $(cat stderr)"

gap_choice() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["gap"]["chosen_k"])' "$1"; }
reading() { "$bin/clustab" --run "$1" --solutions | grep -E '^(No clear segments|The criteria)'; }

for run in 1 2 3; do
  "$bin/clusvalid" --run "$run" --threads 1 </dev/null >/dev/null || fail "clusvalid --run $run ended with $?"
  cp "validity.0$run.json" "one.0$run"
  "$bin/clusvalid" --run "$run" --threads 8 </dev/null >/dev/null || fail "clusvalid --run $run --threads 8 failed"
  cmp -s "one.0$run" "validity.0$run.json" || fail "run $run: validity.0$run.json differs between 1 and 8 threads"
done
[ "$(gap_choice validity.01.json)" = 3 ] || fail "three segments: the gap statistic favours $(gap_choice validity.01.json)"
[ "$(gap_choice validity.02.json)" = 5 ] || fail "five segments: the gap statistic favours $(gap_choice validity.02.json)"
[ "$(gap_choice validity.03.json)" = 1 ] || fail "no segments: the gap statistic favours $(gap_choice validity.03.json)"
reading 1 | grep -qE '^The criteria (agree on 3 segments|disagree: the gap statistic favours 3,)' ||
  fail "three segments: $(reading 1)"
reading 2 | grep -qE '^The criteria (agree on 5 segments|disagree: the gap statistic favours 5,)' ||
  fail "five segments: $(reading 2)"
reading 3 | grep -qE '^No clear segments: the gap statistic favours 1' || fail "no segments: $(reading 3)"

# Without a validity file the table says how to make one.
rm validity.01.json
"$bin/clustab" --run 1 --solutions | grep -qF 'clusvalid --run 1 makes them.' || fail "no hint without validity.01.json"

# The demo with a minimum cluster size of 1.
mkdir "$work/demo"
cd "$work/demo" || fail "no folder"
cp "$survey" survey.csv
"$bin/clusprep" --run 1 --respondent resp_id --variables 5-16 --replace --no-control survey.csv >/dev/null ||
  fail "clusprep failed"
printf 'Grocery shoppers: 12 attitudes, 2 to 6 clusters\r\n1 600 12 2 6 5 4 100 0 1 60 31 3 \r\n' >control.00
"$bin/clusrun" </dev/null >stdout 2>stderr || fail "the demo batch ended with $?: $(cat stderr)"
"$bin/clusvalid" --run 1 </dev/null >/dev/null || fail "clusvalid on the demo failed"
"$bin/clustab" --run 1 --solutions >solutions.txt || fail "clustab --solutions failed"
grep -qF 'k = 4: replication 3 explains 69.7 %, the kept one 57.2 %: raise the minimum cluster size or the replications' \
  solutions.txt || fail "the demo's note at k = 4 is missing: $(grep -F 'k = ' solutions.txt)"
grep -E '^The criteria' solutions.txt | grep -qE '(favours|,[A-Za-z -]+) 4(,|$)' ||
  fail "the demo's reading does not name 4: $(grep -E '^The criteria' solutions.txt)"
echo "validity end to end: ok"
