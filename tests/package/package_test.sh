#!/usr/bin/env bash
# Builds the Debian package, installs it with dpkg into a scratch root and
# checks that the files land where they should, that it names its run-time
# dependencies, and that the installed program and manual page work.
set -euo pipefail
# It builds in a folder of its own: the checkout's build-package/ stays as
# it was.
src=$1
root=$(mktemp -d)
built=$(mktemp -d)
trap 'rm -rf "$root" "$built"' EXIT
deb=$(TILEBOUNCE_PACKAGE_DIR=$built bash "$src/scripts/package" | tail -n 1)
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --log=/dev/null -i "$deb" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
dpkg --root="$root" -s tilebounce | grep -q '^Status: install ok installed' || fail "not installed"
[ -x "$root/usr/bin/tilebounce" ] || fail "no /usr/bin/tilebounce"
[ -x "$root/usr/bin/tilebounce-idle" ] || fail "no /usr/bin/tilebounce-idle"
[ -f "$root/usr/share/man/man6/tilebounce.6.gz" ] || fail "no manual page"
xml=$root/usr/share/xscreensaver/config/tilebounce.xml
grep -q '<screensaver name="tilebounce"' "$xml" 2>/dev/null || fail "no XScreenSaver display-mode description"
# XScreenSaver's settings program warns of every switch in a description
# that does not begin with a hyphen.
! grep -q 'arg="[^-]' "$xml" || fail "a switch without a hyphen in the description"
# The desktop entry that lets KWin hand the saver the screen names the
# installed program by its path, with nothing after it.
desktop=$root/usr/share/applications/tilebounce.desktop
grep -qx 'Exec=/usr/bin/tilebounce' "$desktop" 2>/dev/null || fail "no desktop entry naming /usr/bin/tilebounce"
grep -qx 'X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2' "$desktop" || fail "the desktop entry lacks KWin's interface"
grep -qx 'NoDisplay=true' "$desktop" || fail "the desktop entry shows in menus"
# The autostart entry users copy starts the installed tilebounce-idle.
grep -qx 'Exec=/usr/bin/tilebounce-idle 300' "$root/usr/share/tilebounce/tilebounce-idle.desktop" 2>/dev/null ||
  fail "no autostart entry naming /usr/bin/tilebounce-idle"
# The systemd user unit starts the installed tilebounce-idle with the time
# its environment gives, with the graphical session, and passes systemd's
# own check (made on a copy that names the program inside the scratch root).
unit=$root/usr/lib/systemd/user/tilebounce-idle.service
grep -qx 'ExecStart=/usr/bin/tilebounce-idle ${TILEBOUNCE_IDLE_SECONDS}' "$unit" 2>/dev/null ||
  fail "no user unit starting /usr/bin/tilebounce-idle"
grep -qx 'Environment=TILEBOUNCE_IDLE_SECONDS=300' "$unit" || fail "the user unit has no default time"
grep -qx 'WantedBy=graphical-session.target' "$unit" || fail "the user unit is not wanted by the graphical session"
grep -qx 'PartOf=graphical-session.target' "$unit" || fail "the user unit does not end with the session"
check=$(mktemp -d)
sed "s|/usr/bin/tilebounce-idle|$root/usr/bin/tilebounce-idle|" "$unit" >"$check/tilebounce-idle.service"
verdict=$(XDG_RUNTIME_DIR=$check systemd-analyze verify --user --man=no "$check/tilebounce-idle.service" 2>&1) ||
  fail "systemd-analyze: $verdict"
rm -rf "$check"
[ -f "$root/usr/share/man/man1/tilebounce-idle.1.gz" ] || fail "no manual page for tilebounce-idle"
grep -q '^MIT License' "$root/usr/share/doc/tilebounce/copyright" 2>/dev/null || fail "no copyright file"
[ "$(dpkg --root="$root" -L tilebounce | grep -c -v '/$' )" -gt 0 ] || fail "no file list"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libx11-6 libstdc++6 libsystemd0 libpng16-16 libxss1; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# The installed program runs: with no display it says so and exits 1.
set +e
msg=$(env -u DISPLAY "$root/usr/bin/tilebounce" /S 2>&1)
rc=$?
set -e
[ "$rc" -eq 1 ] || fail "exit status $rc without a display"
grep -q "DISPLAY is not set" <<<"$msg" || fail "message: $msg"
# tilebounce-idle without its one argument says how to use it.
set +e
msg=$("$root/usr/bin/tilebounce-idle" 2>&1)
rc=$?
set -e
[ "$rc" -eq 2 ] || fail "tilebounce-idle: exit status $rc without an argument"
grep -q "^usage: tilebounce-idle SECONDS" <<<"$msg" || fail "tilebounce-idle: $msg"
# The manual pages render without warnings.
for page in man6/tilebounce.6.gz man1/tilebounce-idle.1.gz; do
  warnings=$(zcat "$root/usr/share/man/$page" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "manual page $page: $warnings"
done
echo "1 passed, 0 failed"
