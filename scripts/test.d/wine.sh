#!/usr/bin/env bash
# The Windows test programs of the mingw-w64 build, run under Wine in a fresh prefix on the
# virtual display. Wine implements what these tests touch (mutexes, processes, windows and their
# z-order, the clipboard, CNG); WebView2, UI Automation, Core Audio and foreground WinEvents it
# does not, and those rules are tested on Linux with fakes.
source "$(dirname "$0")/../lib.sh"
cd "$ROOT"

install_debian_packages "${WINE_PACKAGES[@]}" openssl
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

SERVER_PIDS=()  # the loopback servers below
cleanup() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
  local pid
  for pid in "${SERVER_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
  if [ -n "${XVFB_PID:-}" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
}
trap cleanup EXIT

log "preparing a Wine prefix"
timeout --kill-after=10 300 "$WINE" wineboot --init >/dev/null 2>&1
"$WINESERVER" -w
# One warm server for the whole layer: it stays (-p) until cleanup ends it, instead of starting
# anew, with the prefix's registry, for every test program.
"$WINESERVER" -p

# Windows PowerShell's stand-in where Windows keeps powershell.exe in the system folder, for the
# tests of the update hand-off; it records how the program started it.
powershell_folder="$WINEPREFIX/drive_c/windows/system32/WindowsPowerShell/v1.0"
mkdir -p "$powershell_folder"
cp build/windows/tests/stand_ins/powershell/powershell.exe "$powershell_folder/powershell.exe"

# The scripted loopback HTTP servers (a Linux program) for the tests of the HTTP client, the voice
# reader and the update's download, which reach them through Wine's sockets; they find each
# server's folder and port in QM_<NAME>_FOLDER and QM_<NAME>_PORT.
http_server=build/linux/tests/stand_ins/http_server/qm_stand_in_http_server
# start_http_server NAME [--tls CERT KEY]
start_http_server() {
  local name="$1" folder="$scratch/$1" output word port
  shift
  mkdir "$folder"
  mkfifo "$folder/output"
  "$http_server" "$folder/script.json" "$folder/requests.jsonl" "$@" \
    >"$folder/output" 2>"$folder/errors" &
  SERVER_PIDS+=($!)
  exec {output}<"$folder/output"
  if ! read -r -t 10 -u "$output" word port || [ "$word" != port ]; then
    log "the loopback server $name did not start: $(cat "$folder/errors")"
    exit 1
  fi
  export "QM_${name^^}_PORT=$port"
  export "QM_${name^^}_FOLDER=Z:${folder//\//\\}"
}

# A throwaway certificate authority and its certificate for localhost and 127.0.0.1, made by the
# openssl command in the folder $scratch/NAME.
# make_authority NAME
make_authority() {
  local at="$scratch/$1"
  mkdir "$at"
  printf '%s\n' "subjectAltName=IP:127.0.0.1,DNS:localhost" "basicConstraints=CA:FALSE" \
    "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" >"$at/server.ext"
  local key=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  openssl req -x509 "${key[@]}" -keyout "$at/authority.key" -out "$at/authority.pem" -days 2 \
    -subj "/CN=Quillomead test authority $1" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>"$at/errors" &&
    openssl req -new "${key[@]}" -keyout "$at/server.key" -out "$at/server.csr" \
      -subj "/CN=localhost" 2>>"$at/errors" &&
    openssl x509 -req -in "$at/server.csr" -CA "$at/authority.pem" -CAkey "$at/authority.key" \
      -CAcreateserial -days 2 -extfile "$at/server.ext" -out "$at/server.pem" 2>>"$at/errors" || {
    log "openssl could not make the test authority $1: $(cat "$at/errors")"
    exit 1
  }
}

start_http_server http_server

# HTTPS: one server whose certificate an authority of this run signed, which the prefix then
# trusts, and one signed by an authority that nothing trusts.
make_authority trusted_authority
make_authority unknown_authority
if ! "$WINE" build/windows/tests/stand_ins/root_certificate/import_root_certificate.exe \
  "Z:${scratch//\//\\}\\trusted_authority\\authority.pem"; then
  log "the test authority could not be made trusted in the Wine prefix"
  exit 1
fi
export QM_TEST_AUTHORITY="Z:${scratch//\//\\}\\trusted_authority\\authority.pem"
start_http_server https_server --tls "$scratch/trusted_authority/server.pem" \
  "$scratch/trusted_authority/server.key"
start_http_server unknown_https_server --tls "$scratch/unknown_authority/server.pem" \
  "$scratch/unknown_authority/server.key"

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
