#!/usr/bin/env bash
# The page's test layer: the type check of its modules, node's test runner for the logic, and
# the page itself in headless Chromium (no display needed).
source "$(dirname "$0")/../lib.sh"
cd "$ROOT"

install_page_tools

# part NAME COMMAND...: runs one part; under scripts/test, notes its wall time in QM_TEST_TIMES.
status=0
part() {
  local name="$1" start=$SECONDS result=0
  shift
  log "page: $name"
  "$@" || result=$?
  if [ -n "${QM_TEST_TIMES:-}" ]; then
    printf '  page: %s\t%s\t%s\n' "$name" $((SECONDS - start)) "$result" >>"$QM_TEST_TIMES"
  fi
  [ "$result" -eq 0 ] || status=1
}

part "type check" node_modules/.bin/tsc -p tsconfig.json --noEmit

part "logic tests" node --test --test-reporter=spec tests/page/unit/*.test.js \
  tests/page/talk/*.test.js tests/page/reading/*.test.js tests/page/placement/*.test.js \
  tests/page/settings_panel/*.test.js tests/page/update/*.test.js

if [ ! -x "${QM_CHROMIUM:-/usr/bin/chromium}" ]; then
  log "Chromium is not installed at ${QM_CHROMIUM:-/usr/bin/chromium}; install the Debian package chromium."
  status=1
else
  part "headless Chromium tests" node --test --test-reporter=spec tests/page/browser/*.test.js
fi

exit $status
