#!/usr/bin/env bash
# clusreport on the demo batch, checked in a real browser.
#   report_browser.sh BIN_FOLDER DEMO_SURVEY_CSV   (clusprep, clusrun, clustab, clusprof,
#                                                   clusreport and make_demo_control in BIN_FOLDER)
# The demo survey is prepared and run headless (run 1 taken to 2 to 10 clusters of at least 20),
# its 10-cluster solution profiled by clusprof, and clusreport writes the page of run 1. Headless
# Chromium then loads it: no console message, every chart in the dumped DOM with as many nodes,
# bands, lines and bars as solutions.01.json and profile.01.json call for, the figures in the
# page those of the records and of the text reports, ten distinct segment colours, the tree's
# colours by lineage, the legends and the p-values, every variable's label inside its column
# (the first a question text of 120 characters, whole in its lines); and screenshots of the summary and of the
# 10-cluster solution that show the colours. With KORVAN_SCREENSHOTS=FOLDER the two screenshots
# are kept there (the README's pictures in docs/ are made so). Exits 0 when every check passes,
# 1 with a message otherwise; where chromium is missing, 77 (a skip), or 1 under CI=true.
set -u
bin=$(realpath "${1:?usage: report_browser.sh BIN_FOLDER DEMO_SURVEY_CSV}")
survey=$(realpath "${2:?usage: report_browser.sh BIN_FOLDER DEMO_SURVEY_CSV}")
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
source "$(dirname "$(realpath "$0")")/require_tool.sh"
require_tool chromium
browser=$(command -v chromium)
command -v python3 >/dev/null || fail "python3 is missing"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {
  "$@" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  err=$(cat "$work/err")
}
expect_status() {
  [ "$status" -eq "$1" ] || fail "$2: status $status, expected $1; stderr: $err"
}

demo="$work/demo"
mkdir -p "$demo"
cp "$survey" "$demo/survey.csv"
cd "$demo" || exit 1
run "$bin/clusprep" --run 1 --respondent resp_id --variables 5-16 survey.csv
expect_status 0 "clusprep run 1"
# A survey file with question texts gives prep.01.json the first variable's 120 characters and
# labels.01 their first 30, as clusprep writes them: the page gives the whole text.
long_label="Compare prices before buying: thinking of the groceries for your household in the last four weeks, how often, if at all?"
[ "${#long_label}" -eq 120 ] || fail "the long label has ${#long_label} characters"
python3 - "$long_label" <<'PY' || fail "the long label did not go into prep.01.json"
import json, sys
record = json.load(open("prep.01.json"))
record["preparation"]["variables"][0]["label"] = sys.argv[1]
open("prep.01.json", "w").write(json.dumps(record, indent=1) + "\n")
PY
sed -i '1s/.*/Compare prices before buying:\r/' labels.01
run "$bin/clusprep" --run 2 --respondent resp_id --variables 5-16 --standardize survey.csv
expect_status 0 "clusprep run 2"
run "$bin/make_demo_control"
expect_status 0 "make_demo_control"
# Run 1 to ten clusters, each of at least 20 respondents: the charts at their most crowded.
sed -i '1s/2 to 6 clusters/2 to 10 clusters/; 2s/^1 600 12 2 6 5 4 100 0 [0-9]* /1 600 12 2 10 5 4 100 0 20 /' control.00
grep -q '^1 600 12 2 10 5 4 100 0 20 ' control.00 || fail "run 1 was not taken to 10 clusters: $(sed -n 2p control.00)"

run "$bin/clusreport" --run 1
expect_status 1 "clusreport before the batch"
grep -q "^clusreport: solutions.01.json is not in this folder" <<<"$err" || fail "no record: $err"

run "$bin/clusrun"
expect_status 0 "clusrun headless"
run "$bin/clusprof" --run 1 --clusters 10 --respondent resp_id --variables gender,region,age survey.csv
expect_status 0 "clusprof"
run "$bin/clustab" --run 1 --solutions
expect_status 0 "clustab --solutions"
cp "$work/out" "$work/which-k.txt"

run "$bin/clusreport" --run 1 --k 11
expect_status 2 "clusreport --k 11"
run "$bin/clusreport" --run 2 --k 2
expect_status 1 "clusreport --k 2 of a run of 3 to 6 clusters"
[ "$err" = "clusreport: Run 2 has no solution of 2 clusters." ] || fail "--k 2: $err"
[ ! -e report.02.html ] || fail "a refused report left report.02.html"
run "$bin/clusreport" --run 1 --out solutions.01.json
expect_status 1 "clusreport over its own record"
# While another program holds the folder, nothing is written.
run flock .korvan.lock "$bin/clusreport" --run 1
expect_status 1 "clusreport in a locked folder"
[ "$err" = "clusreport: A batch is running in this folder; report.01.html is not written." ] || fail "locked: $err"
[ ! -e report.01.html ] || fail "a locked folder got report.01.html"
run "$bin/clusreport" --run 1
expect_status 0 "clusreport"
[ "$(cat "$work/out")" = "Wrote report.01.html." ] || fail "clusreport said: $(cat "$work/out")"
# The same records give the same bytes.
run "$bin/clusreport" --run 1 --out again.html
expect_status 0 "clusreport again"
cmp -s report.01.html again.html || fail "a second page differs from the first"

# The browser, with a profile of its own in the scratch folder.
browse() {
  local name=$1
  shift
  timeout 120 "$browser" --headless --no-sandbox --disable-gpu --no-first-run --no-default-browser-check \
    --user-data-dir="$work/browser-$name" --enable-logging=stderr --v=0 "$@" >"$work/$name.out" 2>"$work/$name.log"
  local browser_status=$?
  [ "$browser_status" -eq 0 ] || fail "chromium ($name) ended with status $browser_status: $(tail -5 "$work/$name.log")"
}
# A check that would see an error: the page with a script that fails, and one that presses every
# button that orders a heat table by F.
sed 's|</body>|<script>no_such_function();</script><script>document.querySelectorAll("button.sort-f").forEach(function (b) { b.click(); });</script></body>|' \
  report.01.html >"$work/control.html"
browse control --dump-dom "file://$work/control.html"
grep -q ':CONSOLE.*no_such_function' "$work/control.log" || fail "the console check sees no error in a page that has one"
grep -q 'class="heat-row" data-position="0" data-rank="[0-9]*" font-size="11" transform="translate(0,' "$work/control.out" ||
  fail "the button does not order the heat table's rows"

browse dom --dump-dom "file://$demo/report.01.html"
# Every variable's label within its column and apart from the next, in every snake chart and heat
# table as the browser lays them out; the long one whole, in its lines.
cat >"$work/labels.js" <<JS
(function () {
  var problems = [];
  var whole = 0;
  document.querySelectorAll('svg.snake, svg.heat-table').forEach(function (svg, index) {
    var heat = svg.classList.contains('heat-table');
    var edge = heat ? parseFloat(svg.querySelector('rect.heat-cell').getAttribute('x'))
                    : parseFloat(svg.querySelector('g.axes line').getAttribute('x1'));
    var boxes = [];
    svg.querySelectorAll('text.variable-label').forEach(function (text) {
      var box = text.getBBox();
      if (box.x < 0 || box.x + box.width > edge) {
        problems.push('chart ' + index + ': "' + text.textContent.slice(0, 40) + '" from ' + box.x.toFixed(1) + ' to ' +
                      (box.x + box.width).toFixed(1) + ', its column ends at ' + edge);
      }
      boxes.push(box);
      var lines = Array.prototype.map.call(text.querySelectorAll('tspan'), function (t) { return t.textContent; });
      if (lines.join(' ') === '$long_label' && lines.length > 1) ++whole;
    });
    boxes.sort(function (a, b) { return a.y - b.y; });
    for (var i = 1; i < boxes.length; ++i) {
      if (boxes[i].y < boxes[i - 1].y + boxes[i - 1].height - 0.5) problems.push('chart ' + index + ': labels ' + i + ' and ' + (i + 1) + ' overlap');
    }
  });
  var charts = document.querySelectorAll('svg.snake, svg.heat-table').length;
  if (whole !== charts) problems.push('the long label is whole in ' + whole + ' of ' + charts + ' charts');
  var out = document.createElement('pre');
  out.id = 'label-check';
  out.textContent = problems.length ? problems.join(' | ') : 'labels fit';
  document.body.appendChild(out);
})();
JS
sed 's|</body>|<script src="labels.js"></script></body>|' report.01.html >"$work/labels.html"
browse labels --dump-dom "file://$work/labels.html"
grep -q '<pre id="label-check">labels fit</pre>' "$work/labels.out" ||
  fail "labels beside the charts: $(grep -o '<pre id="label-check">[^<]*' "$work/labels.out" || echo 'no result')"
if grep ':CONSOLE' "$work/dom.log"; then fail "the page wrote to the console"; fi
browse shot --screenshot="$work/shot.png" --window-size=1000,1400 --hide-scrollbars "file://$demo/report.01.html"
if grep ':CONSOLE' "$work/shot.log"; then fail "the page wrote to the console"; fi
[ -s "$work/shot.png" ] || fail "no screenshot"

# The 10-cluster solution alone, at the page's width, as a reader sees it.
sed 's|</head>|<style>header, main > section:not(#solution-10), main > p { display: none; }</style></head>|' \
  report.01.html >"$work/ten.html"
browse ten --screenshot="$work/ten.png" --window-size=1000,2000 --hide-scrollbars "file://$work/ten.html"
[ -s "$work/ten.png" ] || fail "no screenshot of the 10-cluster solution"

python3 "$(dirname "$(realpath "$0")")/report_page_check.py" "$work/dom.out" solutions.01.json profile.01.json \
  "$work/which-k.txt" clusout.01 "$work/shot.png" "$work/ten.png" || fail "the page does not hold what the records call for"
if [ -n "${KORVAN_SCREENSHOTS:-}" ]; then
  cp "$work/shot.png" "$KORVAN_SCREENSHOTS/report-summary.png"
  cp "$work/ten.png" "$KORVAN_SCREENSHOTS/report-ten-clusters.png"
fi
exit 0
