#!/usr/bin/env bash
# Respondent weights from clusprep to the profile, from the outside.
#   weights_tmux.sh BIN_FOLDER WEIGHTED_DEMO_SURVEY_CSV   (korvan, clusprep, clusrun, clusprof,
#                                                          clustab, clusreport and make_demo_control
#                                                          in BIN_FOLDER)
# The weighted demo survey prepared as run 1 weighted by its column "weight" (run 2 as the demo
# prepares it); the command lines without a terminal; then the launcher in an 80 x 25 terminal
# under tmux: option 4 runs the batch and option 5 profiles run 1's three clusters on gender and
# age, weighted, through every screen. Exits 0 when every check passes, 1 with a message
# otherwise; where tmux is missing, 77 (a skip), or 1 under CI=true.
set -u
bin=$(realpath "${1:?usage: weights_tmux.sh BIN_FOLDER WEIGHTED_DEMO_SURVEY_CSV}")
survey=$(realpath "${2:?usage: weights_tmux.sh BIN_FOLDER WEIGHTED_DEMO_SURVEY_CSV}")
source "$(dirname "$0")/tmux_support.sh"
tmux_work weights

# ---- The command lines ---------------------------------------------------------------------
data=$work/data
mkdir -p "$data"
cp "$survey" "$data/survey.csv"
cd "$data" || exit 1
run "$bin/clusprep" --run 1 --respondent resp_id --variables 5-16 --weight 2 survey.csv
expect_status 2 "numbers given to --weight"
grep -qF "to multiply the variables by numbers, use --variable-weights 2" <<<"$err" || fail "--weight 2: $err"
[ ! -e clusdat.01 ] || fail "--weight 2 wrote a data file"
run "$bin/clusprep" --run 1 --respondent resp_id --variables 5-16 --weight weight --no-control survey.csv
expect_status 0 "clusprep --weight weight"
grep -qE "^Weighted by weight: sum of weights [0-9.]+,$" <<<"$out" || fail "no sum of weights: $out"
grep -qE "^  effective sample size \(Kish\) [0-9]+\.[0-9]\.$" <<<"$out" || fail "no effective sample size: $out"
[ -s weights.01 ] || fail "weights.01 was not written"
grep -qF '"column": "weight"' prep.01.json || fail "prep.01.json does not name the weight column"
run "$bin/clusprep" --run 2 --respondent resp_id --variables 5-16 --standardize --variable-weights 1 --no-control \
  survey.csv
expect_status 0 "clusprep --variable-weights 1"
grep -qF "Preprocessing: standardized, weighted." <<<"$out" || fail "--variable-weights: $out"
"$bin/make_demo_control" || fail "make_demo_control"

# ---- The launcher in a terminal ------------------------------------------------------------
require_tmux
start_launcher "$data" screen-256color "$bin/korvan"
field() {
  local value=$1 r=$2
  shift 2
  enter_field "$value" "$r" 36 "$@"
}
wait_for "Version 2.0"
tm send-keys -t k 4
wait_for_screen within 120 exists "$data/summary.02" exists "$data/respid.02" has "THE BATCH HAS FINISHED"
tm send-keys -t k Escape
wait_for_screen has "Version 2.0"

# Option 5: run 1's three-cluster solution on gender and age, weighted as the form offers.
tm send-keys -t k 5
wait_for_screen has "PROFILE CLUSTERS ON OTHER VARIABLES" lacks "Version 2.0" cursor 5 36
field 1 7
field 3 9 at 9 36 "survey.csv"
field "" 10 at 10 36 "resp_id"
field "" 11
tm send-keys -t k -l "gender,age"
tm send-keys -t k End
wait_for_screen has "Profiled:" has "Weighted by weight." lacks "Variables to profile"
tm send-keys -t k Space
wait_for_screen has "Weighted Cluster Means and Wald F" at 1 2 "Weighted by weight; weighted n " \
  lacks "Profiled:" at 8 0 " 1                            age"
tm send-keys -t k Space
wait_for_screen has "Means as Deviations from Grand Means and F Ratios" at 1 2 "Weighted by weight;"
for step in "Cluster 1 Contains" "Cluster 2 Contains" "Press ENTER to review the 3-cluster solution"; do
  tm send-keys -t k Space
  wait_for "$step"
done
tm send-keys -t k Space
wait_for_screen at 0 0 "Significance of the Numeric Variables, weighted by weight (Wald F)" \
  has "weighted n in the clusters:" at 24 27 "Press any key to continue."
tm send-keys -t k Space
wait_for_screen at 0 0 "gender: categories by cluster, weighted by weight" has "Rao-Scott F" has "Unweighted n"
tm send-keys -t k Space
wait_for "The profile is appended to profile.01 for the printer."
tm send-keys -t k Escape
wait_for_screen has "Variables to profile" lacks "appended to profile.01"
tm send-keys -t k Escape
wait_for "Version 2.0" "PROFILE CLUSTERS"
grep -qF "Weighted by weight." "$data/profile.01" || fail "profile.01 does not say it is weighted"
tm send-keys -t k End
wait_for_screen row 0 "launcher-status=0"

# Unweighted, the same profile says nothing of weights.
run "$bin/clusprof" survey.csv --run 1 --clusters 3 --respondent resp_id --variables gender,age --unweighted
expect_status 0 "clusprof --unweighted"
grep -qi "weight" <<<"$out" && fail "clusprof --unweighted speaks of weights: $out"
grep -qE "^age: F [0-9.]+ on 2 and [0-9]+ df" <<<"$out" || fail "clusprof --unweighted: $out"
# Which k: the clusters' shares of the weight beside their sizes; --unweighted, the sample's.
run "$bin/clustab" --run 1 --solutions
expect_status 0 "clustab --solutions"
grep -qE "^Weighted by weight \(effective sample size [0-9.]+\): shares of the weight\.$" <<<"$out" ||
  fail "the which-k table is not weighted: $out"
grep -qF "Cluster sizes (n) and shares of the weight (%), weighted by weight" <<<"$out" || fail "no shares: $out"
run "$bin/clustab" --run 1 --solutions --unweighted
expect_status 0 "clustab --solutions --unweighted"
grep -qi "weight" <<<"$out" && fail "clustab --unweighted speaks of weights: $out"
# The report page: the clusters' shares of the weight as bars; --unweighted, none.
run "$bin/clusreport" --run 1 --out weighted.html
expect_status 0 "clusreport"
grep -qF "weighted-size-bars" weighted.html || fail "the report has no bars of the weight"
run "$bin/clusreport" --run 1 --unweighted --out unweighted.html
expect_status 0 "clusreport --unweighted"
grep -qF "weighted-size-bars" unweighted.html && fail "clusreport --unweighted drew bars of the weight"
echo "weights from clusprep to the profile: ok"
