#!/usr/bin/env bash
# The Windows test programs of the mingw-w64 build, run under Wine in a fresh prefix on the
# virtual display. Wine implements what these tests touch (mutexes, processes, windows and their
# z-order, the clipboard, CNG); WebView2, UI Automation, Core Audio and foreground WinEvents it
# does not, and those rules are tested on Linux with fakes.
source "$(dirname "$0")/../lib.sh"
cd "$ROOT"

install_debian_packages "${WINE_PACKAGES[@]}"
ensure_display

WINE=/usr/lib/wine/wine64
[ -x "$WINE" ] || WINE="$(command -v wine64 || command -v wine)"
WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER="$(command -v wineserver)"

scratch="$(mktemp -d)"
export WINEPREFIX="$scratch/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# An unimplemented call fails at once instead of waiting in the debugger, and no installer of
# Wine's .NET or HTML engine is offered (there is nothing to download).
# powershell.exe is taken as found (native): the tests put a stand-in where Wine has its own.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d;powershell.exe=n"

cleanup() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
  if [ -n "${HTTP_SERVER_PID:-}" ]; then kill "$HTTP_SERVER_PID" 2>/dev/null || true; fi
  rm -rf "$scratch"
  if [ -n "${XVFB_PID:-}" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
}
trap cleanup EXIT

log "preparing a Wine prefix"
timeout --kill-after=10 300 "$WINE" wineboot --init >/dev/null 2>&1
"$WINESERVER" -w

# Windows PowerShell's stand-in where Windows keeps powershell.exe in the system folder, for the
# tests of the update hand-off; it records how the program started it.
powershell_folder="$WINEPREFIX/drive_c/windows/system32/WindowsPowerShell/v1.0"
mkdir -p "$powershell_folder"
cp build/windows/tests/stand_ins/powershell/powershell.exe "$powershell_folder/powershell.exe"

# The scripted loopback HTTP server (a Linux program) for the tests of the HTTP client, the voice
# reader and the update's download, which reach it through Wine's sockets; they find its folder
# and port here.
http_server=build/linux/tests/stand_ins/http_server/qm_stand_in_http_server
mkdir "$scratch/http"
mkfifo "$scratch/http/output"
"$http_server" "$scratch/http/script.json" "$scratch/http/requests.jsonl" \
  >"$scratch/http/output" 2>"$scratch/http/errors" &
HTTP_SERVER_PID=$!
exec {http_output}<"$scratch/http/output"
if ! read -r -t 10 -u "$http_output" word QM_HTTP_SERVER_PORT || [ "$word" != port ]; then
  log "the loopback HTTP server did not start: $(cat "$scratch/http/errors")"
  exit 1
fi
export QM_HTTP_SERVER_PORT
export QM_HTTP_SERVER_FOLDER="Z:${scratch//\//\\}\\http"

mapfile -t programs < <(find build/windows/tests -name '*_test.exe' | sort)
if [ ${#programs[@]} -eq 0 ]; then
  log "no Windows test programs under build/windows/tests"
  exit 1
fi

status=0
for program in "${programs[@]}"; do
  log "wine $(basename "$program")"
  if ! (cd "$(dirname "$program")" &&
        timeout --kill-after=10 240 "$WINE" "$(basename "$program")" --gtest_brief=1); then
    log "FAILED under Wine: $program"
    status=1
  fi
done
exit $status
