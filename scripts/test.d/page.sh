#!/usr/bin/env bash
# The page's test layer: the type check of its modules, node's test runner for the logic, and
# the page itself in headless Chromium (no display needed).
source "$(dirname "$0")/../lib.sh"
cd "$ROOT"

install_page_tools

status=0
log "page: type check"
node_modules/.bin/tsc -p tsconfig.json --noEmit || status=1

log "page: logic tests"
node --test --test-reporter=spec tests/page/unit/*.test.js tests/page/talk/*.test.js \
  tests/page/reading/*.test.js tests/page/placement/*.test.js tests/page/settings_panel/*.test.js \
  tests/page/update/*.test.js || status=1

log "page: headless Chromium tests"
if [ ! -x "${QM_CHROMIUM:-/usr/bin/chromium}" ]; then
  log "Chromium is not installed at ${QM_CHROMIUM:-/usr/bin/chromium}; install the Debian package chromium."
  status=1
else
  node --test --test-reporter=spec tests/page/browser/*.test.js || status=1
fi

exit $status
