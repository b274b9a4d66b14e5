#!/usr/bin/env bash
# The whole Linux program on the virtual display: a talk from the talk events to the words in
# another program's text window (tests/e2e). Needs the Linux build (scripts/test builds it first).
source "$(dirname "$0")/../lib.sh"
cd "$ROOT"

install_debian_packages "${TEST_PACKAGES[@]}"
ensure_display

BUILD="${QM_BUILD_DIR:-$ROOT/build/linux}"
for program in src/platform/linux/quillomead src/platform/linux/quillomead-talk \
               tests/platform/linux/desktop/text_window \
               tests/stand_ins/dictation_helper/qm_stand_in_dictation_helper \
               tests/chat_automation/quillomead-fixture tests/stand_ins/piper/qm_stand_in_piper; do
  if [ ! -x "$BUILD/$program" ]; then
    log "$BUILD/$program is missing: build the preset linux first (scripts/test does)."
    exit 1
  fi
done

export QM_BUILD_DIR="$BUILD"
# One program at a time: they share the display, its focus and its clipboard.
timeout --kill-after=10 600 \
  node --test --test-concurrency=1 --test-reporter=spec tests/e2e/*.test.js
