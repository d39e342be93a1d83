#!/usr/bin/env bash
# Runs a test program on a private X server with a notification-area host (trayer), so that the
# tray icon is real. Usage: run_under_xvfb.sh PROGRAM [ARGS...]
set -euo pipefail
for tool in Xvfb trayer xwininfo; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup.sh" >&2; exit 1; }
done

# Xvfb picks a free display itself and names it once it accepts connections.
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >"$fifo.xvfb" 2>&1 &
xvfb=$!
tray=""
trap 'kill $tray $xvfb 2>/dev/null || true; wait 2>/dev/null || true; rm -f "$fifo" "$fifo.xvfb" "$fifo.trayer"' EXIT
number=$(timeout 20 head -n 1 "$fifo" || true)
[ -n "$number" ] || { echo "Xvfb did not start" >&2; exit 1; }
display=":$number"
# Under load the server may turn a first client away: wait until it answers, and start the tray
# host again if it gave up.
for _ in $(seq 400); do DISPLAY=$display xwininfo -root >/dev/null 2>&1 && break; sleep 0.05; done
has_panel() { DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q '("panel" "trayer")'; }
for _ in $(seq 400); do
  if [ -z "$tray" ] || ! kill -0 "$tray" 2>/dev/null; then
    DISPLAY=$display trayer --edge top --align right --widthtype request --height 24 >"$fifo.trayer" 2>&1 &
    tray=$!
  fi
  has_panel && break
  sleep 0.05
done
has_panel || { echo "the tray host did not start on $display:" >&2; cat "$fifo.xvfb" "$fifo.trayer" >&2; exit 1; }

export DISPLAY=$display QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
"$@"
