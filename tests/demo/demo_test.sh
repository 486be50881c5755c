#!/usr/bin/env bash
# Runs the README's first command as on a machine without a display and
# checks the animation it makes: its first frame is the desktop picture,
# and the later frames differ from one another (the tiles move). Then the
# README's install command must work on what it built.
# It builds, records and installs in a folder of its own: the checkout's
# build/ (and the user's demo in it) stays as it was.
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/demo"
out=$(cd "$src" && env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR=/nonexistent TILEBOUNCE_DEMO_SECONDS=2 \
  TILEBOUNCE_BUILD_DIR="$work/build" TILEBOUNCE_DEMO_DIR="$work/demo" bash scripts/run | tail -n 1)
gif=${out##* }
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$gif" = "$work/demo/tilebounce-demo.gif" ] && [ -f "$gif" ] || fail "no animation: $out"
convert "$gif" -coalesce "$work/f%03d.png"
count=$(ls "$work"/f*.png | wc -l)
[ "$count" -ge 10 ] || fail "only $count frames"
# Compared with the desktop as drawn, the first frame differs only by the
# colours a GIF can hold.
# (compare exits 1 when the pictures differ at all.)
rmse=$({ compare -metric RMSE "$work/demo/frames/desktop.ppm" "$work/f000.png" null: 2>&1 || true; } |
  sed 's/.*(\(.*\))/\1/')
awk -v e="$rmse" 'BEGIN { exit !(e + 0 < 0.03) }' || fail "first frame is not the desktop (RMSE $rmse)"
# Successive saver frames differ.
last=f$(printf "%03d" $((count - 1)))
for pair in "f001 f005" "f009 f013" "f001 $last"; do
  set -- $pair
  changed=$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true)
  [ "${changed%% *}" -gt 1000 ] 2>/dev/null || fail "$1 and $2 hardly differ ($changed pixels)"
done
# Installing right after the README's first command works.
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null || fail "install after scripts/run"
for f in bin/tilebounce share/man/man6/tilebounce.6.gz share/xscreensaver/config/tilebounce.xml \
  share/doc/tilebounce/copyright share/applications/tilebounce.desktop; do
  [ -f "$work/prefix/$f" ] || fail "install after scripts/run: no $f"
done
echo "1 passed, 0 failed"
