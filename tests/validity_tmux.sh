#!/usr/bin/env bash
# clusvalid from the screens, in an 80 x 25 terminal under tmux: the demo survey as run 1 with a
# minimum cluster size of 1 (the values line 1 600 12 2 6 5 4 100 0 1 60 31 3). Option 4 runs the
# batch; on the screen after it C validates the run (validity.01.json written) and W shows the
# which-k screen with the note on k = 4's best replication and a reading that names 4; PgDn shows
# the evidence.
#   validity_tmux.sh BIN_FOLDER DEMO_SURVEY_CSV
# Exits 0 when every check passes, 1 with a message otherwise; where tmux is missing, 77 (a
# skip), or 1 under CI=true.
set -u
bin=$(realpath "${1:?usage: validity_tmux.sh BIN_FOLDER DEMO_SURVEY_CSV}")
survey=$(realpath "${2:?usage: validity_tmux.sh BIN_FOLDER DEMO_SURVEY_CSV}")
source "$(dirname "$0")/tmux_support.sh"
tmux_work validity
require_tmux

data=$work/data
mkdir -p "$data"
cp "$survey" "$data/survey.csv"
(cd "$data" && "$bin/clusprep" --run 1 --respondent resp_id --variables 5-16 survey.csv >/dev/null) ||
  fail "the demo survey could not be prepared"
printf 'Grocery shoppers: 12 attitudes, 2 to 6 clusters\r\n1 600 12 2 6 5 4 100 0 1 60 31 3 \r\n' >"$data/control.00"
start_launcher "$data" screen-256color "$bin/korvan"

wait_for "Version 2.0"
tm send-keys -t k 4
wait_for_screen within 120 exists "$data/respid.01" has "THE BATCH HAS FINISHED" has "C validate the run (clusvalid)"
tm send-keys -t k C
wait_for_screen within 120 exists "$data/validity.01.json" has "Wrote validity.01.json: W shows it beside the which-k table."
tm send-keys -t k W
wait_for_screen \
  has "Which number of clusters: run 1" \
  line "k = 4: replication 3 explains 69.7 %, the kept one 57.2 %: raise the minimum" \
  line "    cluster size or the replications" \
  matches "^The criteria disagree: the gap statistic favours 4, reproducibility 3," \
  has "PgDn the evidence, V validate with clusvalid, F1 help, other keys return."
tm send-keys -t k NPage
wait_for_screen \
  at 2 0 "  k    Within SS Calinski-Harabasz Silhouette        Gap +-     SE  Stability" \
  matches "^  4 .* 1\.8028 \+- 0\.0141\+" \
  has "PgUp the table"
tm send-keys -t k Escape
wait_for_screen has "THE BATCH HAS FINISHED" lacks "Which number of clusters"
echo "validity tmux: ok"
