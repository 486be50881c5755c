# Sourced by the scripts: installs the Debian packages named, when missing.
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Please install as root: ${missing[*]}" >&2; return 1; }
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What building the saver needs: X11, and Wayland with its protocol
# definitions (the wlroots ones are kept in protocols/), sd-bus for the screenshot
# services on the session bus (KWin's, the desktop portal's), libpng for
# the portal's pictures, xkbcommon for the keyboard's keymap, and for
# tilebounce-idle the X screen-saver extension's library and KDE's idle
# protocol (plasma-wayland-protocols, which sway 1.7 speaks).
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config libx11-dev libxtst-dev libwayland-dev wayland-protocols
  plasma-wayland-protocols libsystemd-dev libpng-dev libxkbcommon-dev libxss-dev)

# The release's own name for what changed between Debian 12 and later
# releases: Plasma 6's service cache (kbuildsycoca6) and the packages a
# KWin 6 session has beside it (its Qt platform plugin, which KWin loads
# in a session that says it is Plasma's); and labwc, which Debian has
# from Debian 13 on (its outputs set with wlr-randr).
debian_release() { (. /etc/os-release && echo "${VERSION_CODENAME:-sid}"); }
if [ "$(debian_release)" = bookworm ]; then
  KDE_PACKAGES=(kwin-wayland libkf5service-bin)
  LABWC_PACKAGES=()
else
  KDE_PACKAGES=(kwin-wayland libkf6service-bin plasma-integration)
  LABWC_PACKAGES=(labwc wlr-randr)
fi
# Wayfire starts headless (without a GPU) from 0.10 on: Debian unstable's.
WAYFIRE_PACKAGES=()
case $(debian_release) in bookworm | trixie) ;; *) WAYFIRE_PACKAGES=(wayfire) ;; esac

# True when the user's session is Wayland.
wayland_session() {
  [ -n "${WAYLAND_DISPLAY:-}" ] || [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/wayland-0" ]
}

# The Windows build's tests and benchmark run it under Wine, in a prefix of
# their own ($WINEPREFIX), set up once without a display, with windows left
# unmanaged (no window manager runs). Each run starts Wine on a display of
# its own: no Wine server may linger, whose desktop would keep the size of
# another display.
# Where Debian puts Wine: /usr/lib/wine up to Debian 13, the multiarch
# folder (and /usr/bin/wine64) after.
WINE=/usr/lib/wine/wine64
[ -x "$WINE" ] || WINE=/usr/bin/wine64
WINESERVER=/usr/lib/wine/wineserver
[ -x "$WINESERVER" ] || WINESERVER=/usr/lib/x86_64-linux-gnu/wine/wineserver
setup_wine_prefix() {
  export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$(dirname "$WINEPREFIX")"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    env -u DISPLAY "$WINE" wineboot -i >/dev/null 2>&1
    "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  fi
  "$WINESERVER" -k 2>/dev/null || true
}

# Prints how long Wine takes on this machine to start a Windows program
# that opens the screen and ends (EXE: wine_start.exe), cold (no Wine
# server running) and warm (right after), on a virtual display of its own:
# the reader of a failed Wine test sees what the machine gives.
print_wine_start() {
  local exe="$1"
  xvfb-run -a -s "-nolisten tcp" bash -c '
    t() { local s=$(date +%s%N); "$1" "$2" >/dev/null 2>&1; echo $(( ($(date +%s%N) - s) / 1000000 )); }
    "$3" -k 2>/dev/null; "$3" -w 2>/dev/null
    cold=$(t "$1" "$2"); warm=$(t "$1" "$2")
    echo "Wine start on this machine: cold $cold ms, warm $warm ms ($(nproc) cores, load $(cut -d" " -f1 /proc/loadavg))"
    "$3" -k 2>/dev/null || true' _ "$WINE" "$exe" "$WINESERVER"
}
