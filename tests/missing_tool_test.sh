#!/usr/bin/env bash
# The rule for a test whose tool is missing, on the real scripts: with every command of this
# machine on the PATH but tmux and chromium, the terminal test and the browser test are skipped
# (status 77) on a developer's machine and fail, saying which tool is missing, under CI=true.
# No other test script makes a skip of its own.
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A PATH of links to every command of /usr/bin and /bin, less the tools.
mkdir "$work/path"
for command in /usr/bin/* /bin/*; do
  name=${command##*/}
  case $name in tmux | chromium) continue ;; esac
  [ -e "$work/path/$name" ] || ln -s "$command" "$work/path/$name"
done

# ci | script and its arguments | expected status | expected text on standard output or error
cases=(
  "|terminal_keys_tmux.sh /bin/true|77|SKIP: tmux is not installed"
  "true|terminal_keys_tmux.sh /bin/true|1|FAIL: tmux is not installed; under CI=true"
  "false|terminal_keys_tmux.sh /bin/true|77|SKIP: tmux is not installed"
  "|report_browser.sh $here $here/missing_tool_test.sh|77|SKIP: chromium is not installed"
  "true|report_browser.sh $here $here/missing_tool_test.sh|1|FAIL: chromium is not installed; under CI=true"
)
for case in "${cases[@]}"; do
  IFS='|' read -r ci command expected_status expected_text <<<"$case"
  read -ra words <<<"$command"
  if [ -n "$ci" ]; then
    env CI="$ci" PATH="$work/path" bash "$here/${words[0]}" "${words[@]:1}" >"$work/out" 2>&1
  else
    env -u CI PATH="$work/path" bash "$here/${words[0]}" "${words[@]:1}" >"$work/out" 2>&1
  fi
  status=$?
  [ "$status" -eq "$expected_status" ] ||
    fail "CI=${ci:-(unset)} ${words[0]}: status $status, expected $expected_status: $(cat "$work/out")"
  grep -qF "$expected_text" "$work/out" ||
    fail "CI=${ci:-(unset)} ${words[0]}: no '$expected_text' in: $(cat "$work/out")"
done

# A skip decided anywhere else would escape the rule.
others=$(cd "$here" && grep -lE 'exit[[:space:]]+77' -- *.sh | grep -vx 'require_tool.sh')
[ -z "$others" ] || fail "scripts that skip on their own: $others"
echo "missing tools: ok"
