#!/usr/bin/env bash
# The typing tool's workbook computed by a real spreadsheet engine: LibreOffice, headless with a
# profile of its own that recalculates every formula on loading, turns the test copy (200
# respondents pasted, one typed) into CSV; every segment its formulas give must be the one
# clustype's own rule gives. Under CI=true a missing soffice fails the test.
# Usage: typing_workbook_calc.sh TYPING_WORKBOOK_CHECK
set -euo pipefail
source "$(dirname "$0")/require_tool.sh"
require_tool soffice
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$check" "$work"
questions=$(head -n 1 "$work/questions.txt")

# The profile: formulas of a workbook are computed again on loading, whatever results it carries.
mkdir -p "$work/profile/user"
cat > "$work/profile/user/registrymodifications.xcu" <<'XCU'
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
XCU

# Sheet 1 (Enter answers) and sheet 2 (Many respondents), each to CSV of the values shown.
for sheet in 1 2; do
  mkdir -p "$work/sheet$sheet"
  HOME="$work" soffice --headless --norestore -env:UserInstallation="file://$work/profile" \
    --convert-to "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,$sheet" \
    --outdir "$work/sheet$sheet" "$work/typing-check.xlsx" >"$work/soffice$sheet.log" 2>&1 || {
    cat "$work/soffice$sheet.log" >&2
    echo "FAIL: soffice could not convert the workbook" >&2
    exit 1
  }
done
many=$(ls "$work"/sheet2/*.csv)
enter=$(ls "$work"/sheet1/*.csv)

# Many respondents: column questions + 2 holds the segment, rows 2 to 201.
column=$((questions + 2))
# sed reads the whole sheet: a reader that stops early (head) would end the writer by SIGPIPE,
# which pipefail turns into a silent failure of the script.
sed -n '2,201p' "$many" | cut -d, -f"$column" | tr -d '"\r' >"$work/computed.txt"
if ! diff "$work/expected.txt" "$work/computed.txt" >"$work/diff.txt"; then
  echo "FAIL: the workbook's segments differ from clustype's (expected < > computed):" >&2
  head -n 20 "$work/diff.txt" >&2
  exit 1
fi
distinct=$(sort -u "$work/computed.txt" | wc -l)
if [ "$distinct" -lt 3 ]; then
  echo "FAIL: the 200 respondents fell into $distinct segments only; the check would prove little" >&2
  exit 1
fi
# Enter answers: the first respondent's answers typed; the segment row says the same segment.
first=$(head -n 1 "$work/expected.txt")
shown=$(grep "^\"\?The respondent's segment" "$enter" | cut -d, -f2 | tr -d '"\r')
if [ "$shown" != "$first" ]; then
  echo "FAIL: \"Enter answers\" shows segment '$shown' for the first respondent, clustype says $first" >&2
  cat "$enter" >&2
  exit 1
fi
echo "The workbook's formulas give clustype's segment for all 200 respondents (segments: $distinct) and the one typed."
