#!/usr/bin/env bash
# The whole engine on the committed fixture batch, headless: its reports and respondent files
# must match the expected ones (checked by hand), dates and times masked, and a second run in a
# fresh folder must give the same bytes.
#   engine_fixture_end_to_end.sh BIN_FOLDER FIXTURE_FOLDER
set -u
bin=$(realpath "$1")
fixture=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The committed inputs are what the generator writes.
mkdir "$work/generated"
"$bin/make_engine_fixture" "$work/generated" || fail "generator failed"
for f in control.00 clusdat.01 labels.01 clusdat.02 labels.02 clusinit.02 clusdat.03 labels.03; do
  cmp -s "$work/generated/$f" "$fixture/$f" || fail "$f differs from the generator's output"
done

mask() { sed -E 's/(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}/Www Mmm DD HH:MM:SS YYYY/g' "$1"; }

for attempt in first second; do
  mkdir "$work/$attempt"
  cp "$fixture"/control.00 "$fixture"/clusdat.0? "$fixture"/labels.0? "$fixture"/clusinit.02 "$work/$attempt/"
  (cd "$work/$attempt" && "$bin/clusrun" </dev/null >stdout 2>stderr)
  status=$?
  [ "$status" -eq 0 ] || fail "$attempt run ended with status $status: $(cat "$work/$attempt/stderr")"
  for f in clusout.01 summary.01 respid.01 solutions.01.json clusout.02 summary.02 respid.02 solutions.02.json \
           clusout.03 summary.03 respid.03 solutions.03.json; do
    mask "$work/$attempt/$f" >"$work/$attempt/$f.masked"
    if ! cmp -s "$work/$attempt/$f.masked" "$fixture/expected/$f"; then
      diff <(tr -d '\r' <"$fixture/expected/$f") <(tr -d '\r' <"$work/$attempt/$f.masked") | head -20 >&2
      fail "$attempt run: $f differs from the expected file"
    fi
  done
  for f in group01 group02 group03 id02 id03; do
    [ ! -e "$work/$attempt/$f" ] || fail "temporary file $f left behind"
  done
done
echo "engine fixture end to end: ok"
