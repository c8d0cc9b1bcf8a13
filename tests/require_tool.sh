# shellcheck shell=bash
# The one rule for a test that needs a tool this machine may lack (tmux, Chromium): on a
# developer's machine the test is skipped (status 77, which ctest counts as a skip); under
# CI=true it fails, since tools/install-dependencies installs every tool the tests use there
# and a skip would hide a missing install step. Sourced by the scripts that need a tool:
#   source "$(dirname "$0")/require_tool.sh"; require_tool chromium
# require_tool COMMAND...: returns when every COMMAND is on the PATH, else ends the script.
require_tool() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null && continue
    if [ "${CI:-}" = true ]; then
      echo "FAIL: $tool is not installed; under CI=true a test never skips for a missing tool (tools/install-dependencies installs it)" >&2
      exit 1
    fi
    echo "SKIP: $tool is not installed"
    exit 77
  done
}
