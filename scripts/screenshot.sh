#!/usr/bin/env bash
# Starts the program against the sample site on a private X server with a tray host and a CJK
# font, collects two pages of full-time resumes through the window and writes a PNG of the window,
# then opens the list's menu and writes a second PNG with the menu over the list.
#   scripts/screenshot.sh [OUTPUT.png [MENU.png]]   (default docs/screenshot.png, docs/menu.png)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--on-display" ]; then
  # Run again by tests/ui/run_under_xvfb.sh, with DISPLAY set and the tray host up.
  out=$2
  menu_out=$3
  pids=()
  trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
  build-release/tools/quillmarsh-sample-site --port 8058 >/dev/null &
  pids+=($!)
  build-release/src/ui/quillmarsh &
  pids+=($!)
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --name "Quillmarsh   Lintberry" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "the window did not appear" >&2; exit 1; }
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # The page-count box and the start button, in window coordinates (tab control at 1,5).
  xdotool mousemove $((X + 425)) $((Y + 58)) click 1 type "2"
  xdotool mousemove $((X + 535)) $((Y + 56)) click 1
  sleep 2
  import -window "$window" "$out"
  echo "wrote $out"
  # A right click on the list, then the screen around the window: the menu is a window of its own.
  xdotool mousemove $((X + 300)) $((Y + 200)) click 3
  sleep 0.5
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$menu_out"
  echo "wrote $menu_out"
  exit 0
fi

scripts/setup.sh
out="${1:-docs/screenshot.png}"
menu_out="${2:-$(dirname "$out")/menu.png}"
mkdir -p "$(dirname "$out")" "$(dirname "$menu_out")"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DQUILLMARSH_SITE_DOMAIN=localhost:8058 >/dev/null
cmake --build build-release -j"$(nproc)" --target quillmarsh quillmarsh-sample-site >/dev/null
exec tests/ui/run_under_xvfb.sh "$0" --on-display "$(realpath -m "$out")" "$(realpath -m "$menu_out")"
