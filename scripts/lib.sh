# Shared by scripts/run and scripts/test: installs what is missing, by package name.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

DEBIAN_PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  nlohmann-json3-dev libgtest-dev libgmock-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev libssl-dev libx11-dev libxtst-dev
  libxext-dev
  lld  # links the Linux programs faster than the GNU linker
  libpulse-dev  # muting other programs: the sound server's streams
  g++-mingw-w64-x86-64-posix mingw-w64-tools libwine-dev
  xvfb xauth x11-utils
  fonts-noto-color-emoji fonts-wqy-microhei  # the bar's glyphs (＋ － 🔊) in WebKitGTK and Chromium
)
# The whole program's test reads the clipboard (xclip), takes pictures of the bar (imagemagick),
# presets the page's storage in the web view's storage file (sqlite3) and places the bar on a
# desktop with a window manager (openbox).
TEST_PACKAGES=(chromium clang-format xclip imagemagick sqlite3 openbox)
# The sanitized tests are compiled with clang, which compiles them in about two thirds of g++'s
# time; the program itself is built with g++ (the linux preset) and mingw-w64's g++ (windows).
TEST_PACKAGES+=(clang)
# Their sanitizers name the functions, files and lines of a report through llvm-symbolizer (llvm).
TEST_PACKAGES+=(llvm)
# Muting other programs is tested against a PulseAudio daemon of the test's own, with pacat
# playing into it.
TEST_PACKAGES+=(pulseaudio pulseaudio-utils)
# The whole program's test presses the read hotkey on the display as the user does (xdotool).
TEST_PACKAGES+=(xdotool)
# The updater's tests make a throwaway certificate authority for their HTTPS server (openssl).
TEST_PACKAGES+=(openssl)
# The typing benchmark prints xdotool's figures beside its own, the update download curl's.
BENCH_PACKAGES=(xdotool pulseaudio pulseaudio-utils curl)
# The Windows programs' tests run under Wine (the 64-bit loader is in wine64).
WINE_PACKAGES=(wine wine64)

log() { printf '==> %s\n' "$*" >&2; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_debian_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  if ! command -v node >/dev/null 2>&1; then missing+=(nodejs npm); fi
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

install_page_tools() {
  if [ ! -d "$ROOT/node_modules" ] || [ "$ROOT/package-lock.json" -nt "$ROOT/node_modules" ]; then
    log "installing the page's npm packages"
    (cd "$ROOT" && npm ci --no-audit --no-fund --loglevel=error)
    touch "$ROOT/node_modules"
  fi
}

# build_preset PRESET [TARGET...]: configures the preset, then builds the given targets, else its
# build preset's (for `linux`, the programs that scripts/run starts; `all` builds everything).
build_preset() {
  local preset="$1"
  shift
  log "building preset $preset${*:+: $*}"
  cmake --preset "$preset" -S "$ROOT" >/dev/null
  if [ $# -gt 0 ]; then
    cmake --build --preset "$preset" --target "$@" -- -k 0
  else
    cmake --build --preset "$preset" -- -k 0
  fi
}

# Starts Xvfb on a free display unless one is usable; exports DISPLAY, and QM_STARTED_DISPLAY
# when it started one (tests on that display fail where they would skip an unusable one). The
# server ends with the calling script. It keeps running as it is when its last client leaves
# (-noreset): a reset would refuse the connections opened meanwhile and forget the keyboard map.
# Its keys do not repeat (-r): only programs press them there, and a key that a program holds a
# little longer on a busy machine must not type itself again.
ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local fd_file
  fd_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -r 3>"$fd_file" >/dev/null 2>&1 &
  XVFB_PID=$!
  trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do
    [ -s "$fd_file" ] && break
    sleep 0.1
  done
  export DISPLAY=":$(head -n1 "$fd_file")"
  export QM_STARTED_DISPLAY="$DISPLAY"
  rm -f "$fd_file"
  log "started a virtual display $DISPLAY"
}
