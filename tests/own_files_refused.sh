#!/usr/bin/env bash
# No output of a companion replaces a file that the folder's studies own.
#   own_files_refused.sh BIN_FOLDER DEMO_SURVEY_CSV [OPTION]   (clusprep, clusrun, clustab,
#                                      clusprof, clusreport and clusview in BIN_FOLDER)
# A study folder with every kind of file: the demo survey prepared as run 1 and batch-run, its
# tables, profile, records and report; a second survey, in a folder of its own, prepared as run 2.
# Then every output option of every companion is pointed at every one of those files: by its
# name, through a symbolic link and through a hard link. Each must end with status 1, name the
# file it refused, and leave every file of the folder as it was, the links included, with no
# temporary file left behind. Each option first writes a new file of its own, so that a refusal
# is the rule's and not some other failure. OPTION (1 to 8, in the order of the list below) tries
# that option alone; without it, all are tried.
set -u
bin=$(realpath "${1:?usage: own_files_refused.sh BIN_FOLDER DEMO_SURVEY_CSV}")
survey=$(realpath "${2:?usage: own_files_refused.sh BIN_FOLDER DEMO_SURVEY_CSV [OPTION]}")
only=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Runs a program in the study folder without a terminal; sets $status and $err.
run() {
  "$@" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  err=$(<"$work/err")
}

study="$work/study"
mkdir -p "$study/data"
cd "$study" || exit 1
cp "$survey" survey.csv
cp "$survey" data/other.csv
run "$bin/clusprep" --run 1 --respondent resp_id --variables 5-16 survey.csv
[ "$status" -eq 0 ] || fail "clusprep run 1: $err"
run "$bin/clusrun"
[ "$status" -eq 0 ] || fail "clusrun: $err"
run "$bin/clusprep" --run 2 --respondent resp_id --variables 5-10 --no-control data/other.csv
[ "$status" -eq 0 ] || fail "clusprep run 2: $err"
run "$bin/clustab" --run 1
[ "$status" -eq 0 ] || fail "clustab: $err"
run "$bin/clustab" --run 1 --solutions
[ "$status" -eq 0 ] || fail "clustab --solutions: $err"
run "$bin/clusprof" survey.csv --run 1 -k 2 -i resp_id -v age
[ "$status" -eq 0 ] || fail "clusprof: $err"
run "$bin/clusreport" --run 1
[ "$status" -eq 0 ] || fail "clusreport: $err"
cp report.01.html report.02.html
printf '1\n' >colrfile
awk '{ print $1, $2 }' respid.01 >clusinit.01
printf 'KORVAN FILE PAIR 1\nrun 03\n' >.korvan.pair
printf '{"format": "korvan form state", "version": 1, "forms": {}}\n' >forms.json

# The study's files, and the file name each is reported by.
own_files=(control.00 colrfile .korvan.lock .korvan.pair forms.json clusdat.01 labels.01 clusinit.01 prep.01.json respid.01
           clusout.01 summary.01 solutions.01.json tabs.01 whichk.01 profile.01 profile.01.json report.01.html
           report.02.html clusdat.02 labels.02 prep.02.json survey.csv data/other.csv)
for file in "${own_files[@]}"; do [ -f "$file" ] || fail "the study has no $file"; done
reported_name() {
  case $1 in
    data/other.csv) echo "$study/data/other.csv" ;;  # the survey of run 2, as its record names it
    *) echo "$1" ;;
  esac
}

# Every output option: a name, the command with OUT for the output, and the ending its output takes.
options=(
  "clustab --csv|$bin/clustab --run 1 --csv OUT|csv"
  "clustab --solutions-csv|$bin/clustab --run 1 --solutions-csv OUT|csv"
  "clustab --merge --out .csv|$bin/clustab --run 1 --merge survey.csv -i resp_id --out OUT|csv"
  "clustab --merge --out .xlsx|$bin/clustab --run 1 --merge survey.csv -i resp_id --out OUT|xlsx"
  "clustab --merge --out .sav|$bin/clustab --run 1 --merge survey.csv -i resp_id --out OUT|sav"
  "clusprof --csv|$bin/clusprof survey.csv --run 1 -k 2 -i resp_id -v age --csv OUT|csv"
  "clusreport --out|$bin/clusreport --run 1 --out OUT|html"
  "clusview --snapshot|$bin/clusview --snapshot OUT|txt"
)

# What the folder holds: every file's kind, inode, size and time of its last change (a link's
# target for a link). A file replaced has another inode; one written over, another time.
folder_state() {
  find . -mindepth 1 -printf '%p %y %i %s %T@ %l\n' | sort
}

refusals=0
for number in "${!options[@]}"; do
  [ -z "$only" ] || [ "$only" -eq $((number + 1)) ] || continue
  option=${options[$number]}
  IFS='|' read -r name command ending <<<"$option"
  # The option writes a file of its own (a .sav is written from an SPSS survey only).
  run ${command//OUT/fresh.$ending}
  if [ "$ending" = sav ]; then
    grep -qF "is no SPSS system file" <<<"$err" || fail "$name to a new file: $err"
  else
    [ "$status" -eq 0 ] && [ -s "fresh.$ending" ] || fail "$name to a new file: status $status: $err"
  fi
  rm -f "fresh.$ending"

  for file in "${own_files[@]}"; do
    reported=$(reported_name "$file")
    # The report page of the run reported is clusreport's own output.
    [ "$name" = "clusreport --out" ] && [ "$file" = report.01.html ] && continue
    for way in name symbolic hard; do
      case $way in
        name) target=$file ;;
        symbolic) target="link.$ending" && ln -s "$file" "$target" ;;
        hard) target="hard.$ending" && ln "$file" "$target" ;;
      esac
      before=$(folder_state)
      run ${command//OUT/$target}
      after=$(folder_state)
      [ "$status" -eq 1 ] || fail "$name $target ($way, $file): status $status, expected 1; stderr: $err"
      # The refusal names the output and the file it is (the merge says so of the survey it reads).
      [[ $err == *"\"$target\""* && ($err == *"$reported"* || $err == *" is the survey itself;"*) ]] ||
        fail "$name $target ($way, $file) is not refused naming the file: $err"
      [ "$before" = "$after" ] || fail "$name $target ($way, $file) changed the folder:
$(diff <(echo "$before") <(echo "$after"))"
      [ "$way" = name ] || rm "$target"
      refusals=$((refusals + 1))
    done
  done
done

# The report page of the run itself is clusreport's to replace, by its name or through a link.
ln -s report.01.html link.html
for target in report.01.html link.html; do
  run "$bin/clusreport" --run 1 --out "$target"
  [ "$status" -eq 0 ] || fail "clusreport --out $target: $err"
done
[ -L link.html ] || fail "the link to the report page is no longer a link"
echo "PASS: $refusals outputs refused"
