#!/usr/bin/env bash
# The SQL of clusscore in real databases: a PostgreSQL server of its own (initdb and pg_ctl in a
# temporary folder, on a Unix socket only, stopped on every way out) and SQLite load 100,000
# generated rows and run the generated statement; every row must get the segment clusscore gives
# it on the same rows. Rows within a relative 1e-6 of a tie (between two centres, or with the
# outlier threshold) are left out of the comparison and counted. One clustering variable is named
# a"; DROP TABLE t; -- , and some values are NULL: filled with the run's means in one bundle, left
# without a segment in another. Then the typing rule of the same solution: clustype's SQL in both
# databases, and clusscore --typing by a bundle that carries the rule, give every row the segment
# the rule's own arithmetic gives it; a NULL answer, no segment.
#   scoring_databases.sh BIN_FOLDER
set -u
source "$(dirname "$0")/require_tool.sh"
require_tool python3 sqlite3 psql
bin=$(realpath "$1")
work=$(mktemp -d)
pg=""
stop_server() {
  if [ -n "$pg" ] && [ -f "$pg/data/postmaster.pid" ]; then
    "${as_server[@]}" "$pg_bin/pg_ctl" -D "$pg/data" -m immediate -w stop >/dev/null 2>&1
  fi
  rm -rf "$work" ${pg:+"$pg"}
}
trap stop_server EXIT
trap 'exit 1' INT TERM HUP
fail() { echo "FAIL: $*" >&2; exit 1; }

# Debian keeps the server's programs out of the PATH, in a folder per major version.
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -n "$pg_bin" ] && PATH="$pg_bin:$PATH"
require_tool initdb pg_ctl
pg_bin=$(dirname "$(command -v initdb)")

cd "$work" || exit 1
# The survey: four groups of shoppers in four variables, one in a hundred values missing.
python3 - <<'PY' || fail "cannot write the survey"
import random
r = random.Random(26)
centres = [(1, 2, 3, 4), (4, 1, 2, 2), (2, 5, 5, 1), (5, 4, 1, 5)]
with open("survey.csv", "w", newline="") as out:
    out.write('id,"a""; DROP TABLE t; --",price,brand,fresh\n')
    for n in range(100000):
        c = centres[r.randrange(4)]
        values = [repr(round(r.gauss(m, 1.0), 4)) for m in c]
        for v in range(4):
            if r.random() < 0.01:
                values[v] = ""
        out.write(",".join([str(100000 + n)] + values) + "\n")
PY

# Run 1 from a sample of the survey, standardized, missing values filled with the means.
"$bin/clusprep" --run 1 --respondent id --variables 2-5 --standardize --missing mean --sample 3000 --seed 7 \
  --no-control survey.csv >/dev/null 2>err || fail "clusprep: $(cat err)"
# 3 to 4 clusters, 3 replications, outliers beyond 3 times the mean squared distance.
printf 'Shoppers in a database\r\n1 3000 4 3 4 3 4 50 0 1 60 31 3 \r\n' >control.00
"$bin/clusrun" x </dev/null >/dev/null 2>&1 || fail "the batch failed"
k=4
"$bin/clusscore" --run 1 --clusters "$k" --save-bundle mean.json >/dev/null || fail "--save-bundle"
# The same solution with missing values left without a segment.
python3 - <<'PY' || fail "cannot write the second bundle"
import json
bundle = json.load(open("mean.json"))
bundle["preparation"]["missing"] = "drop"
for variable in bundle["preparation"]["variables"]:
    variable["fill_value"] = None
json.dump(bundle, open("drop.json", "w"), indent=1)
PY

# The table in both databases: numbers as double precision, an empty cell as NULL.
python3 - <<'PY' >create.sql
names = ['id', 'a"; DROP TABLE t; --', 'price', 'brand', 'fresh']
quoted = ['"' + n.replace('"', '""') + '"' for n in names]
print('CREATE TABLE "shoppers ""t""" (' + quoted[0] + ' INTEGER, ' +
      ', '.join(q + ' DOUBLE PRECISION' for q in quoted[1:]) + ');')
PY
sqlite3 shoppers.db <create.sql || fail "sqlite: cannot create the table"
sqlite3 shoppers.db "CREATE TABLE staging (c0 INTEGER, c1 REAL, c2 REAL, c3 REAL, c4 REAL);" \
  ".import --csv --skip 1 survey.csv staging" 'INSERT INTO "shoppers ""t""" SELECT * FROM staging;' "DROP TABLE staging;" ||
  fail "sqlite: cannot load the rows"
for column in '"a""; DROP TABLE t; --"' price brand fresh; do
  sqlite3 shoppers.db "UPDATE \"shoppers \"\"t\"\"\" SET $column = NULL WHERE $column = '';" || fail "sqlite: NULLs"
done

pg=$(mktemp -d)
chmod 755 "$pg"
as_server=()
if [ "$(id -u)" -eq 0 ]; then
  # The server refuses to run as root: it runs as nobody, in a folder of its own.
  chown nobody "$pg"
  as_server=(runuser -u nobody --)
fi
"${as_server[@]}" "$pg_bin/initdb" -D "$pg/data" -A trust -U korvan --no-sync >"$work/initdb.log" 2>&1 ||
  fail "initdb: $(tail -5 "$work/initdb.log")"
"${as_server[@]}" "$pg_bin/pg_ctl" -D "$pg/data" -l "$pg/server.log" -w -t 60 \
  -o "-c listen_addresses='' -c unix_socket_directories='$pg' -c fsync=off" start >/dev/null 2>&1 ||
  fail "the PostgreSQL server did not start: $(tail -5 "$pg/server.log" 2>/dev/null)"
psql_run() { psql -h "$pg" -U korvan -d postgres -v ON_ERROR_STOP=1 -X -q "$@"; }
psql_run -f create.sql || fail "postgresql: cannot create the table"
psql_run -c "\\copy \"shoppers \"\"t\"\"\" FROM 'survey.csv' WITH (FORMAT csv, HEADER true)" ||
  fail "postgresql: cannot load the rows"

for bundle in mean drop; do
  "$bin/clusscore" --bundle "$bundle.json" survey.csv --respondent id --out "scored_$bundle.csv" >/dev/null 2>err ||
    fail "clusscore $bundle: $(cat err)"
  for dialect in sqlite postgresql standard; do
    "$bin/clusscore" --bundle "$bundle.json" --sql --table 'shoppers "t"' --respondent id --dialect "$dialect" \
      >"$bundle.$dialect.sql" || fail "clusscore --sql $dialect"
    [ "$(tail -c 2 "$bundle.$dialect.sql")" = ";" ] || fail "the statement does not end with ;"
  done
  sqlite3 -csv shoppers.db <"$bundle.sqlite.sql" >"sqlite_$bundle.csv" || fail "sqlite: the statement failed"
  sqlite3 -csv shoppers.db <"$bundle.standard.sql" >"standard_$bundle.csv" || fail "sqlite: the standard statement failed"
  psql_run -A -t -F , -f "$bundle.postgresql.sql" >"postgresql_$bundle.csv" || fail "postgresql: the statement failed"
  for database in sqlite standard postgresql; do
    python3 - "$bundle" "$database" <<'PY' || fail "$database, bundle $bundle: segments differ from clusscore's"
import csv, json, struct, sys
bundle_name, database = sys.argv[1], sys.argv[2]
bundle = json.load(open(bundle_name + ".json"))
variables = bundle["preparation"]["variables"]
centres = bundle["centres"]
threshold = bundle["outlier_threshold"] if bundle["outlier_distance"] else None
f32 = lambda x: struct.unpack("<f", struct.pack("<f", x))[0]
scored = {}
survey = {}
with open("scored_%s.csv" % bundle_name, newline="") as f:
    for row in csv.DictReader(f):
        scored[row["id"]] = row["segment"]
        survey[row["id"]] = [row[v["column"]] for v in variables]
def near_tie(values):
    x = []
    for text, v in zip(values, variables):
        if text == "":
            if v["fill_value"] is None:
                return False
            value = v["fill_value"]
        else:
            value = float(text)
        value = (value - v["mean"]) / v["deviation"]
        if v["weight"] is not None:
            value *= v["weight"]
        x.append(f32(value))
    d = sorted(sum((a - c) ** 2 for a, c in zip(x, centre)) for centre in centres)
    if abs(d[1] - d[0]) <= 1e-6 * max(d[1], 1e-300):
        return True
    return threshold is not None and abs(d[0] - threshold) <= 1e-6 * threshold
rows = 0
ties = 0
wrong = []
with open("%s_%s.csv" % (database, bundle_name), newline="") as f:
    for respondent, segment, distance in csv.reader(f):
        rows += 1
        if scored.get(respondent) != segment:
            if near_tie(survey[respondent]):
                ties += 1
            else:
                wrong.append((respondent, segment, scored.get(respondent)))
print("%s, %s: %d rows, %d near a tie left out, %d differ" % (database, bundle_name, rows, ties, len(wrong)))
if rows != len(scored) or wrong:
    print("rows %d of %d; first differences %s" % (rows, len(scored), wrong[:5]), file=sys.stderr)
    sys.exit(1)
PY
  done
done
# The typing rule on all four questions, the awkward name among them, on the survey's own answers.
typing=(--run 1 --clusters "$k" --questions 4 --threads 2)
"$bin/clustype" "${typing[@]}" >/dev/null 2>err || fail "clustype: $(cat err)"
for dialect in sqlite postgresql standard; do
  "$bin/clustype" "${typing[@]}" --sql --table 'shoppers "t"' --respondent id --dialect "$dialect" \
    >"typing.$dialect.sql" 2>err || fail "clustype --sql $dialect: $(cat err)"
  [ "$(tail -c 2 "typing.$dialect.sql")" = ";" ] || fail "the typing statement does not end with ;"
done
"$bin/clusscore" --run 1 --clusters "$k" --save-bundle typed.json >/dev/null || fail "--save-bundle with the rule"
"$bin/clusscore" --bundle typed.json --typing survey.csv --respondent id --out typed.csv >/dev/null 2>err ||
  fail "clusscore --typing: $(cat err)"
for dialect in sqlite postgresql standard; do
  "$bin/clusscore" --bundle typed.json --typing --sql --table 'shoppers "t"' --respondent id --dialect "$dialect" \
    >"bundle_typing.$dialect.sql" || fail "clusscore --typing --sql $dialect"
  cmp -s "bundle_typing.$dialect.sql" "typing.$dialect.sql" || fail "the bundle's typing SQL is not clustype's ($dialect)"
done
"$bin/clusscore" --bundle mean.json --typing survey.csv --respondent id --out untyped.csv >/dev/null 2>err &&
  fail "clusscore --typing by a bundle without a rule"
grep -q "carries no typing rule" err || fail "the refusal does not say the bundle carries no rule: $(cat err)"
sqlite3 -csv shoppers.db <typing.sqlite.sql >typing_sqlite.csv || fail "sqlite: the typing statement failed"
sqlite3 -csv shoppers.db <typing.standard.sql >typing_standard.csv || fail "sqlite: the standard typing statement failed"
psql_run -A -t -F , -f typing.postgresql.sql >typing_postgresql.csv || fail "postgresql: the typing statement failed"
python3 <<'PY' || fail "the typing rule's segments differ"
import csv, json, sys
record = json.load(open("typing.01.json"))
bundle = json.load(open("typed.json"))
names = [q["name"] for q in record["questions"]]
assert record["answers"] == "survey", record["answers"]
assert sorted(names) == sorted(['a"; DROP TABLE t; --', "price", "brand", "fresh"]), names
assert bundle["version"] == 2 and [q["column"] for q in bundle["typing"]["questions"]] == names
assert bundle["typing"]["coefficients"] == record["coefficients"] and bundle["typing"]["constants"] == record["constants"]
# The rule's own arithmetic: the constant, then each question's term in order; the first highest.
def scores(row):
    result = []
    for a, c in zip(record["coefficients"], record["constants"]):
        s = c
        for coefficient, name in zip(a, names):
            s += coefficient * float(row[name])
        result.append(s)
    return result
expected = {}
near_tie = set()
with open("survey.csv", newline="") as f:
    for row in csv.DictReader(f):
        if any(row[name] == "" for name in names):
            expected[row["id"]] = ""
            continue
        s = scores(row)
        expected[row["id"]] = str(s.index(max(s)) + 1)
        top = sorted(s, reverse=True)
        if abs(top[0] - top[1]) <= 1e-6 * max(abs(top[0]), 1.0):
            near_tie.add(row["id"])
with open("typed.csv", newline="") as f:
    typed = {row["id"]: row["segment"] for row in csv.DictReader(f)}
assert typed == expected, "clusscore --typing differs from the rule"
assert "" in typed.values(), "no row without an answer"
for database in ("sqlite", "standard", "postgresql"):
    rows = 0
    wrong = []
    ties = 0
    with open("typing_%s.csv" % database, newline="") as f:
        for respondent, segment in csv.reader(f):
            rows += 1
            if segment != expected[respondent]:
                if respondent in near_tie:
                    ties += 1
                else:
                    wrong.append((respondent, segment, expected[respondent]))
    print("typing, %s: %d rows, %d near a tie left out, %d differ" % (database, rows, ties, len(wrong)))
    if rows != len(expected) or wrong:
        print("rows %d of %d; first differences %s" % (rows, len(expected), wrong[:5]), file=sys.stderr)
        sys.exit(1)
# The rule on the survey's own answers agrees with the nearest centre on most rows; a rule left on
# the data file's scale would not.
with open("scored_mean.csv", newline="") as f:
    nearest = {row["id"]: row["segment"] for row in csv.DictReader(f)}
both = [r for r, s in expected.items() if s != "" and nearest[r] not in ("", "0")]
agree = sum(expected[r] == nearest[r] for r in both) / len(both)
print("typing, agreement with the nearest centre: %.1f %%" % (100 * agree))
if agree < 0.8:
    sys.exit(1)
PY
# A rule whose counts are not the solution's (an earlier batch's) is left out of the bundle.
python3 - <<'PY' || fail "cannot change the typing record"
import json
record = json.load(open("typing.01.json"))
record["outliers"] += 1
record["respondents"] -= 1
json.dump(record, open("typing.01.json", "w"), indent=1)
PY
"$bin/clusscore" --run 1 --clusters "$k" --save-bundle stale.json >/dev/null || fail "--save-bundle with a stale rule"
grep -q '"version": 1,' stale.json && ! grep -q '"typing"' stale.json || fail "a stale typing rule went into the bundle"

# The missing values: filled in the one bundle, a NULL segment in the other.
grep -q ',,$' scored_drop.csv || fail "no row without a segment in the second bundle"
! grep -q ',,$' scored_mean.csv || fail "a row without a segment where the run fills in means"
psql_run -c 'SELECT 1 FROM "shoppers ""t""" LIMIT 1' >/dev/null || fail "the table went"
echo "scoring in databases: ok"
