#!/usr/bin/env bash
# The link rules of docs/ARCHITECTURE.md, read from CMake's graph of the targets (configure only,
# no build), for each preset given (default: linux and windows):
#   - no portable library reaches a backend target (qm_platform_*); only the programs, the tests,
#     the product platform `qm_system_platform` and the tests' stand-in links may;
#   - quillomead-talk reaches no X11, libcurl or OpenSSL;
#   - quillomead-driver reaches no shell (qm_platform_shell: GTK/WebKitGTK, WebView2);
# and, without CMake, that no portable source includes a header below src/platform/*/.
# Each preset is configured in a folder of its own (build/link-graph/PRESET), so the check runs
# beside a build of the same preset.
source "$(dirname "$0")/../lib.sh"
cd "$ROOT"

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(linux windows)

status=0
# The portable code includes only the interfaces, src/platform/*.h.
if backend_includes="$(grep -rnE '#include "platform/[^"]+/' src --exclude-dir=platform)"; then
  printf '%s\n' "$backend_includes" >&2
  log "FAILED: portable code includes a backend's header; only src/platform/*.h are its to include"
  status=1
fi
for preset in "${presets[@]}"; do
  dir="build/link-graph/$preset"
  mkdir -p "$dir"
  # One graph of the whole project, without the per-target files.
  printf 'set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)\nset(GRAPHVIZ_GENERATE_DEPENDERS FALSE)\n' \
    >"$dir/CMakeGraphVizOptions.cmake"
  if ! cmake --preset "$preset" -S "$ROOT" -B "$dir" --graphviz="$dir/targets.dot" \
    >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log" >&2
    log "FAILED: the link graph of preset $preset: configure failed"
    status=1
    continue
  fi
  python3 scripts/test.d/link_graph.py "$preset" "$dir/targets.dot" || status=1
done
exit $status
