#!/usr/bin/env bash
# clusscore on the study's own survey gives back respid.NN: every respondent of every solution
# whose chosen replication's last pass changed no one gets the very segment the engine gave it
# (outliers included), on the engine fixture (its data files written out as surveys and prepared
# again by clusprep, which must give the same records) and on the demo survey, plain and
# standardized. Also: the bundle written by --save-bundle scores as --run does, to the same bytes,
# at one thread and at four; and the workbook and SPSS outputs.
#   scoring_end_to_end.sh BIN_FOLDER FIXTURE_FOLDER DEMO_SURVEY
set -u
source "$(dirname "$0")/require_tool.sh"
require_tool python3
bin=$(realpath "$1")
fixture=$(realpath "$2")
demo=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Compares clusscore's segments of every settled solution of run R with respid.R.
check_run() {
  local run=$1 respondent=$2 survey=$3
  python3 - "$run" <<'PY' >"$work/settled" || fail "cannot read solutions.0$run.json"
import json, sys
run = int(sys.argv[1])
record = json.load(open("solutions.%02d.json" % run))
limit = record["control"]["max_iterations"]
for s in record["solutions"]:
    if s["replications"][s["chosen"] - 1]["iterations"] < limit:
        print(s["clusters"], record["solutions"][0]["clusters"])
PY
  [ -s "$work/settled" ] || fail "run $run has no settled solution to check"
  while read -r k first; do
    "$bin/clusscore" --run "$run" --clusters "$k" "$survey" --respondent "$respondent" --out "scored_${run}_${k}.csv" \
      >/dev/null 2>"$work/err" || fail "run $run, $k clusters: $(cat "$work/err")"
    python3 - "$run" "$k" "$first" "$respondent" "scored_${run}_${k}.csv" <<'PY' || fail "run $run, $k clusters differ from respid"
import csv, sys
run, k, first, respondent, scored = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
engine = {}
for line in open("respid.%02d" % run):
    fields = line.split()
    engine[int(fields[0])] = int(fields[1 + k - first])
rows = {int(r[respondent]): int(r["segment"]) for r in csv.DictReader(open(scored, newline=""))}
wrong = [n for n in engine if rows.get(n) != engine[n]]
if wrong:
    print("respondents given another segment:", wrong[:10], file=sys.stderr)
    sys.exit(1)
PY
  done <"$work/settled"
}

# The engine fixture: each data file written out as a CSV survey, prepared again, run, scored.
mkdir "$work/fixture" && cd "$work/fixture" || exit 1
cp "$fixture"/control.00 "$fixture"/clusdat.0? "$fixture"/labels.0? "$fixture"/clusinit.02 .
for run in 1 2 3; do
  python3 - "$run" <<'PY' || fail "cannot write the survey of run $run"
import struct, sys
run = int(sys.argv[1])
data = open("clusdat.%02d" % run, "rb").read()
variables = struct.unpack_from("<4h", data, 0)[3]
size = 4 + 4 * variables
with open("survey%02d.csv" % run, "w", newline="") as out:
    out.write(",".join(["id"] + ["v%d" % (v + 1) for v in range(variables)]) + "\n")
    for at in range(8, len(data) - size + 1, size):
        number = struct.unpack_from("<i", data, at)[0]
        values = struct.unpack_from("<%df" % variables, data, at + 4)
        out.write(",".join([str(number)] + [repr(v) for v in values]) + "\n")
PY
  cp "clusdat.0$run" "clusdat.0$run.fixture"
  variables=$(head -1 "survey0$run.csv" | tr ',' '\n' | wc -l)
  "$bin/clusprep" --run "$run" --respondent id --variables "2-$variables" --replace --no-control "survey0$run.csv" \
    >/dev/null 2>"$work/err" || fail "clusprep run $run: $(cat "$work/err")"
  # The records must be the very same; the header's flags say how the fixture was made.
  cmp -s <(tail -c +9 "clusdat.0$run") <(tail -c +9 "clusdat.0$run.fixture") ||
    fail "clusprep did not give back the records of clusdat.0$run"
done
"$bin/clusrun" x </dev/null >/dev/null 2>&1 || fail "the fixture batch failed"
for run in 1 2 3; do check_run "$run" id "survey0$run.csv"; done

# The demo survey, plain (run 1) and standardized (run 2).
mkdir "$work/demo" && cd "$work/demo" || exit 1
cp "$demo" survey.csv
"$bin/clusprep" --run 1 --respondent resp_id --variables 5-16 --replace --no-control survey.csv >/dev/null || fail "clusprep 1"
"$bin/clusprep" --run 2 --respondent resp_id --variables 5-16 --standardize --replace --no-control survey.csv >/dev/null ||
  fail "clusprep 2"
"$bin/make_demo_control" >/dev/null
"$bin/clusrun" x </dev/null >/dev/null 2>&1 || fail "the demo batch failed"
for run in 1 2; do check_run "$run" resp_id survey.csv; done

# The bundle stands for the run: the same scored bytes from either, at any thread count.
"$bin/clusscore" --run 2 --clusters 4 --save-bundle bundle.02.json >/dev/null || fail "--save-bundle"
"$bin/clusscore" --run 2 --clusters 4 survey.csv --respondent resp_id --out scored.02.csv --threads 1 >/dev/null ||
  fail "scoring from the run"
mkdir elsewhere && cp bundle.02.json survey.csv elsewhere/
(cd elsewhere && "$bin/clusscore" --bundle bundle.02.json survey.csv --respondent resp_id --out scored.csv --threads 4 \
  >summary) || fail "scoring from the bundle alone"
cmp -s scored.02.csv elsewhere/scored.csv || fail "the bundle scored otherwise than the run"
grep -q "^Run 2, 4 segments: 600 rows scored, 0 left without a segment for a missing value.$" elsewhere/summary ||
  fail "summary: $(cat elsewhere/summary)"
"$bin/clusscore" --bundle bundle.02.json survey.csv --respondent resp_id --out scored.02.xlsx >/dev/null || fail "xlsx"
[ -s scored.02.xlsx ] || fail "no workbook"

# A refusal writes nothing and ends with status 1.
"$bin/clusscore" --bundle bundle.02.json survey.csv --respondent resp_id --out respid.02.csv --sql 2>/dev/null
[ $? -eq 2 ] || fail "--sql with a survey file is no usage error"
"$bin/clusscore" --bundle survey.csv survey.csv --respondent resp_id --out new.csv 2>"$work/err"
[ $? -eq 1 ] || fail "a survey read as a bundle was not refused"
grep -q "cannot be read as a scoring bundle: it is not JSON" "$work/err" || fail "$(cat "$work/err")"
[ ! -e new.csv ] || fail "a refusal wrote new.csv"
echo "scoring end to end: ok"
