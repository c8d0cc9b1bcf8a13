#!/usr/bin/env bash
# korvan: starts the main menu in the current folder, then the program of the option chosen,
# then the menu again, until End is pressed on the menu. The programs are found beside this
# script, so that the folder of data files can be any folder.
set -u

here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")

# The menu's exit statuses: 1 to 6 for its options, 50 for V (the report viewer), 99 for End.
QUIT=99
VIEW_REPORTS=50
RUN_BATCH=4

# Program and title of each option; option 2, 3, 5 and 6 belong to companion programs that
# may not be installed.
program_of() {
  case $1 in
    1) echo clusctl ;;
    2) echo cluslab ;;
    3) echo clusprep ;;
    4) echo clusrun ;;
    5) echo clusprof ;;
    6) echo clustab ;;
  esac
}
title_of() {
  case $1 in
    1) echo "set control values" ;;
    2) echo "prepare variable labels" ;;
    3) echo "prepare data files" ;;
    4) echo "run cluster analysis" ;;
    5) echo "analyze clusters on other variables" ;;
    6) echo "tabulate solutions vs. each other" ;;
  esac
}

clear_terminal() {
  tput clear 2>/dev/null || printf '\033[H\033[2J'
}

# One screen that says why an option could not be started, held until a key is pressed.
explain() {
  local option=$1 program=$2 reason=$3
  clear_terminal
  printf '\n\n'
  printf '  KORVAN cannot start option %s, to %s.\n\n' "$option" "$(title_of "$option")"
  printf '  The option needs the program "%s", and %s\n' "$program" "$reason"
  printf '  in the folder of the KORVAN programs:\n\n'
  printf '    %s\n\n' "$here"
  printf '  Install the program there, or choose another option.\n\n\n'
  printf '  Press any key to return to the Main Menu.'
  if [[ -t 0 ]]; then
    read -rsn1 _
    # A function key sends several bytes: the rest must not reach the menu as keys.
    while read -rsn16 -t 0.05 _; do :; done
  fi
}

explain_missing_viewer() {
  clear_terminal
  printf '\n\n  KORVAN cannot show the reports: the program "clusview" is missing from\n\n'
  printf '    %s\n\n\n' "$here"
  printf '  Press any key to return to the Main Menu.'
  if [[ -t 0 ]]; then
    read -rsn1 _
    while read -rsn16 -t 0.05 _; do :; done
  fi
}

# Option 4: the batch checked first (a batch that would stop is shown, to run anyway or go
# back), the reports' sizes noted, the engine run, and then the screen of what it did.
run_batch() {
  local engine=$1 status snapshot=""
  if [[ -x $here/cluscheck ]]; then
    "$here/cluscheck" --screen
    # 1: the user went back to the menu; any other failure of the check leaves the choice to run.
    [[ $? -eq 1 ]] && return
  fi
  if [[ -x $here/clusview ]]; then
    snapshot=$(mktemp "${TMPDIR:-/tmp}/korvan-batch.XXXXXX") || snapshot=""
    # Without the sizes from before, every report would look new: then no screen after.
    if [[ -n $snapshot ]] && ! "$here/clusview" --snapshot "$snapshot"; then
      rm -f "$snapshot"
      snapshot=""
    fi
  fi
  "$engine"
  status=$?
  if [[ $status -eq 126 || $status -eq 127 ]]; then
    explain "$RUN_BATCH" clusrun "it could not be started"
  elif [[ -n $snapshot ]]; then
    "$here/clusview" --after-batch "$snapshot" --status "$status"
  fi
  [[ -n $snapshot ]] && rm -f "$snapshot"
}

if [[ ! -x $here/clusmenu ]]; then
  echo "korvan: the main menu program is missing from $here" >&2
  exit 127
fi

while :; do
  "$here/clusmenu"
  choice=$?
  if [[ $choice -eq $QUIT ]]; then
    exit 0
  fi
  if [[ $choice -eq $VIEW_REPORTS ]]; then
    if [[ -x $here/clusview ]]; then
      "$here/clusview"
    else
      explain_missing_viewer
    fi
    continue
  fi
  if [[ $choice -lt 1 || $choice -gt 6 ]]; then
    # No terminal, a failure or a signal: starting the menu again would only repeat it.
    exit "$choice"
  fi
  program=$(program_of "$choice")
  path=$here/$program
  if [[ ! -e $path ]]; then
    explain "$choice" "$program" "it is not installed"
    continue
  fi
  if [[ ! -f $path || ! -x $path ]]; then
    explain "$choice" "$program" "it cannot be executed"
    continue
  fi
  if [[ $choice -eq $RUN_BATCH ]]; then
    run_batch "$path"
    continue
  fi
  # No arguments: the programs reset the screen when they end, ready for the menu.
  "$path"
  status=$?
  # 126 and 127 are the shell's own: the program file is there but could not be run.
  if [[ $status -eq 126 || $status -eq 127 ]]; then
    explain "$choice" "$program" "it could not be started"
  fi
done
